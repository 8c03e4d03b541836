// The journal's and the package form's values checked before writing: the
// refused field for each tampered value, and the values that pass.
#include "billing/typed_values.hpp"

#include <gtest/gtest.h>

namespace sl::billing {
namespace {

const ui::Texts& texts() {
    static const ui::Texts t("en", std::make_shared<ui::TextTable>());
    return t;
}

template <class Form, class Check>
std::string refusedField(const Form& f, Check check) {
    try {
        check(texts(), f);
    } catch (const workspace::FieldRefused& e) {
        return e.field;
    }
    return "";
}

TEST(TypedValues, JournalFields) {
    JournalForm ok;
    ok.date = "2026-02-28";
    ok.topic = "Consultation";
    ok.fee = "120";
    ok.currency = "€";
    struct Case {
        const char* field;
        const char* value;
        const char* refused;
    } cases[] = {
        {"", "", ""},
        {"date", "2026-02-30", "date"},
        {"date", "infinity", "date"},
        {"date", "1990-01-01 BC", "date"},
        {"date", "", "date"},
        {"topic", "   ", "topic"},
        {"fee", "2147483647", ""},
        {"fee", "2147483648", "fee"},
        {"fee", "12.5", "fee"},
        {"fee", "-5", "fee"},
        {"fee", "0", ""},
        {"currency", "XYZ", "currency"},
        {"currency", "", ""},  // the form's default currency applies
    };
    for (const auto& c : cases) {
        JournalForm f = ok;
        std::string field = c.field;
        if (field == "date") f.date = c.value;
        if (field == "topic") f.topic = c.value;
        if (field == "fee") f.fee = c.value;
        if (field == "currency") f.currency = c.value;
        EXPECT_EQ(refusedField(f, requireJournalValues), c.refused) << c.field << "=" << c.value;
    }
}

TEST(TypedValues, PackageFields) {
    SellForm ok;
    ok.name = "3-Session Pack";
    ok.sessions = "3";
    ok.purchasedAt = "2026-01-15";
    ok.price = "300";
    ok.currency = "$";
    struct Case {
        const char* field;
        const char* value;
        const char* refused;
    } cases[] = {
        {"", "", ""},
        {"name", "", "name"},
        {"sessions", "0", "sessions"},
        {"sessions", "1", ""},
        {"sessions", "2147483647", ""},
        {"sessions", "2147483648", "sessions"},
        {"sessions", "2.5", "sessions"},
        {"price", "2147483648", "price"},
        {"price", "", ""},  // no price: 0
        {"price", "99.90", "price"},
        {"purchased", "2026-13-01", "purchased"},
        {"purchased", "99999-01-01", "purchased"},
        {"currency", "¤", "currency"},
    };
    for (const auto& c : cases) {
        SellForm f = ok;
        std::string field = c.field;
        if (field == "name") f.name = c.value;
        if (field == "sessions") f.sessions = c.value;
        if (field == "price") f.price = c.value;
        if (field == "purchased") f.purchasedAt = c.value;
        if (field == "currency") f.currency = c.value;
        EXPECT_EQ(refusedField(f, requireSellValues), c.refused) << c.field << "=" << c.value;
    }
}

}  // namespace
}  // namespace sl::billing
