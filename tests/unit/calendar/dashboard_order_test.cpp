// The dashboard shows the upcoming appointments before the upcoming
// birthdays.
#include "calendar/calendar_feature.hpp"
#include "clients/clients_feature.hpp"
#include "unit/clients/client_rows.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace sl::workspace;
using sl::store::CalendarDate;

namespace {

sl::store::Row sessionRow(std::string id, std::string clientId, std::string clientName, CalendarDate date) {
    static const auto columns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "client_id", "client_name", "session_date", "session_time", "topic", "appt_status"});
    sl::store::Row row(columns, std::vector<sl::store::Value>(columns->size()));
    row.set("id", id);
    row.set("client_id", clientId);
    row.set("client_name", clientName);
    row.set("session_date", date);
    row.set("session_time", "15:30");
    row.set("appt_status", "scheduled");
    return row;
}

TEST(Dashboard, AppointmentsComeBeforeBirthdays) {
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    LanguageSupport langs;
    langs.languages = {{"en", "English"}};
    langs.load = [](const std::string& code) { return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>()); };
    registerShell(shell, langs, {});
    registerClients(shell, {});
    sl::calendar::registerCalendar(shell, {});
    ws.edit([](WorkspaceState& s) {
        s.clock.fix(CalendarDate{2026, 3, 10}.utcMillis() + 3'600'000);
        s.db = DbPhase::Ready;
        auto& data = s.slice<WorkspaceData>();
        data.clients.push_back(
            sl::testing::clientRow({{"id", "a"}, {"name", "Ada"}, {"birth_date", CalendarDate{1990, 3, 14}}}));
        data.sessions.push_back(sessionRow("s1", "a", "Ada", CalendarDate{2026, 3, 12}));
    });
    const std::string main = ws.read([&](const WorkspaceState& s) {
        sl::ui::Html h;
        screen.renderRegion(h, Region::Main, s);
        return h.take();
    });
    const auto appointments = main.find("id=\"upcoming-appointments\"");
    const auto birthdays = main.find("id=\"birthdays\"");
    ASSERT_NE(appointments, std::string::npos) << main;
    ASSERT_NE(birthdays, std::string::npos) << main;
    EXPECT_LT(appointments, birthdays);
}

// The month calendar counts a day's sessions out of the whole list (newest
// first): the days on both edges of the month, a day with several sessions,
// and nothing from the months around it.
TEST(Dashboard, MonthCalendarCountsEachDaysSessionsUpToTheMonthsEdges) {
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    LanguageSupport langs;
    langs.languages = {{"en", "English"}};
    langs.load = [](const std::string& code) { return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>()); };
    registerShell(shell, langs, {});
    registerClients(shell, {});
    sl::calendar::registerCalendar(shell, {});
    ws.edit([](WorkspaceState& s) {
        s.clock.fix(CalendarDate{2026, 3, 10}.utcMillis() + 3'600'000);
        s.db = DbPhase::Ready;
        auto& data = s.slice<WorkspaceData>();
        s.slice<sl::calendar::CalendarState>().shownMonth = {2026, 3, 1};
        data.clients.push_back(sl::testing::clientRow({{"id", "a"}, {"name", "Ada"}}));
        int n = 0;
        for (CalendarDate d : {CalendarDate{2026, 4, 2}, CalendarDate{2026, 4, 1}, CalendarDate{2026, 3, 31},
                               CalendarDate{2026, 3, 15}, CalendarDate{2026, 3, 15}, CalendarDate{2026, 3, 15},
                               CalendarDate{2026, 3, 1}, CalendarDate{2026, 2, 28}, CalendarDate{2026, 2, 1}})
            data.sessions.push_back(sessionRow("s" + std::to_string(++n), "a", "Ada", d));
    });
    const std::string sidebar = ws.read([&](const WorkspaceState& s) {
        sl::ui::Html h;
        screen.renderRegion(h, Region::Sidebar, s);
        return h.take();
    });
    auto titleOf = [&](const std::string& iso) {
        const auto at = sidebar.find("data-date=\"" + iso + "\"");
        if (at == std::string::npos) return std::string("(no day)");
        const auto open = sidebar.rfind("<button", at);
        const auto title = sidebar.find("title=\"", open);
        return sidebar.substr(title + 7, sidebar.find('"', title + 7) - title - 7);
    };
    EXPECT_EQ(titleOf("2026-03-01"), "1 seans");
    EXPECT_EQ(titleOf("2026-03-15"), "3 seans");
    EXPECT_EQ(titleOf("2026-03-31"), "1 seans");
    for (const char* empty : {"2026-03-02", "2026-03-14", "2026-03-16", "2026-03-30"})
        EXPECT_EQ(titleOf(empty).find("seans"), std::string::npos) << empty;
    EXPECT_EQ(sidebar.find("data-date=\"2026-02-28\""), std::string::npos);
    EXPECT_EQ(sidebar.find("data-date=\"2026-04-01\""), std::string::npos);
}

}  // namespace
