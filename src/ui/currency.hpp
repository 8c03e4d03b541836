#pragma once
// The currency list shared by the session form, packages, the calendar and the
// revenue target: a currency is stored as its symbol ("$" by default).
#include "ui/html.hpp"

#include <span>
#include <string_view>

namespace sl::ui {

struct Currency {
    std::string_view symbol;
    std::string_view code;
};

std::span<const Currency> currencyList();

// <select name=…> with one option per currency shown as "symbol · code".
// A stored symbol that is not in the list is kept as an extra first option so
// that saving the form never silently changes it.
void renderCurrencySelect(Html& h, std::string_view name, std::string_view selectedSymbol, Attrs extra = {});

}  // namespace sl::ui
