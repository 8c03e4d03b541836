#include "billing/view_helpers.hpp"

#include "i18n/date_format.hpp"
#include "i18n/number_format.hpp"
#include "ui/hx_vals.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>


namespace sl::billing {

std::string hxVals(std::string_view key, std::string_view value) { return ui::hxVals(key, value); }

std::string hxVals(std::string_view k1, std::string_view v1, std::string_view k2, std::string_view v2) {
    return ui::hxVals({{k1, v1}, {k2, v2}});
}

std::string longDate(store::CalendarDate d, const ui::Texts& t) {
    using namespace std::chrono;
    return i18n::formatDate(year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                                           day{static_cast<unsigned>(d.day)}},
                            i18n::DateFormat::Long, t.code());
}

std::string groupedAmount(std::int64_t amount) {
    // The computer's number format (ICU: CLDR grouping of the locale the
    // environment names), whether or not the C library has that locale.
    return i18n::formatInteger(amount);
}

}  // namespace sl::billing
