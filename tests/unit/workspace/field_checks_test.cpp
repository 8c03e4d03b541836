// Typed values checked before writing: both sides of every limit, and the
// tampered values a request can carry whatever the page's controls allow.
#include "workspace/field_checks.hpp"

#include <gtest/gtest.h>

namespace sl::workspace {
namespace {

TEST(FieldChecks, DatesAreRealDaysWrittenExactly) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2026-02-28", true},  {"2024-02-29", true},   {"2026-02-29", false}, {"2026-02-30", false},
        {"2026-04-31", false}, {"2026-12-31", true},   {"2026-13-01", false}, {"2026-00-10", false},
        {"infinity", false},   {"-infinity", false},   {"1990-01-01 BC", false}, {"1990-01-01 00:00", false},
        {"1990-1-1", false},   {"99999-01-01", false}, {"", false},           {" 1990-01-01", false},
        {"1990-01-01T", false}, {"epoch", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readIsoDate(c.text, 1, 9999).has_value(), c.ok) << c.text;
}

TEST(FieldChecks, BirthYearsStayWithinTheEphemeris) {
    EXPECT_TRUE(readIsoDate("0001-01-01", kFirstBirthYear, kLastBirthYear));
    EXPECT_FALSE(readIsoDate("0000-12-31", kFirstBirthYear, kLastBirthYear));  // 1 BC in ISO years
    EXPECT_TRUE(readIsoDate("5399-12-31", kFirstBirthYear, kLastBirthYear));
    EXPECT_FALSE(readIsoDate("5400-01-01", kFirstBirthYear, kLastBirthYear));
    EXPECT_FALSE(readIsoDate("9999-12-31", kFirstBirthYear, kLastBirthYear));
}

TEST(FieldChecks, ClockTimes) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"00:00", true},  {"23:59", true},     {"24:00", false},    {"25:00", false},   {"12:60", false},
        {"12:30:59", true}, {"12:30:60", false}, {"7:05", false},   {"07:05 PM", false}, {"allballs", false},
        {"", false},      {"12:3", false},     {"12:30:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isClockTime(c.text), c.ok) << c.text;
}

TEST(FieldChecks, WholeNumbersWithinTheIntegerColumn) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"120", 120},
        {" 120 ", 120},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12.5", std::nullopt},
        {"12,5", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readWholeNumber(c.text, 0, kMaxStoredInteger), c.value) << c.text;
    EXPECT_FALSE(readWholeNumber("0", 1, 10));  // a session count starts at 1
    EXPECT_EQ(readWholeNumber("1", 1, 10), 1);
}

TEST(FieldChecks, CurrenciesComeFromTheList) {
    EXPECT_TRUE(isListedCurrency("$"));
    EXPECT_TRUE(isListedCurrency("€"));
    EXPECT_FALSE(isListedCurrency("XYZ"));
    EXPECT_FALSE(isListedCurrency(""));
    EXPECT_FALSE(isListedCurrency("<script>"));
}

TEST(FieldChecks, RefusalsCarryTheFieldAndAFilledMessage) {
    ui::Texts t("en", std::make_shared<ui::TextTable>(ui::TextTable{
                          {"fieldInvalidDate", "“{field}”: {first}–{last}"},
                          {"fieldInvalidWholeNumber", "“{field}”: {min}–{max}"},
                          {"fieldInvalidTime", "“{field}”: time"},
                          {"fieldInvalidCurrency", "“{field}”: currency"},
                      }));
    try {
        requireIsoDate(t, "birth_date", "99999-01-01", kFirstBirthYear, kLastBirthYear);
        FAIL();
    } catch (const FieldRefused& e) {
        EXPECT_EQ(e.field, "birth_date");
        EXPECT_EQ(e.message, "“{field}”: 1–5399");
    }
    try {
        requireWholeNumber(t, "sessions", "0", 1, kMaxStoredInteger);
        FAIL();
    } catch (const FieldRefused& e) {
        EXPECT_EQ(e.field, "sessions");
        EXPECT_EQ(e.message, "“{field}”: 1–2147483647");
    }
    EXPECT_THROW(requireClockTime(t, "birth_time", "25:00"), FieldRefused);
    EXPECT_THROW(requireListedCurrency(t, "currency", "XYZ"), BadRequest);  // a BadRequest too
    EXPECT_EQ(requireIsoDate(t, "date", "2026-02-28", 1, 9999).iso(), "2026-02-28");
}

}  // namespace
}  // namespace sl::workspace
