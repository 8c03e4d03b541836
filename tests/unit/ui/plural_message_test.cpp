// The reader of counted texts: branch choice (exact "=N" first, then the
// language's category, then "other"), "#" as the caller's text of the count,
// {name} inside branches, and ICU's apostrophe rules. The build-time table
// check compares this reader with ICU's MessageFormat for every table text;
// these cases pin the parts the tables do not exercise.
#include "ui/plural_message.hpp"
#include "ui/texts.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace sl::ui {
namespace {

// A stand-in for a language with a "few" form: 2–4 few, 1 one, else other.
std::string_view fewRule(std::string_view, double n) {
    if (n == 1) return "one";
    if (n >= 2 && n <= 4) return "few";
    return "other";
}

TEST(PluralMessage, ChoosesTheBranchAndFillsIt) {
    struct Case {
        const char* text;
        MessageValues values;
        MessageCounts counts;
        const char* out;
    } cases[] = {
        {"{n, plural, one {# day} few {# days (few)} other {# days}}", {{"n", "1"}}, {}, "1 day"},
        {"{n, plural, one {# day} few {# days (few)} other {# days}}", {{"n", "3"}}, {}, "3 days (few)"},
        {"{n, plural, one {# day} few {# days (few)} other {# days}}", {{"n", "5"}}, {}, "5 days"},
        {"{n, plural, =0 {none} one {# day} other {# days}}", {{"n", "0"}}, {}, "none"},
        {"{n, plural, =1 {exactly one} one {# day} other {# days}}", {{"n", "1"}}, {}, "exactly one"},
        {"{n, plural, one {# day} other {# days}}", {{"n", "3"}}, {}, "3 days"},  // no "few" branch: other
        {"{n, plural, one {# day} other {# days}}", {{"n", "many"}}, {}, "many days"},  // no number: other
        {"{n, plural, one {# day} other {# days}}", {{"n", "\x01"}}, {{"n", 1}}, "\x01 day"},
        {"{n, plural, one {# day} other {# days}}", {}, {{"n", 2}}, "2 days"},
        {"{n, plural, one {# of {total}} other {# of {total}}} left", {{"n", "2"}, {"total", "5"}}, {}, "2 of 5 left"},
        {"{who}: {n, plural, one {# day} other {# days}} {missing}", {{"n", "1"}, {"who", "Ada"}}, {}, "Ada: 1 day {missing}"},
        {"you've {n, plural, one {l'ami} other {les amis}}", {{"n", "2"}}, {}, "you've les amis"},
        {"'{'braces'}' and ''quotes'' {n, plural, other {'#' is #}}", {{"n", "7"}}, {}, "{braces} and 'quotes' # is 7"},
        {"# outside {n, plural, other {#}}", {{"n", "4"}}, {}, "# outside 4"},
        {"{n, plural, one {x}", {{"n", "1"}}, {}, "{n, plural, one {x}"},  // unreadable: shown as written
    };
    for (const auto& c : cases) EXPECT_EQ(formatMessage(c.text, c.values, c.counts, "xx", fewRule), c.out) << c.text;
}

TEST(PluralMessage, RecognisesCountedTextsOnly) {
    EXPECT_TRUE(hasPluralArgument("{n, plural, other {#}}"));
    EXPECT_TRUE(hasPluralArgument("x {n,plural,other {#}}"));
    EXPECT_FALSE(hasPluralArgument("{n} of {total} left"));
    EXPECT_FALSE(hasPluralArgument("The plural form"));
    auto shape = parseMessageShape("{a} {n, plural, =0 {none} one {# {b}} other {#}}");
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->simple, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(shape->plurals.size(), 1u);
    EXPECT_EQ(shape->plurals[0].keywords, (std::vector<std::string>{"one", "other"}));
    EXPECT_EQ(shape->plurals[0].exact, (std::vector<std::string>{"=0"}));
    EXPECT_FALSE(parseMessageShape("{n, select, a {x} other {y}}").has_value());
}

TEST(PluralMessage, TextsFillCountedKeysAndLeaveOthersAsBefore) {
    const Texts t("xx",
                  std::make_shared<TextTable>(TextTable{{"days", "{n, plural, one {# day} few {# dayz} other {# days}}"},
                                                        {"plain", "{n} of {n} {x}"}}),
                  fewRule);
    EXPECT_EQ(t.fill("days", {{"n", "2"}}), "2 dayz");
    EXPECT_EQ(t.fillCounted("days", {{"n", "*"}}, {{"n", 1}}), "* day");
    EXPECT_EQ(t.fill("plain", {{"n", "1"}}), "1 of {n} {x}");  // first occurrence only, as ever
    EXPECT_EQ(t.pluralCategory(3), "few");
    EXPECT_EQ(Texts().pluralCategory(1), "one");  // English's rule without a language's own
}

}  // namespace
}  // namespace sl::ui
