// Decoding of PostgreSQL's text output and the calendar arithmetic behind
// stored dates.
#include "store/value.hpp"

#include <gtest/gtest.h>

using namespace sl::store;

// Reference day numbers: Unix epoch days from `date -u -d <day> +%s` / 86400.
TEST(CalendarDate, DaysSinceEpochAndBack) {
    struct Case {
        CalendarDate date;
        std::int64_t days;
    } cases[] = {
        {{1970, 1, 1}, 0},       {{1969, 12, 31}, -1},  {{1988, 3, 21}, 6654},
        {{2000, 2, 29}, 11016},  {{1900, 1, 1}, -25567}, {{2100, 1, 1}, 47482},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.iso());
        EXPECT_EQ(c.date.daysSinceEpoch(), c.days);
        EXPECT_EQ(CalendarDate::fromDaysSinceEpoch(c.days), c.date);
    }
}

TEST(CalendarDate, ParsesOnlyRealDays) {
    EXPECT_EQ(CalendarDate::parse("1988-03-21"), (CalendarDate{1988, 3, 21}));
    EXPECT_EQ(CalendarDate::parse("2024-02-29T10:00:00Z"), (CalendarDate{2024, 2, 29}));
    for (const char* bad : {"2023-02-29", "1900-02-29", "2024-13-01", "2024-04-31", "24-01-01",
                            "2024/01/01", "2024-01-01x", "", "infinity"})
        EXPECT_EQ(CalendarDate::parse(bad), std::nullopt) << bad;
}

TEST(DecodeField, ServerTextToValues) {
    // OIDs from PostgreSQL's pg_type catalog.
    EXPECT_EQ(decodeField(16, "t"), Value(true));
    EXPECT_EQ(decodeField(16, "f"), Value(false));
    EXPECT_EQ(decodeField(20, "9007199254740993"), Value(std::int64_t{9007199254740993}));
    EXPECT_EQ(decodeField(23, "-120"), Value(-120));
    EXPECT_EQ(decodeField(701, "0.1"), Value(0.1));
    EXPECT_EQ(decodeField(1700, "12.50"), Value(12.5));
    EXPECT_EQ(decodeField(1082, "1988-03-21"), Value(CalendarDate{1988, 3, 21}));
    EXPECT_EQ(decodeField(1082, "infinity"), Value("infinity"));
    EXPECT_EQ(decodeField(1083, "14:30:00"), Value("14:30:00"));
    EXPECT_EQ(decodeField(1083, "14:30:00.123456"), Value("14:30:00"));
    EXPECT_EQ(decodeField(1114, "2024-01-02 03:04:05.5"),
              Value(LocalDateTime{{2024, 1, 2}, 3, 4, 5, 500000}));
    EXPECT_EQ(decodeField(1184, "2024-01-02 03:04:05+09"), Value(LocalDateTime{{2024, 1, 2}, 3, 4, 5, 0}));
    EXPECT_EQ(decodeField(2950, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
              Value("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
}

TEST(ValueParam, TextSentToTheServer) {
    EXPECT_EQ(Value(nullptr).toParamText(), std::nullopt);
    EXPECT_EQ(Value(std::optional<int>{}).toParamText(), std::nullopt);
    EXPECT_EQ(Value(std::optional<int>{7}).toParamText(), "7");
    EXPECT_EQ(Value(true).toParamText(), "true");
    EXPECT_EQ(Value(120).toParamText(), "120");
    EXPECT_EQ(Value(12.0).toParamText(), "12");
    EXPECT_EQ(Value(0.1).toParamText(), "0.1");
    EXPECT_EQ(Value(CalendarDate{1988, 3, 21}).toParamText(), "1988-03-21");
    EXPECT_EQ(Value(LocalDateTime{{2024, 1, 2}, 3, 4, 5, 6}).toParamText(), "2024-01-02T03:04:05.000006");
    EXPECT_EQ(Value("O'Brien").toParamText(), "O'Brien");
}

TEST(RowAccess, NullsAndSetting) {
    auto cols = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"name", "email", "fee"});
    Row row(cols, {Value("Ada"), Value(), Value(120)});
    EXPECT_EQ(row.text("name"), "Ada");
    EXPECT_EQ(row.text("email"), "");
    EXPECT_EQ(row.optText("email"), std::nullopt);
    EXPECT_EQ(row.optNumber("fee"), 120.0);
    EXPECT_THROW((void)row.date("email"), std::logic_error);
    row.set("client_name", "Ada L.");
    EXPECT_EQ(row.text("client_name"), "Ada L.");
    EXPECT_EQ(cols->size(), 3u);  // other rows sharing the column list are untouched
}
