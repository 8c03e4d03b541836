// The shell's own parts, without a database: the one form reader every
// action uses, the clock tests fix, and slots drawn inside a feature's view.
#include "workspace/actions.hpp"
#include "workspace/clock.hpp"
#include "workspace/screen.hpp"
#include "workspace/workspace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <string>

using namespace sl::workspace;

namespace {

using Fields = std::multimap<std::string, std::string>;

Form formWith(std::string name, std::string value) { return Form(Fields{{std::move(name), std::move(value)}}); }

}  // namespace

TEST(FormReader, RequiredRefusesAnAbsentFieldButTakesAnEmptyOne) {
    EXPECT_THROW(Form().required("id"), BadRequest);
    EXPECT_EQ(formWith("id", "").required("id"), "");
    EXPECT_EQ(formWith("id", "a-1").required("id"), "a-1");
}

TEST(FormReader, IndexTakesDigitsBelowTheSizeOnly) {
    struct Case {
        const char* text;
        std::size_t size;
        std::optional<std::size_t> expected;  // nullopt: BadRequest
    } cases[] = {
        {"0", 3, 0},
        {"2", 3, 2},           // the last entry
        {"3", 3, std::nullopt},  // one past the end
        {"7", Form::kAnySize, 7},
        {"-1", Form::kAnySize, std::nullopt},  // no wrap to a huge number
        {"+1", Form::kAnySize, std::nullopt},
        {" 1", Form::kAnySize, std::nullopt},
        {"1x", Form::kAnySize, std::nullopt},
        {"", Form::kAnySize, std::nullopt},
        {"99999999999999999999999", Form::kAnySize, std::nullopt},  // overflow
        {"9999999", 10'000'000, 9'999'999},
        {"10000000", 10'000'000, std::nullopt},
    };
    for (const auto& c : cases) {
        const Form f = formWith("index", c.text);
        if (c.expected) EXPECT_EQ(f.index("index", c.size), *c.expected) << c.text;
        else EXPECT_THROW(f.index("index", c.size), BadRequest) << c.text;
    }
    EXPECT_THROW(Form().index("index"), BadRequest);
}

TEST(FormReader, IntegerAndNumber) {
    struct IntCase {
        const char* text;
        std::optional<long long> expected;
    } ints[] = {{"12", 12}, {" -3 ", -3}, {"0", 0}, {"", std::nullopt}, {"1.5", std::nullopt},
                {"abc", std::nullopt}, {"9223372036854775807", std::numeric_limits<long long>::max()},
                {"9223372036854775808", std::nullopt}};
    for (const auto& c : ints) {
        const Form f = formWith("n", c.text);
        if (c.expected) EXPECT_EQ(f.integer("n"), *c.expected) << c.text;
        else EXPECT_THROW(f.integer("n"), BadRequest) << c.text;
    }
    struct NumCase {
        const char* text;
        std::optional<double> expected;
    } nums[] = {{"41.0082", 41.0082}, {"-0.5", -0.5}, {"1e3", 1000.0}, {"", std::nullopt}, {"nan", std::nullopt},
                {"inf", std::nullopt}, {"1e999", std::nullopt}, {"4,5", std::nullopt}, {" 1", std::nullopt}};
    for (const auto& c : nums) {
        const Form f = formWith("x", c.text);
        if (c.expected) EXPECT_DOUBLE_EQ(f.number("x"), *c.expected) << c.text;
        else EXPECT_THROW(f.number("x"), BadRequest) << c.text;
    }
    EXPECT_THROW(Form().integer("n"), BadRequest);
    EXPECT_THROW(Form().number("x"), BadRequest);
}

TEST(Clock, AFixedInstantGivesItsUtcAndLocalDays) {
    // The local day follows TZ: 2025-03-09T23:30Z is already 10 March in Istanbul (+03).
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Europe/Istanbul", 1);
    ::tzset();
    Clock c;
    const std::int64_t ms = 1741563000000;  // 2025-03-09T23:30:00Z
    c.fix(ms);
    EXPECT_EQ(c.nowUtcMs(), ms);
    EXPECT_EQ(c.utcToday().iso(), "2025-03-09");
    EXPECT_EQ(c.localToday().iso(), "2025-03-10");
    // The last millisecond before the epoch is still 31 December 1969 (UTC).
    c.fix(-1);
    EXPECT_EQ(c.utcToday().iso(), "1969-12-31");
    c.fix(0);
    EXPECT_EQ(c.utcToday().iso(), "1970-01-01");
    c.unfix();
    EXPECT_GT(c.nowUtcMs(), ms);
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(Screen, SlotsDrawInOrderAndSayWhetherAnyIsRegistered) {
    Screen screen;
    WorkspaceState s;
    sl::ui::Html h;
    EXPECT_FALSE(screen.drawSlot(h, Slot::CardSessions, s));
    EXPECT_EQ(h.str(), "");
    screen.addSlot(Slot::CardSessions, 20, [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) {
        h.leaf("p", {}, "second");
    });
    screen.addSlot(Slot::CardSessions, 10, [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) {
        h.leaf("p", {}, "first");
    });
    screen.addSlot(Slot::CardPackages, 10, [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) {
        h.leaf("p", {}, "other slot");
    });
    EXPECT_TRUE(screen.drawSlot(h, Slot::CardSessions, s));
    EXPECT_EQ(h.str(), "<p>first</p><p>second</p>");
}

TEST(ActionRegistry, NamedActionsReceiveTheirWiring) {
    struct Wiring {
        std::string greeting;
    };
    ActionRegistry registry;
    static std::string seen;
    registry.add("demo", "greet", std::make_shared<const Wiring>(Wiring{"hello"}),
                 +[](const Wiring& w, ActionContext& cx) { seen = w.greeting + " " + cx.form.required("name"); });
    Workspace ws;
    struct NoServices : sl::ui::NativeServices {
        std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
            return false;
        }
        std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
        std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
    } services;
    sl::ui::PageEvents events;
    const Form form(Fields{{"name", "Ada"}});
    ActionContext cx(ws, services, events, form);
    const ActionHandler* h = registry.find("demo", "greet");
    ASSERT_NE(h, nullptr);
    (*h)(cx);
    EXPECT_EQ(seen, "hello Ada");
    // A second registration of the same route is a wiring bug.
    EXPECT_THROW(registry.add("demo", "greet", [](ActionContext&) {}), std::logic_error);
}

TEST(Workspace, NoDatabaseNoReloadOfTheSharedLists) {
    Workspace ws;
    int hooks = 0;
    ws.onReload([&](WorkspaceState&) { ++hooks; });
    ws.edit([&](WorkspaceState& s) {
        s.db = DbPhase::Ready;
        ws.changeCycle(s);
    });
    EXPECT_EQ(hooks, 1);  // the hooks still run; the lists stay as they are
    EXPECT_EQ(ws.database(), nullptr);
    ws.setDatabase([] { return static_cast<sl::store::Database*>(nullptr); });
    EXPECT_EQ(ws.database(), nullptr);
}
