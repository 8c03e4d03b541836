#pragma once
// Tax settings and the tax computation of receipts. Pure: no I/O, no
// interface. Rates are read as the decimal they were typed as (money.hpp);
// products, the inclusive net a / f and the rounding are exact.
#include "money/money.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace sl::money {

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

// A rate typed in the settings, as tax offices write them: a decimal number
// with at most four decimals (9.975, 8.8750), no exponent, "." as decimal
// point; blanks around it are ignored. The value is clamped to [0, 100] (a
// rate of 0 is kept and left out of every computation). Empty text reads as
// 0. Returns false -- a typing error the save refuses -- for anything else.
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

}  // namespace sl::money
