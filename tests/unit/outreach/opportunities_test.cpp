// The opportunity rules: tiers and countdowns of transits, dormant and
// follow-up thresholds, the 90-day dismissal, collapse of equal titles,
// grouping and order, lifetime value and its cap.
#include "outreach/countdown.hpp"
#include "outreach/opportunities.hpp"
#include "outreach/templates.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace sl::outreach {
namespace {

using store::CalendarDate;

// 2026-12-15T10:00:00Z (date -u -d '2026-12-15 10:00' +%s → 1797328800).
constexpr std::int64_t kNow = 1797328800000;
const CalendarDate kToday{2026, 12, 15};

CalendarDate daysFromToday(int n) { return CalendarDate::fromDaysSinceEpoch(kToday.daysSinceEpoch() + n); }

OutreachClient client(std::string id, std::string name, std::string status = "active") {
    OutreachClient c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.status = std::move(status);
    return c;
}

OutreachAlert alert(std::string id, std::string clientId, std::string name, CalendarDate date,
                    std::string status = "pending") {
    OutreachAlert a;
    a.id = std::move(id);
    a.clientId = std::move(clientId);
    a.transitName = std::move(name);
    a.targetDate = date;
    a.status = std::move(status);
    return a;
}

OutreachSession session(std::string id, std::string clientId, CalendarDate date, std::optional<std::int64_t> fee = 0,
                        std::string focus = {}, std::string currency = "$") {
    OutreachSession s;
    s.id = std::move(id);
    s.clientId = std::move(clientId);
    s.date = date;
    s.fee = fee;
    s.nextFocus = std::move(focus);
    s.currency = std::move(currency);
    return s;
}

struct World {
    std::vector<OutreachClient> clients;
    std::vector<OutreachSession> sessions;  // newest first, as loaded
    std::vector<OutreachPackage> packages;
    std::vector<OutreachAlert> alerts;
    DismissedOps dismissed;
    std::int64_t now = kNow;

