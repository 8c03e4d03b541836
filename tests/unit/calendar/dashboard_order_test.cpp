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

}  // namespace
