#pragma once
// Money rounding, tax settings and the tax computation of receipts. Pure: no
// I/O, no interface.
//
// Exactness. Amounts and rates arrive as doubles (whole-number fees, rates
// such as 9.975 typed by the astrologer). Each double is read as the shortest
// decimal that reads back as the same double -- the number as it was typed or
// stored -- and every step after that (products, the inclusive net a / f,
// half-up rounding to the cent) is done in exact rational arithmetic. So
// 1.005 -> 1.01, 2.675 -> 2.68 and also 10.075 -> 10.08, where scaling the
// binary value (with or without an added 2^-52) gives 10.07.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sl::billing {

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

enum class TaxMode { Exclusive, Inclusive };

struct TaxComponent {
    std::string label;
    double rate = 0;        // percent; computeTax clamps to [0, 100]
    bool compound = false;  // applies to the net plus the earlier components' tax
};

struct TaxConfig {
    bool enabled = false;
    TaxMode mode = TaxMode::Exclusive;
    std::vector<TaxComponent> components;  // in order of application
    std::string taxNumber;                 // trimmed; empty = none
    std::string businessAddress;           // trimmed, may hold line breaks; empty = none
};

// Reads the stored JSON of the "starledger-tax-config" preference. enabled:
// true-like values (true, non-zero numbers, non-empty texts, lists, objects);
// mode: inclusive only for exactly "inclusive"; components only from a list,
// each rate read as a number (numeric text accepted, anything else 0), label
// as text, compound as a true-like value. Unreadable JSON gives the defaults.
TaxConfig parseTaxConfig(std::string_view json);
// The stored form: {"enabled","mode","components":[{"label","rate","compound"}],
// "taxNumber","businessAddress"}; the last two only when not empty.
std::string taxConfigJson(const TaxConfig& config);

// A rate typed in the settings: a finite number strictly between 0 and 100
// (0 would add nothing, 100 % or more is not a sales tax; a negative or
// non-numeric entry is a typing error). Leading/trailing blanks are ignored,
// "," is not a decimal point. Returns false for anything else.
bool readTaxRate(std::string_view typed, double& rate);

struct TaxLine {
    std::string label;  // trimmed
    double rate = 0;    // percent, clamped to [0, 100]
    Cents amount = 0;
};

struct TaxResult {
    Cents subtotal = 0;
    std::vector<TaxLine> lines;  // empty when no component is active
    Cents totalTax = 0;
    Cents total = 0;
    TaxMode mode = TaxMode::Exclusive;  // the mode the lines were computed in
};

// Exclusive: the amount is the net and the taxes come on top. Inclusive: the
// amount contains the taxes; net = amount / f with f = 1 + the combined rate,
// lines on the unrounded net, and a residue of rounding moved onto the last
// line so that subtotal + lines == total exactly. A negative or non-finite
// amount counts as 0; only enabled settings with rates above 0 apply.
TaxResult computeTax(double amount, const TaxConfig& config);

}  // namespace sl::billing
