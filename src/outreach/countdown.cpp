#include "outreach/countdown.hpp"

#include "i18n/date_format.hpp"

#include <array>
#include <chrono>
#include <cstdlib>

namespace sl::outreach {

namespace {

std::chrono::year_month_day ymd(const store::CalendarDate& d) {
    using namespace std::chrono;
    return year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}};
}

struct Countdowns {
    std::string_view lang, month, week, threeDays;
};

constexpr std::array<Countdowns, 6> kCountdowns{{
    {"en", "\u26A0\uFE0F 1 Month Left (Plan Session)", "\U0001F6A8 1 Week Left (Outreach Time)",
     "\U0001F525 3 Days Left (Critical Prep)"},
    {"tr", "\u26A0\uFE0F 1 Ay Kald\u0131 (Seans Teklifi)", "\U0001F6A8 1 Hafta Kald\u0131 (Eri\u015Fim Zaman\u0131)",
     "\U0001F525 Son 3 G\u00FCn (Kritik Haz\u0131rl\u0131k)"},
    {"de", "\u26A0\uFE0F 1 Monat \u00FCbrig (Sitzung planen)", "\U0001F6A8 1 Woche \u00FCbrig (Kontaktaufnahme)",
     "\U0001F525 3 Tage \u00FCbrig (Kritische Vorb.)"},
    {"es", "\u26A0\uFE0F 1 Mes restante (Planear sesi\u00F3n)", "\U0001F6A8 1 Semana restante (Contacto)",
     "\U0001F525 3 D\u00EDas restantes (Prep. cr\u00EDtica)"},
    {"fr", "\u26A0\uFE0F 1 Mois restant (Planifier session)", "\U0001F6A8 1 Semaine restante (Contact)",
     "\U0001F525 3 Jours restants (Pr\u00E9p. critique)"},
    {"pt", "\u26A0\uFE0F 1 M\u00EAs restante (Planejar sess\u00E3o)", "\U0001F6A8 1 Semana restante (Contato)",
     "\U0001F525 3 Dias restantes (Prep. cr\u00EDtica)"},
}};

const Countdowns& countdownsFor(std::string_view lang) {
    for (const auto& c : kCountdowns)
        if (c.lang == lang) return c;
    return kCountdowns[0];
}

}  // namespace

std::string longDate(const store::CalendarDate& date, const ui::Texts& t) {
    return i18n::formatDate(ymd(date), i18n::DateFormat::Long, t.code());
}

std::string dayShortMonth(const store::CalendarDate& date, const ui::Texts& t) {
    return i18n::formatDate(ymd(date), i18n::DateFormat::DayShortMonth, t.code());
}

std::string countdownText(int d, const store::CalendarDate& target, const ui::Texts& t) {
    const Countdowns& c = countdownsFor(t.code());
    if (d == 0) return std::string(t.get("todayAlert"));
    if (d == 30) return std::string(c.month);
    if (d == 7) return std::string(c.week);
    if (d == 3) return std::string(c.threeDays);
    if (d < 0) return t.fill("daysAgoAlert", {{"n", std::to_string(std::abs(d))}});
    return t.fill("daysLaterAlert", {{"n", std::to_string(d)}}) + " (" + dayShortMonth(target, t) + ")";
}

}  // namespace sl::outreach
