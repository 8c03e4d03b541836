#include "interchange/client_export.hpp"

#include "engine/birth_zone.hpp"
#include "engine/time.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace sl::interchange {

AafRecord aafFromClient(const ExportClient& c) {
    AafRecord r;
    // The surname is the last word of the name ("Ada King Lovelace" →
    // Lovelace, "Ada King"); an import joins them back in that order.
    std::string name = c.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos) {
        r.name = name;
    } else {
        r.name = name.substr(space + 1);
        r.firstName = name.substr(0, space);
        while (!r.firstName.empty() && r.firstName.back() == ' ') r.firstName.pop_back();
    }
    r.sex = "";
    int y = 0, m = 0, d = 0;
    const std::string_view date = c.birthDate;
    if (date.size() >= 10) {
        std::from_chars(date.data(), date.data() + 4, y);
        std::from_chars(date.data() + 5, date.data() + 7, m);
        std::from_chars(date.data() + 8, date.data() + 10, d);
        r.date = fmt::format("{}.{}.{}", d, m, y);
    }
    std::string time = c.birthTime.substr(0, 8);
    if (time.size() == 8 && time.ends_with(":00")) time.resize(5);
    r.time = time;
    r.place = c.birthPlace;
    r.country = c.country;

    const engine::BirthZone z = engine::describeBirthZone(c.birthDate, c.birthTime, c.timezone);
    if (std::isfinite(z.instant)) {
        r.julianDayUt = julianDayFromUtcMs(z.instant);
        int summer = 0;
        if (z.kind == engine::TimeKind::Daylight || z.kind == engine::TimeKind::War) summer = 3600;
        if (z.kind == engine::TimeKind::DoubleSummer) summer = 7200;
        r.zoneSeconds = z.offsetSeconds - summer;
        r.summerSeconds = summer;
    }
    r.latitude = c.latitude;
    r.longitude = c.longitude;
    return r;
}

}  // namespace sl::interchange
