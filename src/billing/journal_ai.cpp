// The AI buttons of the journal: the three analyses of a logged session
// (stored with the session) and the next-focus suggestion of the session
// form. Inputs are gathered under the workspace lock; the request runs
// outside it; the answer is applied in a new edit.
#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "ai/prompts.hpp"
#include "billing/billing_feature.hpp"
#include "billing/journal_store.hpp"
#include "billing/records.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "ui/inline_texts.hpp"
#include "workspace/workspace_data.hpp"

namespace sl::billing {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

ai::AnalysisKind kindOf(AiField f) {
    switch (f) {
        case AiField::Summary: return ai::AnalysisKind::Summary;
        case AiField::Suggestions: return ai::AnalysisKind::Suggestions;
        case AiField::Comments: return ai::AnalysisKind::Comments;
    }
    return ai::AnalysisKind::Summary;
}

std::vector<ai::AlertLine> clientAlerts(store::Database* db, std::string_view clientId) {
    return db ? ai::clientAlerts(db->transitAlerts(), clientId) : std::vector<ai::AlertLine>{};
}

struct AnalysisJob {
    std::string alert;  // shown instead of a request
    bool go = false;
    ai::AiConfig config;
    ai::SessionAnalysisInput input;
    std::string owner;
};

void analyseSession(ActionContext& cx) {
    const std::string id = cx.form.required("id");
    const auto field = aiFieldFromName(cx.form.get("field"));
    if (!field) throw BadRequest("unknown result field");
    cx.noRerender();  // until an answer is stored (then the card)

    AnalysisJob job = cx.edit([&](WorkspaceState& s) {
        AnalysisJob j;
        const auto& sessions = s.slice<workspace::WorkspaceData>().sessions;
        const store::Row* row = nullptr;
        for (const auto& r : sessions)
            if (ai::promptText(r, "id") == id) row = &r;
        if (!row) return j;  // deleted meanwhile: nothing to analyse
        const Session session = sessionFromRow(*row);
        if (session.notes.empty()) {
            j.alert = std::string(ui::inlineText(s.texts, ui::InlineText::NoNotesToAnalyze));
            return j;
        }
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        j.owner = session.client_id;
        auto& in = j.input;
        if (const store::Row* client = workspace::findClient(s, session.client_id)) {
            in.clientName = ai::promptName(j.config, ai::promptText(*client, "name"));
            in.birthDate = ai::promptText(*client, "birth_date");
            in.birthTime = ai::promptText(*client, "birth_time");
            in.birthPlace = ai::promptText(*client, "birth_place");
        } else {
            in.clientName = ai::promptName(j.config, session.client_name);
        }
        if (in.birthDate.size() > 10) in.birthDate.resize(10);
        in.sessionDate = session.session_date.iso();
        in.topic = session.topic;
        in.alerts = clientAlerts(cx.database(), session.client_id);
        // Sessions that were held: a booked appointment is not a prior session.
        for (const auto& r : sessions)  // newest first, as loaded
            if (ai::promptText(r, "client_id") == session.client_id && ai::promptText(r, "id") != id &&
                ai::promptText(r, "appt_status").empty())
                in.priorTopics.push_back(ai::promptText(r, "topic"));
        in.nextFocus = session.next_session_focus;
        in.notes = session.notes;
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::SessionAnalysis;
    ask.request = ai::sessionAnalysisRequest(kindOf(*field), job.input, job.config.lang);
    ask.config = std::move(job.config);
    // One request per session at a time; the kind's own key tells the view
    // which button reads "…ing".
    ask.flightKey = "session:" + id;
    ask.extraFlightKeys = {"session:" + id + ":" + std::string(aiColumn(*field))};
    ask.clientId = job.owner;
    const AiField which = *field;
    ask.apply = [id, which, owner = job.owner](ActionContext& cx, const std::string& answer) {
        // Stored with the session it was asked for, whichever card is open now.
        cx.edit([&](WorkspaceState& s) {
            auto* db = cx.database();
            if (!db) return;
            if (auto r = setAiResult(*db, id, which, answer); !r) {
                store::logError("AI error:", r.error().message);
                cx.alert(ai::failureAlert(ai::Feature::SessionAnalysis, r.error().message, s.texts.turkish()));
                return;
            }
            cx.changeCycle(s, {}, workspace::ReloadScope::sessionsOfClient(owner));
            cx.rerender(Region::Main);
        });
    };
    ai::submit(cx, std::move(ask));
}

struct FocusJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::NextFocusInput input;
    std::string clientId;
};

void suggestFocus(ActionContext& cx) {
    cx.noRerender();  // until the answer fills the field (then the card)
    FocusJob job = cx.edit([&](WorkspaceState& s) {
        FocusJob j;
        auto& form = s.slice<JournalState>().form;
        if (cx.form.has("notes")) form.notes = cx.form.get("notes");
        if (cx.form.has("topic")) form.topic = cx.form.get("topic");
        if (form.notes.find_first_not_of(" \t\r\n") == std::string::npos) {
            j.alert = std::string(ui::inlineText(s.texts, ui::InlineText::AddNoteFirst));
            return j;
        }
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        const auto& card = s.slice<workspace::SelectedClient>();
        j.clientId = card.id();
        if (card.client) j.input.clientName = ai::promptName(j.config, ai::promptText(*card.client, "name"));
        j.input.topic = form.topic;
        j.input.notes = form.notes;
        j.input.alerts = clientAlerts(cx.database(), j.clientId);
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::NextFocus;
    ask.request = ai::nextFocusRequest(job.input, job.config.lang);
    ask.config = std::move(job.config);
    ask.flightKey = "suggest-focus";
    ask.clientId = job.clientId;
    ask.apply = [clientId = job.clientId](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            // Only into the form of the client it was asked for.
            if (s.slice<workspace::SelectedClient>().id() != clientId) return;
            s.slice<JournalState>().form.focus = ai::cleanSuggestion(answer);
            cx.rerender(Region::Main);
        });
    };
    ai::submit(cx, std::move(ask));
}

}  // namespace

void registerJournalAi(workspace::Shell& shell) {
    shell.actions.add("journal", "ai", analyseSession);
    shell.actions.add("journal", "suggest", suggestFocus);
}

}  // namespace sl::billing
