// Package figures, the package a new session draws down, the next ideal
// window and the sell form.
#include "billing/packages.hpp"
#include "billing/text.hpp"
#include "billing/view_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using namespace sl::billing;
using sl::store::CalendarDate;

namespace {

Package pack(std::string id, std::int64_t total, CalendarDate bought) {
    Package p;
    p.id = std::move(id);
    p.name = "Pack " + p.id;
    p.total_sessions = total;
    p.purchased_at = bought;
    return p;
}

}  // namespace

TEST(PackageProgress, DerivedValues) {
    struct Case {
        std::int64_t total, used, remaining;
        bool complete;
        double percent;
    };
    const Case cases[] = {
        {3, 0, 3, false, 0},
        {3, 1, 2, false, 100.0 / 3},
        {3, 3, 0, true, 100},
        {3, 4, 0, true, 100},  // four sessions on a 3-pack (a restored backup): 0 left, 4/3, bar capped
        {12, 6, 6, false, 50},
        {0, 0, 0, true, 0},  // total 0: no division, empty bar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << "/" << c.total);
        Package p = pack("a", c.total, {2024, 1, 1});
        UsedCounts used;
        if (c.used) used["a"] = c.used;
        PackageProgress r = packageProgress(p, used);
        EXPECT_EQ(r.used, c.used);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(r.remaining, c.remaining);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_DOUBLE_EQ(r.percent, c.percent);
    }
}

TEST(ChoosePackage, OldestWithSessionsLeft) {
    std::vector<Package> list{pack("A", 3, {2024, 1, 10}), pack("B", 5, {2024, 3, 1})};

    // A used up, B with 2 left → B.
    EXPECT_EQ(choosePackage(list, {{"A", 3}, {"B", 3}}), "B");
    // Both used up → pay-as-you-go.
    EXPECT_EQ(choosePackage(list, {{"A", 3}, {"B", 5}}), std::nullopt);
    // Both with sessions left → the one bought first.
    EXPECT_EQ(choosePackage(list, {{"A", 1}}), "A");
    // Over-used packages are skipped too.
    EXPECT_EQ(choosePackage(list, {{"A", 4}}), "B");
    // No packages at all.
    EXPECT_EQ(choosePackage({}, {}), std::nullopt);
}

TEST(ChoosePackage, EarliestPurchaseWinsAndLoadOrderBreaksTies) {
    // Not sorted by date: the earliest purchase still wins.
    std::vector<Package> list{pack("late", 3, {2024, 6, 1}), pack("early", 3, {2024, 2, 1})};
    EXPECT_EQ(choosePackage(list, {}), "early");
    // Same day: the first in load order.
    std::vector<Package> same{pack("first", 3, {2024, 2, 1}), pack("second", 3, {2024, 2, 1})};
    EXPECT_EQ(choosePackage(same, {}), "first");
}

namespace {

sl::store::Row alertRow(std::string clientId, CalendarDate target) {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"client_id", "target_date"});
    return sl::store::Row(cols, {sl::store::Value(std::move(clientId)), sl::store::Value(target)});
}

}  // namespace

TEST(NextIdealWindow, EarliestFutureAlertOfEachClient) {
    const std::int64_t noonJune10 = CalendarDate{2025, 6, 10}.utcMillis() + 12 * 3'600'000;
    std::vector<sl::store::Row> alerts{
        alertRow("c1", {2025, 9, 1}),
        alertRow("c2", {2025, 6, 20}),  // another client
        alertRow("c1", {2025, 7, 4}),
        alertRow("c1", {2025, 6, 10}),  // today: its 00:00 UTC has passed
        alertRow("c1", {2025, 5, 1}),   // past
        alertRow("c3", {2025, 6, 1}),   // only past alerts: no window
        alertRow("c2", {2025, 6, 21}),  // later than c2's first
    };
    auto windows = nextIdealWindows(alerts, noonJune10);
    EXPECT_EQ(windows, (NextWindows{{"c1", {2025, 7, 4}}, {"c2", {2025, 6, 20}}}));
    // At exactly 00:00 UTC the day itself still counts; a millisecond later not.
    windows = nextIdealWindows(alerts, CalendarDate{2025, 6, 10}.utcMillis());
    EXPECT_EQ(windows.at("c1"), (CalendarDate{2025, 6, 10}));
    windows = nextIdealWindows(alerts, CalendarDate{2025, 6, 10}.utcMillis() + 1);
    EXPECT_EQ(windows.at("c1"), (CalendarDate{2025, 7, 4}));
    // Rows whose columns are laid out differently (a decorated row) still count.
    auto wide = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "target_date", "client_name", "client_id"});
    alerts.emplace_back(wide, std::vector<sl::store::Value>{sl::store::Value(std::string("a9")),
                                                             sl::store::Value(CalendarDate{2025, 6, 15}),
                                                             sl::store::Value(std::string("C Four")),
                                                             sl::store::Value(std::string("c4"))});
    alerts.push_back(alertRow("c4", {2025, 6, 30}));
    EXPECT_EQ(nextIdealWindows(alerts, noonJune10).at("c4"), (CalendarDate{2025, 6, 15}));
    EXPECT_TRUE(nextIdealWindows({}, noonJune10).empty());
}

