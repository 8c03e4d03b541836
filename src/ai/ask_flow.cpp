#include "ai/ask_flow.hpp"

#include "ai/request_log.hpp"
#include "i18n/date_format.hpp"
#include "store/diag_log.hpp"
#include "ui/dialog.hpp"
#include "ui/hx_vals.hpp"
#include "workspace/workspace_data.hpp"

#include <memory>

namespace sl::ai {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

constexpr std::string_view kPreviewDialog = "ai-preview";
constexpr std::string_view kLogDialog = "ai-log";

// The record as the log window shows it, read when the window opens.
struct AiLogState {
    bool open = false;
    std::vector<SentRequest> rows;
    std::string error;  // the read failed: said in the window
};

// What the record keeps of an answer: "answered", or the failure as the
// alert words it (HTTP status text and the service's own message; never a
// prompt, an answer or the key).
std::string statusOf(const std::expected<std::string, std::string>& answer) {
    return answer ? std::string("answered") : answer.error();
}

void perform(ActionContext& cx, AskJob job) {
    InFlightGuard guard(job.flightKey);
    if (!guard.taken()) return;
    std::vector<std::unique_ptr<InFlightGuard>> extras;
    for (const auto& k : job.extraFlightKeys) extras.push_back(std::make_unique<InFlightGuard>(k));
    if (job.started) job.started(cx);

    const std::size_t bytes = requestBody(job.request).size();
    auto answer = ask(job.config, job.feature, job.request);
    if (auto* db = cx.database()) {
        if (auto r = recordSent(*db, featureKey(job.feature), job.clientId, bytes, statusOf(answer)); !r)
            store::logError("AI request record failed:", r.error());
    }
    if (!answer) {
        cx.alert(answer.error());
        if (job.failed) job.failed(cx);
        return;
    }
    if (job.apply) job.apply(cx, *answer);
}

void renderPreview(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& p = s.slice<AiPreviewState>();
    if (!p.pending) return;
    const AskJob& job = *p.pending;
    ui::DialogModel m;
    m.id = std::string(kPreviewDialog);
    m.title = std::string(t.get("aiPreviewTitle"));
    m.closeAction = "/act/ai/cancel";
    m.widthClass = "dialog-wide";
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "ai-preview-intro"}},
               t.fill("aiPreviewIntro", {{"feature", featureLabel(job.feature, t)},
                                         {"model", effectiveModel(job.config.model)}}));
        h.leaf("h3", {{"class", "ai-preview-heading"}}, t.get("aiPreviewSystem"));
        h.leaf("pre", {{"class", "ai-preview-text ai-preview-system"}}, job.request.system);
        h.leaf("h3", {{"class", "ai-preview-heading"}}, t.get("aiPreviewMessage"));
        h.leaf("pre", {{"class", "ai-preview-text ai-preview-user"}}, job.request.user);
        h.leaf("p", {{"class", "field-note ai-preview-bytes"}},
               t.fill("aiPreviewBytes", {{"bytes", std::to_string(requestBody(job.request).size())}}));
        auto actions = h.scoped("div", {{"class", "dialog-actions ai-preview-actions"}});
        const std::string vals = ui::hxVals("serial", std::to_string(p.serial));
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline ai-preview-cancel"},
                          {"hx-post", "/act/ai/cancel"}, {"hx-vals", vals}},
               t.get("aiPreviewCancel"));
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary ai-preview-send"},
                          {"hx-post", "/act/ai/send"}, {"hx-vals", vals}, {"hx-disabled-elt", "this"}},
               t.get("aiPreviewSend"));
    });
}

