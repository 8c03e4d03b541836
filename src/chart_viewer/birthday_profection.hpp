#pragma once
// The full profection of a birthday entry from the client's birth data. It
// lives with the chart viewer because it draws a chart (the natal Ascendant),
// and only this folder links the engine; main hands it to the clients feature
// as its ProfectionAt rule.
#include "clients/birthdays.hpp"
#include "store/value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace sl::workspace {

// The natal Ascendant at the birthplace, profected to the given instant. Only
// clients with coordinates and a readable birth date get one.
std::optional<FullProfection> natalProfection(const Client& client, std::int64_t atMs);

// The same as the line an AI prompt carries: "Age 36, house 1 in Leo, Lord
// of the Year Sun"; empty without coordinates, zone or a readable birth.
std::string natalProfectionLine(const store::Row& client, std::int64_t atMs);

}  // namespace sl::workspace
