// The pre-session brief: the AI assistant's briefing for one upcoming
// appointment, shown in a window of its own.
#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "ai/prompts.hpp"
#include "billing/records.hpp"
#include "calendar/calendar_feature.hpp"
#include "i18n/date_format.hpp"
#include "store/database.hpp"
#include "ui/dialog.hpp"
#include "workspace/workspace_data.hpp"

#include <chrono>

namespace sl::calendar {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

struct BriefJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::BriefInput input;
    std::string key;
    std::string clientId;
    std::string displayName;  // the window's title: the whole name, whatever was sent
};

// The appointment's date as weekday, day and month in the interface locale.
std::string spokenDate(const store::CalendarDate& d, const ui::Texts& t) {
    using namespace std::chrono;
    return i18n::formatDate(
        year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}},
        i18n::DateFormat::WeekdayDayMonth, t.code());
}

void renderBrief(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& b = s.slice<BriefState>();
    ui::DialogModel m;
    m.id = std::string(kBriefDialog);
    m.title = b.title;
    m.widthClass = "dialog-narrow";
    ui::renderDialog(h, m, t, [&] { h.leaf("div", {{"class", "ai-answer brief-text"}}, b.text); });
}

}  // namespace

void registerBrief(workspace::Shell& shell, CalendarWiring wiring) {
    shell.screen.addDialog({std::string(kBriefDialog),
                            [](const WorkspaceState& s) { return !s.slice<BriefState>().text.empty(); },
                            renderBrief, [](WorkspaceState& s) { s.slice<BriefState>() = {}; }});

    shell.actions.add("appointments", "brief", [wiring](ActionContext& cx) {
        const std::string id = cx.form.required("id");
        cx.noRerender();
        BriefJob job = cx.edit([&](WorkspaceState& s) {
            BriefJob j;
            const auto& sessions = s.slice<workspace::WorkspaceData>().sessions;
            const store::Row* row = nullptr;
            for (const auto& r : sessions)
                if (ai::promptText(r, "id") == id) row = &r;
            if (!row) throw BadRequest("unknown appointment");
            const billing::Session appt = billing::sessionFromRow(*row);
            j.config = ai::configFrom(s);
            if (j.config.apiKey.empty()) {
                j.alert = ai::missingKeyAlert(s.texts);
                return j;
            }
            j.key = "brief:" + appt.client_id + ":" + appt.session_date.iso() + "T" + appt.session_time;
            auto& in = j.input;
            const store::Row* client = workspace::findClient(s, appt.client_id);
            j.displayName = client ? ai::promptText(*client, "name") : appt.client_name;
            in.clientName = ai::promptName(j.config, j.displayName);
            j.clientId = appt.client_id;
            in.appointmentDate = spokenDate(appt.session_date, s.texts);
            in.appointmentTime = appt.session_time;
            // The last session *held*: the newest logged session (booked
            // appointments, this one included, carry no notes yet).
            bool last = true;
            for (const auto& r : sessions) {  // newest first
                if (ai::promptText(r, "client_id") != appt.client_id) continue;
                const billing::Session sess = billing::sessionFromRow(r);
                if (!sess.appt_status.empty()) continue;
                if (last) {
                    in.plannedFocus = sess.next_session_focus;
                    in.lastNotes = sess.notes;
                    last = false;
                }
                in.recentTopics.push_back(sess.topic);
            }
            if (auto* db = cx.database()) in.alerts = ai::clientAlerts(db->transitAlerts(), appt.client_id);
            if (client && wiring.profectionLine) in.profection = wiring.profectionLine(*client, s.clock.nowUtcMs());
            j.go = true;
            return j;
        });
        if (!job.go) {
            if (!job.alert.empty()) cx.alert(job.alert);
            return;
        }
        ai::AskJob ask;
        ask.feature = ai::Feature::Brief;
        ask.request = ai::briefRequest(job.input, job.config.lang);
        ask.config = std::move(job.config);
        ask.flightKey = job.key;
        ask.clientId = job.clientId;
        ask.apply = [name = job.displayName](ActionContext& cx, const std::string& answer) {
            cx.edit([&](WorkspaceState& s) {
                s.slice<BriefState>() = {name + " · " + std::string(s.texts.get("briefTitle")), answer};
            });
            cx.rerender(Region::Dialogs);
        };
        ai::submit(cx, std::move(ask));
    });
}

}  // namespace sl::calendar
