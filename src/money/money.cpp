#include "money/money.hpp"

#include "money/exact_decimal.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace sl::money {

using exact::clampToCents;
using exact::decimalOf;
using exact::kExactCentsLimit;
using exact::roundToCents;

double roundMoney(double x) {
    if (!std::isfinite(x)) return 0;
    if (std::fabs(x) > kExactCentsLimit) return x;
    return centsToDouble(toCents(x));
}

Cents toCents(double x) {
    if (!std::isfinite(x)) return 0;
    return clampToCents(roundToCents(decimalOf(x)));
}

double centsToDouble(Cents c) { return static_cast<double>(c) / 100.0; }

std::string formatMoney(std::string_view currency, Cents amount) {
    const bool negative = amount < 0;
    // Unsigned so that the most negative amount has a magnitude too.
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    return fmt::format("{}{}{}.{:02}", currency, negative ? "-" : "", magnitude / 100, magnitude % 100);
}

std::string formatRate(double rate) {
    if (!std::isfinite(rate)) return "0";
    if (rate == 0) rate = 0;  // no "-0"
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

}  // namespace sl::money
