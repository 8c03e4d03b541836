#include "i18n/date_format.hpp"

#include <ctime>

#include "i18n/languages.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace sl::i18n {

namespace {

// CLDR skeletons: the fields each format shows; the locale's pattern
// generator turns them into that locale's order, separators and words.
const char* skeletonOf(DateFormat f) {
    switch (f) {
        case DateFormat::Long: return "yMMMMd";
        case DateFormat::Short: return "yMMMd";
        case DateFormat::DayMonth: return "MMMMd";
        case DateFormat::DayShortMonth: return "MMMd";
        case DateFormat::WeekdayDayMonth: return "EEEEMMMMd";
        case DateFormat::ShortWeekdayDayMonth: return "EEEMMMd";
        case DateFormat::MonthYear: return "yMMM";
        case DateFormat::Numeric: return "yMd";
    }
    return "yMd";
}

// Creating a formatter costs about a millisecond (pattern generator and
// locale data), so each (locale, format) pair is built once. ICU formatters
// are not safe for concurrent use, hence one lock around formatting.
class FormatterCache {
public:
    std::string format(std::string_view locale, DateFormat f, UDate when) {
        std::lock_guard lock(m_mutex);
        auto key = std::make_pair(std::string(locale), f);
        auto it = m_formats.find(key);
        if (it == m_formats.end()) it = m_formats.emplace(key, create(key.first, f)).first;
        if (!it->second) return {};
        icu::UnicodeString out;
        it->second->format(when, out);
        std::string utf8;
        out.toUTF8String(utf8);
        return utf8;
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> create(const std::string& locale, DateFormat f) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale loc = icu::Locale::forLanguageTag(locale, status);
        if (U_FAILURE(status)) return nullptr;
        std::unique_ptr<icu::DateTimePatternGenerator> gen(
            icu::DateTimePatternGenerator::createInstance(loc, status));
        if (U_FAILURE(status)) return nullptr;
        icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString(skeletonOf(f)), status);
        if (U_FAILURE(status)) return nullptr;
        auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
        if (U_FAILURE(status)) return nullptr;
        // Dates are placed at 00:00 UTC of their day and shown in UTC, so no
        // time zone of the computer can move them to a neighbouring day.
        fmt->setTimeZone(*icu::TimeZone::getGMT());
        return fmt;
    }

    std::mutex m_mutex;
    std::map<std::pair<std::string, DateFormat>, std::unique_ptr<icu::SimpleDateFormat>> m_formats;
};

FormatterCache& cache() {
    static FormatterCache c;
    return c;
}

}  // namespace

std::string formatDate(std::chrono::year_month_day date, DateFormat format, std::string_view code) {
    if (!date.ok()) return {};
    auto days = std::chrono::sys_days(date).time_since_epoch().count();
    return cache().format(localeOf(code), format, static_cast<UDate>(days) * 86400000.0);
}

std::string formatLocalStamp(std::int64_t utcMillis, std::string_view code) {
    const std::time_t secs = static_cast<std::time_t>(utcMillis / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    const std::chrono::year_month_day day{std::chrono::year{tm.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    char hm[8];
    std::strftime(hm, sizeof hm, "%H:%M", &tm);
    return formatDate(day, DateFormat::Short, code) + " " + hm;
}

std::string formatDateOfUtcMillis(std::int64_t utcMillis, DateFormat format, std::string_view code) {
    using namespace std::chrono;
    auto day = floor<days>(sys_time<milliseconds>(milliseconds(utcMillis)));
    return formatDate(year_month_day(day), format, code);
}

}  // namespace sl::i18n
