#pragma once
// What the client card shows beside the row itself: the copied birth-data
// line, the Charts menu entries, and the open-state of its menu and pickers.
#include "clients/geocoding.hpp"
#include "clients/client.hpp"
#include "store/value.hpp"
#include "clients/client_form.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sl::workspace {

// "Jane Doe - March 21, 1988, 14:30:00, Paris, France": name, " - ", the long
// birth date (already formatted in the interface language), ", ", the stored
// birth time, ", ", the birthplace.
std::string birthDataLine(const Client& client, std::string_view longBirthDate);
std::string birthDataLine(const store::Row& client, std::string_view longBirthDate);

// One entry of the Charts menu: label and tooltip keys, and what it runs —
// a chart kind of the chart viewer ("natal", "transit" …), or one of the
// pickers ("partner:synastry", "partner:composite", "relocation"), or the
// time map ("timemap").
struct ChartMenuEntry {
    std::string_view labelKey;
    std::string_view tooltipKey;
    std::string_view runs;
};
const std::array<ChartMenuEntry, 13>& chartMenuEntries();

// The card's open-state flags.
struct CardMenus {
    bool chartsOpen = false;
    // Relocation place picker: the client and the place search.
    std::optional<std::string> relocationClient;
    PlaceSearch relocation;
    // Partner picker: the client and the mode "synastry" | "composite".
    std::optional<std::string> partnerClient;
    std::string partnerMode;
};

}  // namespace sl::workspace
