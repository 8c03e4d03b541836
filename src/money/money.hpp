#pragma once
// Money amounts: rounding to the cent and the money text of receipts. Pure:
// no I/O, no interface; the lowest layer that billing, the receipt pages,
// the practice figures and the settings share.
//
// Exactness. Amounts arrive as doubles (whole-number fees, sums of them).
// Each double is read as the shortest decimal that reads back as the same
// double -- the number as it was typed or stored -- and rounding is done on
// that decimal in exact rational arithmetic. So 1.005 -> 1.01, 2.675 -> 2.68
// and also 10.075 -> 10.08, where scaling the binary value (with or without an
// added 2^-52) gives 10.07.
#include <cstdint>
#include <string>
#include <string_view>

namespace sl::money {

// Whole cents of one currency.
using Cents = std::int64_t;

// The amount rounded to cents, half up (towards positive infinity) on its
// shortest decimal form; a non-finite value gives 0. |x| beyond 9e13 is
// outside the range where cents are exact in a double and comes back as is.
double roundMoney(double x);
// The same rounding as whole cents (0 for non-finite input; saturates at the
// int64 range).
Cents toCents(double x);
// Cents as the double nearest to the two-decimal amount.
double centsToDouble(Cents c);

// Currency symbol immediately followed by the amount with two decimals, "."
// as decimal point, no grouping: "$120.00". A negative amount reads "$-1.50".
std::string formatMoney(std::string_view currency, Cents amount);

// Shortest decimal form of a rate for printing: 10, 9.975.
std::string formatRate(double rate);

}  // namespace sl::money
