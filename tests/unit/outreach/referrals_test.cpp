// Referral sources and client-to-client referrers.
#include "outreach/referrals.hpp"

#include <gtest/gtest.h>

namespace sl::outreach {
namespace {

OutreachClient client(std::string id, std::string name, std::string source) {
    OutreachClient c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.referralSource = std::move(source);
    return c;
}

TEST(Referrals, NormalisationTrimsFoldsCaseAndCollapsesBlanks) {
    EXPECT_EQ(normaliseReferral("  Instagram \t Ads  "), "instagram ads");
    EXPECT_EQ(normaliseReferral("\u0130STANBUL\u00A0Fair"), normaliseReferral("i\u0307stanbul fair"));
    EXPECT_EQ(normaliseReferral("   "), "");
}

TEST(Referrals, SourcesDifferingInCaseAndBlanksFormOneWithTheFirstText) {
    std::vector<OutreachClient> clients = {client("1", "Ann", "Instagram  Ads"), client("2", "Bob", " instagram ads "),
                                           client("3", "Cem", "Google"), client("4", "Dee", "  ")};
    const auto s = summariseReferrals(clients);
    EXPECT_EQ(s.withSource, 3);
    ASSERT_EQ(s.sources.size(), 2u);
    EXPECT_EQ(s.sources[0].text, "Instagram  Ads");
    EXPECT_EQ(s.sources[0].count, 2);
    EXPECT_EQ(s.sources[0].names, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(s.sources[1].text, "Google");
    EXPECT_EQ(sourceBarPercent(2, 3), 67);
    EXPECT_EQ(sourceBarPercent(1, 3), 33);
}

TEST(Referrals, AClientNamedInASourceIsTheReferrerLongestNameWins) {
    std::vector<OutreachClient> clients = {
        client("1", "Maria Lopez", ""),
        client("2", "Maria", ""),
        client("3", "Al", ""),  // fewer than 3 characters: never a referrer
        client("4", "Ed", "My friend maria lopez told me about you"),
        client("5", "Fay", "al"),
        client("6", "Gus", "Maria"),
    };
    const auto s = summariseReferrals(clients);
    ASSERT_EQ(s.referrers.size(), 2u);
    EXPECT_EQ(s.referrers[0].name, "Maria");  // 1 referred each: by name
    EXPECT_EQ(s.referrers[0].referred, (std::vector<std::string>{"Gus"}));
    EXPECT_EQ(s.referrers[1].name, "Maria Lopez");
    EXPECT_EQ(s.referrers[1].referred, (std::vector<std::string>{"Ed"}));
}

TEST(Referrals, NobodyRefersThemselves) {
    std::vector<OutreachClient> clients = {client("1", "Selma", "selma")};
    EXPECT_TRUE(summariseReferrals(clients).referrers.empty());
}

}  // namespace
}  // namespace sl::outreach