TEST(SellForm, ValidationAndReset) {
    SellForm f;
    f.name = "  3-Session Pack ";
    f.purchasedAt = "2025-02-03";
    f.price = "250.75";
    f.currency = "€";
    auto p = validateSell(f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "3-Session Pack");
    EXPECT_EQ(p->totalSessions, 3);
    EXPECT_EQ(p->price, 250);
    EXPECT_EQ(p->currency, "€");
    EXPECT_EQ(p->purchasedAt, (CalendarDate{2025, 2, 3}));

    f.price.clear();
    EXPECT_EQ(validateSell(f)->price, 0);

    // Nothing happens (the form stays) for a blank name, fewer than one session or no date.
    for (auto change : {+[](SellForm& s) { s.name = " \t\u00a0"; }, +[](SellForm& s) { s.sessions = "0"; },
                        +[](SellForm& s) { s.sessions = "x"; }, +[](SellForm& s) { s.sessions = "-2"; },
                        +[](SellForm& s) { s.purchasedAt.clear(); }}) {
        SellForm g = f;
        change(g);
        EXPECT_FALSE(validateSell(g));
    }

    f.open = true;
    resetSellForm(f, {2025, 4, 5});
    EXPECT_FALSE(f.open);
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.sessions, "3");
    EXPECT_EQ(f.price, "");
    EXPECT_EQ(f.purchasedAt, "2025-04-05");
    EXPECT_EQ(f.currency, "€");  // kept
}

TEST(SellForm, PresetsInButtonOrder) {
    auto presets = packagePresets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].key, "packagePreset3");
    EXPECT_EQ(presets[0].sessions, 3);
    EXPECT_EQ(presets[1].key, "packagePreset5");
    EXPECT_EQ(presets[1].sessions, 5);
    EXPECT_EQ(presets[2].key, "packagePresetYear");
    EXPECT_EQ(presets[2].sessions, 12);
}

TEST(TrimText, AsciiAndUnicodeWhiteSpace) {
    EXPECT_EQ(trimText("  a b \n"), "a b");
    EXPECT_EQ(trimText("\u00a0\u2003x\u3000\ufeff"), "x");
    EXPECT_EQ(trimText("é"), "é");  // a multi-byte letter is not mistaken for a space
    EXPECT_EQ(trimText(" \u2028 "), "");
}

namespace {

sl::store::Row makeRow(std::vector<std::string> cols, std::vector<sl::store::Value> values) {
    return sl::store::Row(std::make_shared<const std::vector<std::string>>(std::move(cols)), std::move(values));
}

}  // namespace

TEST(ClientPackagesFromRows, SameFiguresAsTheQueries) {
    const std::vector<std::string> pcols{"id", "client_id", "name", "total_sessions", "purchased_at"};
    sl::store::Rows packages{
        makeRow(pcols, {"late", "c1", "Late", 3, CalendarDate{2025, 5, 1}}),
        makeRow(pcols, {"other", "c2", "Other", 3, CalendarDate{2025, 1, 1}}),
        makeRow(pcols, {"early", "c1", "Early", 3, CalendarDate{2025, 1, 1}}),
    };
    const std::vector<std::string> scols{"client_id", "package_id"};
    sl::store::Rows sessions{
        makeRow(scols, {"c1", "early"}), makeRow(scols, {"c1", "early"}), makeRow(scols, {"c1", nullptr}),
        makeRow(scols, {"c1", "late"}),
    };
    ClientPackages p = clientPackagesFromRows(packages, sessions, "c1");
    ASSERT_EQ(p.packages.size(), 2u);
    EXPECT_EQ(p.packages[0].id, "early");  // purchase order
    EXPECT_EQ(p.packages[1].id, "late");
    EXPECT_EQ(p.used.at("early"), 2);
    EXPECT_EQ(p.used.at("late"), 1);
    EXPECT_FALSE(p.used.contains("other"));
    EXPECT_EQ(packageProgress(p.packages[0], p.used).remaining, 1);
}

// Package prices and money figures group digits in the computer's number
// format (the environment's locale through ICU), whatever locales the C
// library has installed.
TEST(Amounts, GroupedInTheComputersNumberFormat) {
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    for (const auto& [locale, text] : {std::pair{"de_DE.UTF-8", "1.234.567"}, {"en_GB.UTF-8", "1,234,567"},
                                       {"C", "1,234,567"}}) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(sl::billing::groupedAmount(1234567), text) << locale;
        EXPECT_EQ(sl::billing::groupedAmount(999), "999") << locale;
    }
    if (old) ::setenv("LC_ALL", saved.c_str(), 1);
    else ::unsetenv("LC_ALL");
}
