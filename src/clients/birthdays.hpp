#pragma once
// The dashboard's "Upcoming Birthdays": active clients whose next birthday
// falls within 30 days, with the age they turn and the profection house.
// All arithmetic is on UTC calendar days (instants are UTC milliseconds since
// 1970-01-01T00:00:00Z), so a computer west of UTC shows the same days.
#include "clients/client.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

// Annual profection at the birthday, from the natal Ascendant: the sign of
// the profected house and its traditional ruler ("Lord of the Year").
struct FullProfection {
    int house = 1;  // 1..12
    int sign = 0;   // 0 = Aries … 11 = Pisces
    std::string lord;  // English planet name, e.g. "Saturn"
};

struct UpcomingBirthday {
    std::string clientId;
    std::string name;
    std::int64_t nextBirthdayMs = 0;  // 00:00 UTC of the day
    std::string nextBirthdayIso;      // YYYY-MM-DD
    int daysUntil = 0;
    int turningAge = 0;
    int profectionHouse = 1;  // turning age mod 12 + 1
    std::optional<FullProfection> profection;
};

// Computes the full profection of a client with coordinates for the given
// birthday instant; nullopt on failure (the simple house then stands alone).
using ProfectionAt = std::function<std::optional<FullProfection>(const Client& client, std::int64_t atMs)>;

// The rule that fills it from the birth data (the natal Ascendant) is
// natalProfection in chart_viewer/birthday_profection.hpp: it draws a chart,
// and only the chart viewer links the engine.

constexpr int kBirthdayWindowDays = 30;

// Passive clients and clients without a readable birth date are skipped. A
// 29 February birthday falls on 1 March in other years. Ordered by days
// until, the client list's order among equals.
std::vector<UpcomingBirthday> upcomingBirthdays(const std::vector<Client>& clients, std::int64_t nowMs,
                                                const ProfectionAt& profectionAt = {});

// The pill of an entry: "Today" in red on the day, gold up to a week ahead,
// sage beyond.
enum class BirthdayPillKind { Today, Soon, Later };
struct BirthdayPill {
    BirthdayPillKind kind;
    std::string_view colour;  // "#C0573E" | "#C99A75" | "#8FA398"
};
BirthdayPill birthdayPill(int daysUntil);

}  // namespace sl::workspace