    std::vector<OpportunityGroup> build() const {
        OpportunityInput in;
        in.clients = &clients;
        in.sessions = &sessions;
        in.packages = &packages;
        in.alerts = &alerts;
        in.dismissed = &dismissed;
        in.nowMs = now;
        return buildOpportunities(in);
    }
};

TEST(TransitItems, TierAndCountdownEitherSideOfEachThreshold) {
    // The English texts of the two counted keys (as in data/i18n/en.json);
    // other keys show as themselves.
    const ui::Texts t("en", std::make_shared<ui::TextTable>(ui::TextTable{
                                {"daysAgoAlert", "{n, plural, one {# day ago} other {# days ago}}"},
                                {"daysLaterAlert", "{n, plural, one {# day from now} other {# days from now}}"}}));
    struct Case {
        int days;
        Tier tier;
        std::string countdown;
    } cases[] = {
        {-40, Tier::High, "40 days ago"},
        {-2, Tier::High, "2 days ago"},
        {-1, Tier::High, "1 day ago"},
        {0, Tier::High, "todayAlert"},
        {1, Tier::High, "1 day from now (Dec 16)"},
        {2, Tier::High, "2 days from now (Dec 17)"},
        {3, Tier::High, "\U0001F525 3 Days Left (Critical Prep)"},
        {7, Tier::High, "\U0001F6A8 1 Week Left (Outreach Time)"},
        {8, Tier::Med, "8 days from now (Dec 23)"},
        {30, Tier::Med, "\u26A0\uFE0F 1 Month Left (Plan Session)"},
        {31, Tier::Low, "31 days from now (Jan 15)"},
    };
    for (const auto& c : cases) {
        World w;
        w.clients = {client("c1", "Ada")};
        w.alerts = {alert("a1", "c1", "Transit Saturn \u25A1 Natal Sun", daysFromToday(c.days))};
        auto groups = w.build();
        ASSERT_EQ(groups.size(), 1u) << c.days;
        const auto& list = c.days < 0 ? groups[0].pasts : groups[0].ups;
        ASSERT_EQ(list.size(), 1u) << c.days;
        EXPECT_EQ(list[0].daysRef, c.days);
        EXPECT_EQ(list[0].tier, c.tier) << c.days;
        EXPECT_EQ(countdownText(list[0].daysRef, *list[0].targetDate, t), c.countdown) << c.days;
    }
}

TEST(TransitItems, DaysCountFromMidnightUtcRoundedUp) {
    // 10:00 UTC today: tomorrow's date is 14 h away → 1 day; today's → 0.
    EXPECT_EQ(daysUntil(daysFromToday(1), kNow), 1);
    EXPECT_EQ(daysUntil(kToday, kNow), 0);
    EXPECT_EQ(daysUntil(daysFromToday(-1), kNow), -1);
    EXPECT_EQ(daysUntil(kToday, kToday.utcMillis()), 0);
}

TEST(TransitItems, TemplateFollowsTheAspectNotThePlanet) {
    // A return letter only for that return, the Uranus letter only for the
    // opposition to natal Uranus; a planet's aspect to the lights is no
    // return and gets the check-in. The leading emoji of the template name
    // is the same in every language's set, so it names the letter.
    struct Case {
        const char* name;
        int index;
        const char* emoji;
    } cases[] = {
        {"Saturn Return", 0, "\U0001FA90"},
        {"Transit Saturn \u260C Natal Saturn", 0, "\U0001FA90"},
        {"Transit Saturn \u260C Natal Moon", 9, "\U0001F5FA"},
        {"Transit Saturn \u25A1 Natal Sun", 9, "\U0001F5FA"},
        {"Transit Saturn \u260D Natal Saturn", 9, "\U0001F5FA"},  // the opposition is no return
        {"Jupiter Return", 1, "\u2728"},
        {"Transit Jupiter \u260C Natal Moon", 9, "\U0001F5FA"},
        {"Transit Uranus \u260D Natal Uranus", 2, "\u26A1"},
        {"Transit Uranus \u260C Natal Sun", 9, "\U0001F5FA"},
        {"Transit Uranus \u260D Natal Sun", 9, "\U0001F5FA"},
        {"Transit Uranus \u25A1 Natal Uranus", 9, "\U0001F5FA"},
        {"Solar Return", 3, "\u2600"},
        {"Transit Sun \u260C Natal Sun", 3, "\u2600"},
        {"Transit Neptune \u25A1 Natal Moon", 9, "\U0001F5FA"},
        {"Transit Neptune \u260D Natal Moon", 9, "\U0001F5FA"},
        {"Mars Return", 5, "\U0001F525"},
        {"Transit Mars \u260C Natal Sun", 9, "\U0001F5FA"},
        {"Nodal Return", 6, "\U0001F9ED"},
        {"Lunar Return", 9, "\U0001F5FA"},  // the Moon's monthly return is not the progressed Moon
        {"Transit Pluto \u260C Natal Sun", 9, "\U0001F5FA"},
        {"SAT\u00DCRN D\u00F6n\u00FC\u015F\u00FC", 0, "\U0001FA90"},
        {"J\u00FCpiter D\u00F6n\u00FC\u015F\u00FC", 1, "\u2728"},
        {"Transit Sat\u00FCrn \u25A1 Natal G\u00FCne\u015F", 9, "\U0001F5FA"},
        {"", 9, "\U0001F5FA"},
    };
    for (const auto& c : cases) {
        const int index = templateIndexFor(c.name);
        EXPECT_EQ(index, c.index) << c.name;
        for (const char* lang : {"en", "ru", "tr", "ja"}) {
            const auto templates = emailTemplates(lang);
            ASSERT_LT(std::size_t(index), templates.size());
            EXPECT_TRUE(templates[std::size_t(index)].name.starts_with(c.emoji))
                << c.name << " in " << lang << ": " << templates[std::size_t(index)].name;
        }
    }
}

TEST(TransitItems, BirthdayNearestTheExactReturn) {
    struct Case {
        const char* birth;
        CalendarDate near;
        std::optional<CalendarDate> birthday;
    } cases[] = {
        {"1990-01-02", {2027, 1, 1}, CalendarDate{2027, 1, 2}},    // east of Greenwich: the UTC day before
        {"1990-12-31", {2027, 1, 1}, CalendarDate{2026, 12, 31}},  // west: the UTC day after, across the year
        {"1990-01-01", {2026, 12, 31}, CalendarDate{2027, 1, 1}},
        {"1988-02-29", {2027, 2, 28}, CalendarDate{2027, 2, 28}},  // a common year keeps it on 28 February
        {"1988-02-29", {2028, 2, 29}, CalendarDate{2028, 2, 29}},
        {"1990-06-15", {2027, 6, 15}, CalendarDate{2027, 6, 15}},
        {"not a date", {2027, 6, 15}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(birthdayNear(c.birth, c.near), c.birthday) << c.birth;
}

TEST(TransitItems, ScoreCapsTheLifetimeValueAt3000) {
    EXPECT_DOUBLE_EQ(transitScore(10, 5000), transitScore(10, 3000));
    EXPECT_DOUBLE_EQ(transitScore(10, 3000), 200 + 300);
    EXPECT_DOUBLE_EQ(transitScore(10, 2999), 200 + 299.9);
    EXPECT_DOUBLE_EQ(transitScore(400, 0), 0);  // never below zero
}

TEST(TransitItems, EqualTitlesCollapseToTheNearestUpcomingAndTheLatestPast) {
    World w;
    w.clients = {client("c1", "Ada")};
    const std::string sq = "Transit Saturn \u25A1 Natal Sun";
    w.alerts = {alert("far", "c1", sq, daysFromToday(150)), alert("near", "c1", sq, daysFromToday(20)),
                alert("old", "c1", sq, daysFromToday(-25)), alert("recent", "c1", sq, daysFromToday(-5)),
                alert("other", "c1", "Jupiter Return", daysFromToday(90))};
    auto groups = w.build();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].ups.size(), 2u);
    EXPECT_EQ(groups[0].ups[0].alertId, "near");
    EXPECT_EQ(groups[0].ups[1].alertId, "other");
    ASSERT_EQ(groups[0].pasts.size(), 1u);
    EXPECT_EQ(groups[0].pasts[0].alertId, "recent");
}

TEST(TransitItems, AnAlertWhoseClientIsNotLoadedStillListsWithoutItsRecord) {
    World w;
    w.alerts = {alert("a1", "gone", "Saturn Return", daysFromToday(10))};
    auto groups = w.build();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].client, nullptr);
    EXPECT_EQ(groups[0].ups[0].client, nullptr);
}