void renderLog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<AiLogState>();
    ui::DialogModel m;
    m.id = std::string(kLogDialog);
    m.title = std::string(t.get("aiLogTitle"));
    m.widthClass = "dialog-wide";
    ui::renderDialog(h, m, t, [&] {
        if (!st.error.empty()) {
            h.leaf("p", {{"class", "field-note warn"}}, st.error);
            return;
        }
        if (st.rows.empty()) {
            h.leaf("p", {{"class", "ai-log-empty"}}, t.get("aiLogEmpty"));
            return;
        }
        h.leaf("p", {{"class", "field-note"}}, t.get("aiLogIntro"));
        {
            auto table = h.scoped("table", {{"class", "data-table ai-log-table"}});
            {
                auto head = h.scoped("thead");
                auto row = h.scoped("tr");
                for (auto key : {"aiLogWhen", "aiLogFeature", "aiLogClient", "aiLogBytes", "aiLogStatus"})
                    h.leaf("th", {{"scope", "col"}}, t.get(key));
            }
            auto body = h.scoped("tbody");
            for (const auto& r : st.rows) {
                auto row = h.scoped("tr");
                h.leaf("td", {}, i18n::formatLocalStamp(r.sentAtUtcMs, t.code()));
                const auto f = featureFromKey(r.feature);
                h.leaf("td", {}, f ? featureLabel(*f, t) : r.feature);
                std::string who = "—";
                if (!r.clientId.empty()) {
                    if (const auto* c = workspace::findClient(s, r.clientId)) who = c->text("name");
                    else who = std::string(t.get("aiLogClientDeleted"));
                }
                h.leaf("td", {}, who);
                h.leaf("td", {{"class", "num"}}, std::to_string(r.bytesSent));
                h.leaf("td", {}, r.status == "answered" ? std::string(t.get("aiLogAnswered")) : r.status);
            }
        }
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline ai-log-clear"}, {"hx-post", "/act/ai/log-clear"},
                          {"hx-confirm", t.get("aiLogClearConfirm")}},
               t.get("aiLogClear"));
    });
}

void readLogInto(ActionContext& cx) {
    std::vector<SentRequest> rows;
    std::string error;
    if (auto* db = cx.database()) {
        auto r = listSent(*db);
        if (r) rows = std::move(*r);
        else error = r.error();
    }
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<AiLogState>();
        st.open = true;
        st.rows = std::move(rows);
        st.error = std::move(error);
    });
    cx.rerender(Region::Dialogs);
}

}  // namespace

std::string_view featureKey(Feature f) {
    switch (f) {
        case Feature::SessionAnalysis: return "session-analysis";
        case Feature::EmailDraft: return "email-draft";
        case Feature::Brief: return "brief";
        case Feature::TalkingPoints: return "talking-points";
        case Feature::Journey: return "journey";
        case Feature::Coaching: return "coaching";
        case Feature::NextFocus: return "next-focus";
        case Feature::Interpretation: return "interpretation";
        case Feature::Synthesis: return "synthesis";
        case Feature::Profection: return "profection";
        case Feature::Panel: return "panel";
    }
    return "session-analysis";
}

std::optional<Feature> featureFromKey(std::string_view key) {
    for (Feature f : {Feature::SessionAnalysis, Feature::EmailDraft, Feature::Brief, Feature::TalkingPoints,
                      Feature::Journey, Feature::Coaching, Feature::NextFocus, Feature::Interpretation,
                      Feature::Synthesis, Feature::Profection, Feature::Panel})
        if (featureKey(f) == key) return f;
    return std::nullopt;
}

std::string featureLabel(Feature f, const ui::Texts& t) {
    switch (f) {
        case Feature::SessionAnalysis: return std::string(t.get("aiFeatureSessionAnalysis"));
        case Feature::EmailDraft: return std::string(t.get("aiFeatureEmailDraft"));
        case Feature::Brief: return std::string(t.get("aiFeatureBrief"));
        case Feature::TalkingPoints: return std::string(t.get("aiFeatureTalkingPoints"));
        case Feature::Journey: return std::string(t.get("aiFeatureJourney"));
        case Feature::Coaching: return std::string(t.get("aiFeatureCoaching"));
        case Feature::NextFocus: return std::string(t.get("aiFeatureNextFocus"));
        case Feature::Interpretation:
        case Feature::Synthesis:
        case Feature::Profection:
        case Feature::Panel: return std::string(t.get("aiFeatureChart"));
    }
    return {};
}

