// The e-mail sets per language: each compiled-in language has its own full
// set in the English set's structure; others fall back to English.
#include <gtest/gtest.h>

#include "outreach/template_sets.hpp"
#include "outreach/templates.hpp"

namespace sl::outreach {
namespace {

TEST(TemplateSets, EachLanguageHasItsOwnCompleteSet) {
    const auto english = emailTemplates("en");
    ASSERT_EQ(english.size(), 14u);
    ASSERT_FALSE(embeddedTemplateSets().empty());
    for (const auto& set : embeddedTemplateSets()) {
        SCOPED_TRACE(std::string(set.code));
        const auto t = emailTemplates(set.code);
        const auto o = emailOffers(set.code);
        ASSERT_EQ(t.size(), 14u);
        ASSERT_EQ(o.size(), 8u);
        EXPECT_NE(t[0].subject, english[0].subject);  // translated, not the English copy
        for (const auto& tpl : t) {
            EXPECT_NE(tpl.body.find("{name}"), std::string_view::npos);
            EXPECT_NE(tpl.body.find("[OFFER]"), std::string_view::npos);
            EXPECT_NE(tpl.body.find("[SIGN]"), std::string_view::npos);
        }
    }
}

TEST(TemplateSets, UnknownLanguageUsesEnglish) {
    EXPECT_EQ(emailTemplates("xx")[3].subject, emailTemplates("en")[3].subject);
    EXPECT_EQ(emailOffers("").size(), 8u);
    EXPECT_EQ(signatureFallback("tr"), "[Adınız]");
    EXPECT_EQ(signatureFallback("xx"), "[Your Name]");
}

}  // namespace
}  // namespace sl::outreach
