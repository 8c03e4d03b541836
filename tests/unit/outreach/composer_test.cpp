// The composer's draft assembly and the mail links.
#include "outreach/composer.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace sl::outreach {
namespace {

ui::Texts englishTexts() {
    // The three texts the draft fills, as the English table has them.
    auto table = std::make_shared<ui::TextTable>();
    (*table)["emailTransitContext"] =
        "The timing is precise: {transit} becomes exact on {date} \u2014 an ideal window for this work.";
    (*table)["emailProfectionContext"] =
        "You're also entering a new annual profection year \u2014 House {house} ({sign}), with {lord} as your Lord "
        "of the Year \u2014 a meaningful moment to revisit your chart together.";
    (*table)["emailChartOffer"] = "As part of this, I would be glad to prepare your {chart} reading.";
    (*table)["solarReturnBtn"] = "Solar Return";
    return ui::Texts("en", table);
}

TEST(Draft, TransitAndProfectionLinesStandBeforeTheOfferEachFollowedByAnEmptyLine) {
    DraftInput in;
    in.clientName = "Jane";
    in.templateIndex = 4;
    in.offerIndex = 0;
    in.transit = TransitRef{"Transit Neptune \u25A1 Natal Moon", {2027, 3, 21}};
    in.profection = ProfectionLine{3, 10, "Saturn"};
    in.astrologerName = "  Mira  ";
    const Draft d = buildDraft(in, englishTexts());
    EXPECT_EQ(d.subject, "Soul Evolution: Your Progressed Moon Phase Shift and Emotional World, Jane \U0001F319");
    const std::string expectedTail =
        "inner world.\n\nI would love to guide you through this new lunar cycle and decode the underlying reasons "
        "behind your changing desires.\n\n"
        "The timing is precise: Transit Neptune \u25A1 Natal Moon becomes exact on March 21, 2027 \u2014 an ideal "
        "window for this work.\n\n"
        "You're also entering a new annual profection year \u2014 House 3 (\u2652\uFE0E), with \u2644\uFE0E as your "
        "Lord of the Year \u2014 a meaningful moment to revisit your chart together.\n\n"
        "Also, as a return client, you can use the code **COSMIC30** to receive a 30% discount on this "
        "re-engagement session.\n\nBest regards,\nMira";
    ASSERT_GE(d.body.size(), expectedTail.size());
    EXPECT_EQ(d.body.substr(d.body.size() - expectedTail.size()), expectedTail);
    EXPECT_TRUE(d.body.starts_with("Dear Jane,\n\nWhile calculating"));
}

TEST(Draft, WithoutContextTheOfferStandsAloneAndEveryNameIsReplaced) {
    DraftInput in;
    in.clientName = "Bo";
    in.templateIndex = 0;
    in.offerIndex = 4;
    const Draft d = buildDraft(in, englishTexts());
    EXPECT_EQ(d.subject, "Cosmic Restructuring: Your Saturn Return is Approaching, Bo \U0001FA90");
    EXPECT_EQ(d.body.find("{name}"), std::string::npos);
    EXPECT_NE(d.body.find("explore your updated chart.\n\nI look forward to discussing"), std::string::npos);
    EXPECT_TRUE(d.body.ends_with("during our check-in.\n\nBest regards,\n[Your Name]"));
}

TEST(Draft, CustomOfferTextIsTakenLiterallyAndEmptyLeavesNothing) {
    DraftInput in;
    in.clientName = "Ann {name}";
    in.templateIndex = 9;
    in.offerIndex = kCustomOfferIndex;
    const Draft empty = buildDraft(in, englishTexts());
    EXPECT_NE(empty.body.find("your life.\n\n\n\nBest regards,"), std::string::npos);
    EXPECT_NE(empty.body.find("Dear Ann {name},"), std::string::npos);  // a name is never re-read as a placeholder

    in.customText = "Code [SIGN] for {name}";
    const Draft custom = buildDraft(in, englishTexts());
    EXPECT_NE(custom.body.find("your life.\n\nCode [SIGN] for {name}\n\nBest regards,\n[Your Name]"),
              std::string::npos);
}

TEST(Draft, ChartOffersAndAnUnknownTemplate) {
    DraftInput in;
    in.clientName = "Cy";
    in.templateIndex = 99;  // → template 0
    in.offerIndex = 8;      // the first chart offer
    const Draft d = buildDraft(in, englishTexts());
    EXPECT_TRUE(d.subject.starts_with("Cosmic Restructuring"));
    EXPECT_NE(d.body.find("As part of this, I would be glad to prepare your Solar Return reading."), std::string::npos);
    const auto offers = offerChoices(englishTexts());
    ASSERT_EQ(offers.size(), 14u);
    EXPECT_EQ(offers[8].title, "\U0001F52E Solar Return");
}

TEST(Draft, AttachLineOnlyOnce) {
    const std::string line = "P.S. I have attached your personal chart report to this email.";
    std::string body = withAttachLine("Hello", line);
    EXPECT_EQ(body, "Hello\n\n" + line);
    EXPECT_EQ(withAttachLine(body, line), body);
}

TEST(Links, MailtoEncodesQuotesAmpersandsAndLineBreaks) {
    const std::string link = mailtoLink("jo&ann@example.com", "Hi \"Jo\" & Ann?", "Dear \"Jo\" & Ann,\n\nx=1#2");
    EXPECT_EQ(link,
              "mailto:jo%26ann@example.com?subject=Hi%20%22Jo%22%20%26%20Ann%3F"
              "&body=Dear%20%22Jo%22%20%26%20Ann%2C%0D%0A%0D%0Ax%3D1%232");
    EXPECT_EQ(mailtoLink("", "S", "B"), "mailto:?subject=S&body=B");
    EXPECT_EQ(mailtoLink("a+b@x.org", "\u00E9", ""), "mailto:a+b@x.org?subject=%C3%A9&body=");
}

TEST(Links, GmailComposeForm) {
    EXPECT_EQ(gmailComposeLink("a@b.c", "Hi & bye", "L1\nL2"),
              "https://mail.google.com/mail/?view=cm&fs=1&to=a%40b.c&su=Hi%20%26%20bye&body=L1%0AL2");
}

TEST(Signature, TrimmedNameOrTheLanguagesFallback) {
    EXPECT_EQ(signatureFor("  Mira ", "en"), "Mira");
    EXPECT_EQ(signatureFor("   ", "en"), "[Your Name]");
    EXPECT_EQ(signatureFor("", "tr"), "[Ad\u0131n\u0131z]");
    EXPECT_EQ(signatureFor("", "xx"), "[Your Name]");
}

}  // namespace
}  // namespace sl::outreach
