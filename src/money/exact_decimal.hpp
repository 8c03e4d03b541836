#pragma once
// Exact decimal arithmetic behind the money rules (money.cpp, tax.cpp):
// doubles read as their shortest decimal, half-up rounding to the cent on the
// exact rational. Internal to this module.
#include "money/money.hpp"

#include <gmpxx.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace sl::money::exact {

// Beyond this magnitude a double no longer holds every cent.
inline constexpr double kExactCentsLimit = 9e13;

// The exact value of the shortest decimal that reads back as x (finite x).
inline mpq_class decimalOf(double x) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::string digits;
    long exponent = 0;  // value = digits * 10^exponent
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c == 'e' || c == 'E') {
            exponent += std::strtol(std::string(text.substr(i + 1)).c_str(), nullptr, 10);
            break;
        } else {
            digits += c;
            if (afterPoint) --exponent;
        }
    }
    mpz_class num(digits.empty() ? std::string("0") : digits, 10);
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
    mpq_class q;
    if (exponent >= 0) {
        q = mpq_class(num * scale);
    } else {
        q = mpq_class(num, scale);
        q.canonicalize();
    }
    return negative ? mpq_class(-q) : q;
}

// floor(q * 100 + 1/2): half a cent goes up, towards positive infinity.
inline mpz_class roundToCents(const mpq_class& q) {
    mpq_class scaled = q * 100 + mpq_class(1, 2);
    mpz_class out;
    mpz_fdiv_q(out.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    return out;
}

inline Cents clampToCents(const mpz_class& c) {
    if (c > mpz_class(std::to_string(std::numeric_limits<Cents>::max())))
        return std::numeric_limits<Cents>::max();
    if (c < mpz_class(std::to_string(std::numeric_limits<Cents>::min())))
        return std::numeric_limits<Cents>::min();
    return static_cast<Cents>(std::stoll(c.get_str()));
}

inline mpq_class centsValue(Cents c) {
    mpq_class q(mpz_class(std::to_string(c)), 100);
    q.canonicalize();
    return q;
}

}  // namespace sl::money::exact