TEST(TransitItems, SolarReturnCarriesTheProfectionAtItsDate) {
    World w;
    w.clients = {client("c1", "Ada")};
    w.clients[0].latitude = 52.0;
    w.clients[0].longitude = 4.0;
    w.alerts = {alert("a1", "c1", "Solar Return", daysFromToday(12)), alert("a2", "c1", "Mars Return", daysFromToday(5))};
    OpportunityInput in;
    in.clients = &w.clients;
    in.alerts = &w.alerts;
    in.nowMs = kNow;
    std::int64_t askedAt = 0;
    in.profection = [&](const OutreachClient&, std::int64_t at) -> std::optional<ProfectionLine> {
        askedAt = at;
        return ProfectionLine{3, 4, "Sun"};
    };
    auto groups = buildOpportunities(in);
    ASSERT_EQ(groups[0].ups.size(), 2u);
    EXPECT_FALSE(groups[0].ups[0].profection);  // Mars Return
    ASSERT_TRUE(groups[0].ups[1].profection);
    EXPECT_EQ(*groups[0].ups[1].profection, (ProfectionLine{3, 4, "Sun"}));
    EXPECT_EQ(askedAt, daysFromToday(12).utcMillis());

    // Without coordinates, or when the computation throws, no line.
    in.profection = [](const OutreachClient&, std::int64_t) -> std::optional<ProfectionLine> {
        throw std::runtime_error("no chart");
    };
    EXPECT_FALSE(buildOpportunities(in)[0].ups[1].profection);
}

TEST(DormantItems, ThresholdsAt120And240Days) {
    struct Case {
        int daysAgo;
        bool listed;
        Tier tier;
    } cases[] = {{119, false, Tier::Med}, {120, true, Tier::Med}, {239, true, Tier::Med}, {240, true, Tier::High}};
    for (const auto& c : cases) {
        World w;
        w.clients = {client("c1", "Ada")};
        w.sessions = {session("s1", "c1", daysFromToday(-c.daysAgo))};
        auto groups = w.build();
        ASSERT_EQ(groups.size(), c.listed ? 1u : 0u) << c.daysAgo;
        if (!c.listed) continue;
        const auto& o = groups[0].ups.at(0);
        EXPECT_EQ(o.kind, OpportunityKind::Dormant);
        EXPECT_EQ(o.key, "dormant-c1");
        EXPECT_EQ(o.daysRef, c.daysAgo);
        EXPECT_EQ(o.tier, c.tier) << c.daysAgo;
        EXPECT_EQ(o.templateIndex, 9);
        EXPECT_DOUBLE_EQ(o.score, 60 + c.daysAgo / 4.0);
    }
}

TEST(DormantItems, LatestSessionDecidesAndAppointmentsCount) {
    World w;
    w.clients = {client("c1", "Ada"), client("c2", "Bo"), client("c3", "Cy", "passive")};
    // c1: only a scheduled appointment next week; c2: an old session and a recent one;
    // c3: passive, old session.
    w.sessions = {session("s1", "c1", daysFromToday(7)), session("s2", "c2", daysFromToday(-10)),
                  session("s3", "c2", daysFromToday(-400)), session("s4", "c3", daysFromToday(-400))};
    EXPECT_TRUE(w.build().empty());
}