void renderWhatAiSends(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    h.leaf("h3", {{"class", "privacy-ai-heading"}}, t.get("aiSendsTitle"));
    {
        auto ul = h.scoped("ul", {{"class", "privacy-ai-sends"}});
        const std::pair<Feature, std::string_view> rows[] = {
            {Feature::SessionAnalysis, "aiSendsAnalysis"}, {Feature::NextFocus, "aiSendsFocus"},
            {Feature::EmailDraft, "aiSendsDraft"},         {Feature::Brief, "aiSendsBrief"},
            {Feature::TalkingPoints, "aiSendsTalking"},    {Feature::Journey, "aiSendsJourney"},
            {Feature::Coaching, "aiSendsCoaching"},        {Feature::Interpretation, "aiSendsChart"},
        };
        for (const auto& [f, key] : rows) {
            auto li = h.scoped("li");
            h.leaf("strong", {}, featureLabel(f, t));
            h.text(": ");
            h.text(t.get(key));
        }
    }
    h.leaf("p", {{"class", "field-note"}}, t.get(s.settings.aiLeaveNamesOut ? "aiSendsNamesOut" : "aiSendsNamesIn"));
    h.leaf("p", {{"class", "field-note"}}, t.get(s.settings.aiSendUnseen ? "aiSendsNoPreview" : "aiSendsPreview"));
}

void submit(ActionContext& cx, AskJob job) {
    if (job.config.preview) {
        cx.edit([&](WorkspaceState& s) {
            auto& p = s.slice<AiPreviewState>();
            p.pending = std::move(job);
            ++p.serial;
        });
        cx.rerender(Region::Dialogs);
        return;
    }
    perform(cx, std::move(job));
}

void registerAi(workspace::Shell& shell) {
    shell.screen.addDialog({std::string(kLogDialog), [](const WorkspaceState& s) { return s.slice<AiLogState>().open; },
                            renderLog, [](WorkspaceState& s) { s.slice<AiLogState>() = {}; }});
    // Last of all dialogs: it stands above the window whose button opened it.
    shell.screen.addDialog({std::string(kPreviewDialog),
                            [](const WorkspaceState& s) { return s.slice<AiPreviewState>().pending.has_value(); },
                            renderPreview, [](WorkspaceState& s) { s.slice<AiPreviewState>().pending.reset(); }});

    shell.actions.add("ai", "send", [](ActionContext& cx) {
        const std::string serial = cx.form.required("serial");
        auto job = cx.edit([&](WorkspaceState& s) -> std::optional<AskJob> {
            auto& p = s.slice<AiPreviewState>();
            // A window drawn before a newer press: its Send sends nothing.
            if (!p.pending || std::to_string(p.serial) != serial) return std::nullopt;
            std::optional<AskJob> out = std::move(p.pending);
            p.pending.reset();
            return out;
        });
        cx.rerender(Region::Dialogs);
        if (job) perform(cx, std::move(*job));
    });
    shell.actions.add("ai", "cancel", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) { s.slice<AiPreviewState>().pending.reset(); });
        cx.rerender(Region::Dialogs);
    });
    shell.actions.add("ai", "log-open", [](ActionContext& cx) { readLogInto(cx); });
    shell.actions.add("ai", "log-clear", [](ActionContext& cx) {
        if (auto* db = cx.database()) {
            if (auto r = clearSent(*db); !r) {
                store::logError("AI request record failed:", r.error());
                cx.edit([&](WorkspaceState& s) { cx.alert(std::string(s.texts.get("aiLogClearFailed"))); });
            }
        }
        readLogInto(cx);
    });
}

}  // namespace sl::ai
