/*
 * Holds the fixed currency table and writes it as a select element, matching the stored value by
 * symbol.
 */
#include "ui/currency.hpp"

#include <array>
#include <string>

namespace sl::ui {

namespace {
// The symbol is the submitted value and the match key, so it must be unique: two rows sharing one
// would both be marked selected.
constexpr std::array<Currency, 18> kCurrencies{{
    {"$", "USD"}, {"C$", "CAD"}, {"A$", "AUD"}, {"€", "EUR"},  {"£", "GBP"},   {"₺", "TRY"},
    {"¥", "JPY"}, {"CN¥", "CNY"}, {"₹", "INR"}, {"₽", "RUB"},  {"฿", "THB"},   {"₩", "KRW"},
    {"R$", "BRL"}, {"Rp", "IDR"}, {"CHF", "CHF"}, {"Mex$", "MXN"}, {"kr", "SEK"}, {"zł", "PLN"},
}};
}  // namespace

std::span<const Currency> currencyList() { return kCurrencies; }

void renderCurrencySelect(Html& h, std::string_view name, std::string_view selected, Attrs extra) {
    h.open("select", {{"name", name}}, extra);
    bool known = false;
    for (const auto& c : kCurrencies) known = known || c.symbol == selected;
    // An empty selection adds no extra option and marks none, which leaves the choice to the
    // browser.
    if (!known && !selected.empty()) h.leaf("option", {{"value", selected}, flag("selected")}, selected);
    for (const auto& c : kCurrencies) {
        std::string label = std::string(c.symbol) + " · " + std::string(c.code);
        h.leaf("option", {{"value", c.symbol}, flag("selected", c.symbol == selected)}, label);
    }
    h.close("select");
}

}  // namespace sl::ui
