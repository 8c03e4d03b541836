#include "billing/receipt_number.hpp"

#include <fmt/format.h>

namespace sl::billing {

std::string receiptNumber(std::chrono::year_month_day localToday, std::string_view itemId) {
    std::string prefix;
    for (char c : itemId) {
        if (c == '-') continue;
        if (prefix.size() == 4) break;
        prefix += c;
    }
    return fmt::format("R-{:04}{:02}{:02}-{}", static_cast<int>(localToday.year()),
                       static_cast<unsigned>(localToday.month()), static_cast<unsigned>(localToday.day()), prefix);
}

}  // namespace sl::billing
