// Save with the tax group on: a rate that is no decimal number of at most
// four decimals is refused with a message that names the component; 0 and
// 100 are saved (0 adds nothing, beyond either end the rate is clamped).
#include "i18n/texts.hpp"
#include "workspace/shell_actions.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace sl::workspace;

namespace {

using Fields = std::multimap<std::string, std::string>;

Settings withComponents(std::vector<TaxComponent> comps) {
    Settings s;
    s.tax.enabled = true;
    s.tax.components = std::move(comps);
    return s;
}

Form saveForm(const std::string& rate, const std::string& label = "VAT") {
    return Form(Fields{{"settings-form", "1"}, {"tax-enabled", "1"}, {"tax-label-0", label}, {"tax-rate-0", rate}});
}

}  // namespace

TEST(TaxSettings, RatesRefusedAndAccepted) {
    const sl::ui::Texts texts = sl::i18n::textsFor("en");
    const Settings s = withComponents({{"VAT", 0, false}});
    struct Case {
        const char* typed;
        bool refused;
    };
    const Case cases[] = {
        {"abc", true},  {"9.97512", true}, {"1e2", true},   {"5,5", true},    {"0", false},
        {"100", false}, {"-5", false},     {"", false},     {"150", false},   {"20", false},
        {"0.1", false}, {"99.9", false},   {" 9.975 ", false}, {"8.8750", false},
    };
    for (const auto& c : cases) {
        const auto refusal = refusedTaxRate(s, saveForm(c.typed), texts);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.typed;
        if (refusal) {
            EXPECT_EQ(*refusal,
                      "The tax rate of \"VAT\" must be a number with at most four decimals. Nothing was saved.");
        }
    }
}

TEST(TaxSettings, OnlyWhileTheGroupIsOnAndNamesTheComponent) {
    const sl::ui::Texts texts = sl::i18n::textsFor("en");
    const Settings s = withComponents({{"GST", 5, false}, {"", 0, false}});
    // Group switched off in this submission: nothing to check.
    EXPECT_FALSE(refusedTaxRate(s, Form(Fields{{"settings-form", "1"}}), texts));
    // The second row has no label: named by its position.
    const Form form(Fields{{"settings-form", "1"}, {"tax-enabled", "1"}, {"tax-label-0", "GST"}, {"tax-rate-0", "5"},
                           {"tax-label-1", " "}, {"tax-rate-1", "0.12345"}});
    EXPECT_EQ(refusedTaxRate(s, form, texts).value_or(""),
              "The tax rate of \"#2\" must be a number with at most four decimals. Nothing was saved.");
    // A row the submission did not carry is judged by its in-memory rate.
    EXPECT_FALSE(refusedTaxRate(withComponents({{"X", 0, false}}), Form(Fields{{"tax-enabled", "1"}}), texts));
    EXPECT_FALSE(refusedTaxRate(withComponents({{"X", 7.5, false}}), Form(Fields{}), texts));
}
