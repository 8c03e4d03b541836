#include "chart_viewer/birthday_profection.hpp"

#include "engine/houses.hpp"
#include "engine/time.hpp"
#include "store/diag_log.hpp"
#include "timing/profection.hpp"

#include <cmath>
#include <exception>
#include <string>

namespace sl::workspace {

std::optional<FullProfection> natalProfection(const Client& c, std::int64_t atMs) {
    const auto& lat = c.latitude;
    const auto& lon = c.longitude;
    const auto& date = c.birthDate;
    if (!lat || !lon || !date) return std::nullopt;
    try {
        // A client without a stored birth time has an empty one here.
        std::optional<std::string_view> t;
        if (!c.birthTime.empty()) t = c.birthTime;
        double birth = engine::localToUtc(date->iso(), t, c.timezone);
        if (!std::isfinite(birth)) return std::nullopt;
        double asc = engine::chartAngles(birth, *lat, *lon).ascendant;
        auto p = timing::computeProfection(asc, birth, static_cast<double>(atMs));
        return FullProfection{p.house, p.sign, std::string(p.timeLord)};
    } catch (const std::exception& e) {
        store::logError("Profection failed:", e.what());
        return std::nullopt;
    }
}

std::string natalProfectionLine(const store::Row& c, std::int64_t atMs) {
    auto lat = c.optNumber("latitude");
    auto lon = c.optNumber("longitude");
    auto date = c.optDate("birth_date");
    auto zone = c.optText("timezone");
    if (!lat || !lon || !date || !zone || zone->empty()) return {};
    try {
        auto time = c.optText("birth_time");
        std::optional<std::string_view> t;
        if (time) t = *time;
        const double birth = engine::localToUtc(date->iso(), t, *zone);
        if (!std::isfinite(birth)) return {};
        const double asc = engine::chartAngles(birth, *lat, *lon).ascendant;
        const auto p = timing::computeProfection(asc, birth, static_cast<double>(atMs));
        return "Age " + std::to_string(p.age) + ", house " + std::to_string(p.house) + " in " +
               std::string(timing::signName(p.sign)) + ", Lord of the Year " + std::string(p.timeLord);
    } catch (const std::exception& e) {
        store::logError("Profection failed:", e.what());
        return {};
    }
}

}  // namespace sl::workspace
