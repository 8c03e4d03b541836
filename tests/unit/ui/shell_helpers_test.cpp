// The small shared helpers of the views: hx-vals text and the English or
// Turkish inline texts.
#include "ui/hx_vals.hpp"
#include "ui/inline_texts.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace sl::ui {
namespace {

TEST(HxVals, SameTextAsAJsonObjectOfTheFields) {
    struct Case {
        std::string key1, value1, key2, value2;
    } cases[] = {
        {"id", "0b9f3c7e-1d2a-4f00-8000-000000000001", "run", "natal"},
        {"run", "natal", "id", "x"},                    // keys come out sorted
        {"name", "Çağrı \"Ç\" \\ /", "tag", "a,b"},     // UTF-8, quote, backslash
        {"notes", "line\nbreak\ttab\x01", "a", ""},     // control characters
        {"dialog", "<script>", "z", "'"},
    };
    for (const auto& c : cases) {
        const nlohmann::json expected{{c.key1, c.value1}, {c.key2, c.value2}};
        EXPECT_EQ(hxVals({{c.key1, c.value1}, {c.key2, c.value2}}), expected.dump()) << c.value1;
        EXPECT_EQ(hxVals(c.key1, c.value1), (nlohmann::json{{c.key1, c.value1}}.dump())) << c.value1;
    }
    EXPECT_EQ(hxVals({}), "{}");
    // A repeated key keeps its first value, as a JSON object built from the list.
    EXPECT_EQ(hxVals({{"a", "1"}, {"a", "2"}}), R"({"a":"1"})");
    // Invalid UTF-8 cannot end the page: it becomes U+FFFD.
    EXPECT_EQ(hxVals("a", "\xff"), "{\"a\":\"\xEF\xBF\xBD\"}");
}

TEST(InlineTexts, TurkishOnlyForTheTurkishInterface) {
    const Texts en("en", std::make_shared<TextTable>());
    const Texts tr("tr", std::make_shared<TextTable>());
    const Texts de("de", std::make_shared<TextTable>());
    EXPECT_EQ(inlineText(en, InlineText::MandatoryFields), "Please fill in all mandatory (*) fields.");
    EXPECT_EQ(inlineText(tr, InlineText::MandatoryFields), "Lütfen zorunlu yıldızlı (*) alanları doldurun.");
    EXPECT_EQ(inlineText(de, InlineText::YourAstrologer), "Your Astrologer");
    EXPECT_EQ(inlineText(tr, InlineText::YourAstrologer), "Astrologunuz");
    for (auto which : {InlineText::MandatoryFields, InlineText::YourAstrologer, InlineText::CycleMessage,
                       InlineText::ScheduledSession, InlineText::ScheduleSession, InlineText::NoSessionsThisDay,
                       InlineText::DictationUnsupported}) {
        EXPECT_FALSE(inlineText(false, which).empty());
        EXPECT_FALSE(inlineText(true, which).empty());
    }
}

TEST(InlineTexts, FillReplacesEachPlaceholderOnceAndNeverInsideAValue) {
    EXPECT_EQ(fillInline("Hi {name}: {title} — {signature}", {{"name", "{title}"}, {"title", "T"}, {"signature", "S"}}),
              "Hi {title}: T — S");
    EXPECT_EQ(fillInline("{unknown} {name", {{"name", "x"}}), "{unknown} {name");
    EXPECT_EQ(fillInline("", {}), "");
}

}  // namespace
}  // namespace sl::ui
