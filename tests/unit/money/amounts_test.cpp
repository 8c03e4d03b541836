// Reading fees, prices and session counts from their form texts.
#include "money/amounts.hpp"

#include <gtest/gtest.h>

#include <limits>

using sl::money::leadingWholeNumber;
using sl::money::parseAmount;

TEST(Amounts, LeadingWholeNumberOfTheText) {
    struct Case {
        const char* text;
        std::int64_t amount;  // parseAmount
        bool hasNumber;       // leadingWholeNumber has a value
    };
    const Case cases[] = {
        {"120", 120, true},
        {"99.90", 99, true},  // the decimal part is dropped, not rounded
        {"99,90", 99, true},
        {"0.99", 0, true},
        {"  45", 45, true},
        {"45 USD", 45, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"", 0, false},
        {"abc", 0, false},
        {"$120", 0, false},  // no leading digit
        {".5", 0, false},
        {"-", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAmount(c.text), c.amount);
        EXPECT_EQ(leadingWholeNumber(c.text).has_value(), c.hasNumber);
    }
}

TEST(Amounts, HugeNumbersSaturateInsteadOfWrapping) {
    // 2^64 + 5 would wrap to 5 with unchecked arithmetic.
    EXPECT_EQ(parseAmount("18446744073709551621"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parseAmount("-18446744073709551621"), -std::numeric_limits<std::int64_t>::max());
}