TEST(FollowupItems, SixtyDaysAfterTheSessionForActiveAndPassiveClients) {
    for (int daysAgo : {59, 60}) {
        World w;
        w.clients = {client("c1", "Ada", "passive")};
        w.sessions = {session("s1", "c1", daysFromToday(-daysAgo), 0, "  Check Jupiter transit  ")};
        auto groups = w.build();
        if (daysAgo < 60) {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        const auto& o = groups[0].ups.at(0);
        EXPECT_EQ(o.kind, OpportunityKind::Followup);
        EXPECT_EQ(o.key, "followup-s1");
        EXPECT_EQ(o.title, "Planned follow-up: Check Jupiter transit");
        EXPECT_EQ(o.tier, Tier::Low);
        EXPECT_DOUBLE_EQ(o.score, 50 + 60 / 5.0);
    }
}

TEST(FollowupItems, TitleKeepsTheFirstSixtyCharacters) {
    World w;
    w.clients = {client("c1", "Ada", "passive")};
    std::string focus;
    for (int i = 0; i < 79; ++i) focus += static_cast<char>('a' + i % 26);
    focus += "\u00E9";  // 80 characters, the last one two bytes
    w.sessions = {session("s1", "c1", daysFromToday(-70), 0, focus)};
    EXPECT_EQ(w.build()[0].ups[0].title, "Planned follow-up: " + focus.substr(0, 60));
    EXPECT_EQ(firstCharacters("\u00E9\u00E9\u00E9", 2), "\u00E9\u00E9");
}

TEST(Dismissal, HidesForNinetyWholeDaysAndALostMapShowsAtOnce) {
    World w;
    w.clients = {client("c1", "Ada")};
    w.sessions = {session("s1", "c1", daysFromToday(-200), 0, "Revisit")};
    recordDismissal(w.dismissed, "dormant-c1", kNow);
    EXPECT_EQ(w.dismissed.at("dormant-c1"), "2026-12-15");
    w.dismissed["followup-s1"] = daysFromToday(-89).iso();
    EXPECT_TRUE(w.build().empty());

    w.dismissed["dormant-c1"] = daysFromToday(-90).iso();  // 90 whole days ago: shown again
    w.dismissed["followup-s1"] = daysFromToday(-90).iso();
    auto groups = w.build();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].ups.size(), 2u);

    w.dismissed = {{"dormant-c1", "not a date"}};
    EXPECT_EQ(w.build()[0].ups.size(), 2u);
    w.dismissed.clear();
    EXPECT_EQ(w.build()[0].ups.size(), 2u);
}

TEST(Grouping, ClientsOrderedByTheirBestScoreWithItemsByDays) {
    World w;
    w.clients = {client("c1", "Ada"), client("c2", "Bo")};
    w.sessions = {session("s1", "c2", daysFromToday(-300), 500)};
    w.alerts = {alert("a1", "c1", "Saturn Return", daysFromToday(100)),
                alert("a2", "c2", "Jupiter Return", daysFromToday(20))};
    auto groups = w.build();
    ASSERT_EQ(groups.size(), 2u);
    // c2: 190 + 50 = 240 beats c1: 110.
    EXPECT_EQ(groups[0].clientId, "c2");
    EXPECT_DOUBLE_EQ(groups[0].score, 240);
    EXPECT_DOUBLE_EQ(groups[0].ltv, 500);
    ASSERT_EQ(groups[0].ups.size(), 2u);
    EXPECT_EQ(groups[0].ups[0].kind, OpportunityKind::Transit);  // 20 days
    EXPECT_EQ(groups[0].ups[1].kind, OpportunityKind::Dormant);  // 300 days
    EXPECT_EQ(groups[1].clientId, "c1");
}

TEST(LifetimeValue, FeesOutsidePackagesPlusPackagePricesAndTheCommonestCurrency) {
    std::vector<OutreachSession> sessions = {session("s1", "c1", kToday, 100, {}, "\u20AC"),
                                             session("s2", "c1", kToday, std::nullopt, {}, "$"),
                                             session("s3", "c1", kToday, 80, {}, "$")};
    sessions[2].fromPackage = true;
    std::vector<OutreachPackage> packages = {{"c1", 300, "\u20AC"}, {"c2", 50, ""}};
    auto v = lifetimeValues(sessions, packages);
    EXPECT_DOUBLE_EQ(v.at("c1").ltv, 400);
    EXPECT_EQ(v.at("c1").currency, "\u20AC");  // € twice, $ twice: € counted first
    EXPECT_EQ(v.at("c2").currency, "$");
}

TEST(LifetimeValue, AppointmentsAddNothingUntilHeld) {
    std::vector<OutreachSession> sessions = {session("s1", "c1", kToday, 100), session("s2", "c1", kToday, 250),
                                             session("s3", "c1", kToday, 90)};
    sessions[1].appointment = true;  // booked (or a no-show)
    auto v = lifetimeValues(sessions, {});
    EXPECT_DOUBLE_EQ(v.at("c1").ltv, 190);
}

}  // namespace
}  // namespace sl::outreach
