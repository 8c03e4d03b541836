#include "billing/receipt_number.hpp"

#include <gtest/gtest.h>

namespace sl::billing {
namespace {

using namespace std::chrono;

TEST(ReceiptNumber, DateAndFirstFourCharactersOfTheId) {
    const year_month_day day{year{2026}, month{3}, std::chrono::day{7}};
    EXPECT_EQ(receiptNumber(day, "3f2a9c1e-0b7d-4e1a-9f00-123456789abc"), "R-20260307-3f2a");
    // Dashes are removed before the four are taken.
    EXPECT_EQ(receiptNumber(day, "ab-cd-ef"), "R-20260307-abcd");
    EXPECT_EQ(receiptNumber(day, "a1"), "R-20260307-a1");
    EXPECT_EQ(receiptNumber(day, ""), "R-20260307-");
}

TEST(ReceiptNumber, SameDaySharedPrefixSameNumberOtherDayAnother) {
    const year_month_day d1{year{2026}, month{12}, day{31}};
    const year_month_day d2{year{2027}, month{1}, day{1}};
    const char* a = "beef0000-0000-4000-8000-000000000001";
    const char* b = "beef1111-1111-4111-8111-111111111111";
    EXPECT_EQ(receiptNumber(d1, a), receiptNumber(d1, b));
    EXPECT_EQ(receiptNumber(d1, a), "R-20261231-beef");
    EXPECT_EQ(receiptNumber(d2, a), "R-20270101-beef");
}

}  // namespace
}  // namespace sl::billing
