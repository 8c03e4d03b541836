#include "money/tax.hpp"

#include "money/exact_decimal.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace sl::money {
namespace {

using exact::centsValue;
using exact::clampToCents;
using exact::decimalOf;
using exact::roundToCents;

std::string_view trimView(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

struct ActiveComponent {
    std::string label;
    double rate;
    mpq_class fraction;  // rate / 100, exact
    bool compound;
};

// Amount of each component in order; s, the running sum, holds the rounded
// amounts of the components before (what a compound rate applies to).
std::vector<Cents> taxLines(const mpq_class& base, const std::vector<ActiveComponent>& comps) {
    std::vector<Cents> out;
    mpq_class s = 0;
    for (const auto& c : comps) {
        const mpq_class on = c.compound ? mpq_class(base + s) : base;
        const Cents amount = clampToCents(roundToCents(on * c.fraction));
        out.push_back(amount);
        s += centsValue(amount);
    }
    return out;
}

bool truthy(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return j.get<bool>();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: {
            const double v = j.get<double>();
            return v != 0 && !std::isnan(v);
        }
        case nlohmann::json::value_t::string: return !j.get_ref<const std::string&>().empty();
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object: return true;
        default: return false;
    }
}

// A number, or a text that is one number; anything else 0.
double numberOf(const nlohmann::json& j) {
    if (j.is_number()) {
        const double v = j.get<double>();
        return std::isfinite(v) ? v : 0;
    }
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_string()) {
        const std::string_view t = trimView(j.get_ref<const std::string&>());
        double v = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(v)) return v;
    }
    return 0;
}

std::string textOf(const nlohmann::json& j) {
    return j.is_string() ? j.get<std::string>() : std::string();
}

}  // namespace

TaxConfig parseTaxConfig(std::string_view json) {
    TaxConfig config;
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return config;
    if (auto it = j.find("enabled"); it != j.end()) config.enabled = truthy(*it);
    if (auto it = j.find("mode"); it != j.end() && it->is_string() && it->get<std::string>() == "inclusive")
        config.mode = TaxMode::Inclusive;
    if (auto it = j.find("components"); it != j.end() && it->is_array()) {
        for (const auto& c : *it) {
            TaxComponent comp;
            if (c.is_object()) {
                if (auto f = c.find("label"); f != c.end()) comp.label = textOf(*f);
                if (auto f = c.find("rate"); f != c.end()) comp.rate = numberOf(*f);
                if (auto f = c.find("compound"); f != c.end()) comp.compound = truthy(*f);
            }
            config.components.push_back(std::move(comp));
        }
    }
    if (auto it = j.find("taxNumber"); it != j.end()) config.taxNumber = std::string(trimView(textOf(*it)));
    if (auto it = j.find("businessAddress"); it != j.end())
        config.businessAddress = std::string(trimView(textOf(*it)));
    return config;
}

std::string taxConfigJson(const TaxConfig& config) {
    nlohmann::ordered_json j;
    j["enabled"] = config.enabled;
    j["mode"] = config.mode == TaxMode::Inclusive ? "inclusive" : "exclusive";
    j["components"] = nlohmann::ordered_json::array();
    for (const auto& c : config.components)
        j["components"].push_back({{"label", c.label}, {"rate", c.rate}, {"compound", c.compound}});
    const std::string_view number = trimView(config.taxNumber);
    if (!number.empty()) j["taxNumber"] = std::string(number);
    const std::string_view address = trimView(config.businessAddress);
    if (!address.empty()) j["businessAddress"] = std::string(address);
    return j.dump();
}

bool readTaxRate(std::string_view typed, double& rate) {
    const std::string_view t = trimView(typed);
    if (t.empty()) {
        rate = 0;
        return true;
    }
    // [+-] digits [. up to four digits], or [+-] . one to four digits.
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    std::size_t whole = 0, decimals = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++whole;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++decimals;
    }
    if (i != t.size() || whole + decimals == 0 || decimals > 4) return false;
    double v = 0;
    const std::string_view number = t[0] == '+' ? t.substr(1) : t;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(v)) return false;
    rate = std::clamp(v, 0.0, 100.0);
    return true;
}

TaxResult computeTax(double amount, const TaxConfig& config) {
    TaxResult result;
    result.mode = config.mode;
    const double a = (std::isfinite(amount) && amount > 0) ? amount : 0;
    const mpq_class aq = decimalOf(a);

    std::vector<ActiveComponent> comps;
    if (config.enabled) {
        for (const auto& c : config.components) {
            const double rate = std::isfinite(c.rate) ? std::clamp(c.rate, 0.0, 100.0) : 0.0;
            if (rate == 0) continue;
            comps.push_back({std::string(trimView(c.label)), rate, mpq_class(decimalOf(rate) / 100), c.compound});
        }
    }

    if (comps.empty()) {
        result.subtotal = result.total = clampToCents(roundToCents(aq));
        return result;
    }

    auto fillLines = [&](const std::vector<Cents>& amounts) {
        for (std::size_t i = 0; i < comps.size(); ++i)
            result.lines.push_back({comps[i].label, comps[i].rate, amounts[i]});
    };

    if (config.mode == TaxMode::Exclusive) {
        result.subtotal = clampToCents(roundToCents(aq));
        const auto amounts = taxLines(aq, comps);
        fillLines(amounts);
        for (Cents c : amounts) result.totalTax += c;
        result.total = result.subtotal + result.totalTax;
        return result;
    }

    // Inclusive: f = 1 + t, t accumulating each rate on 1 (simple) or on
    // 1 + t (compound); f > 1 because every active rate is above 0.
    mpq_class t = 0;
    for (const auto& c : comps) t += (c.compound ? mpq_class(1 + t) : mpq_class(1)) * c.fraction;
    const mpq_class net = aq / (1 + t);
    result.subtotal = clampToCents(roundToCents(net));
    result.total = clampToCents(roundToCents(aq));
    fillLines(taxLines(net, comps));
    Cents sum = 0;
    for (const auto& l : result.lines) sum += l.amount;
    const Cents residue = result.total - result.subtotal - sum;
    if (residue != 0) result.lines.back().amount += residue;
    result.totalTax = result.total - result.subtotal;
    return result;
}

}  // namespace sl::money
