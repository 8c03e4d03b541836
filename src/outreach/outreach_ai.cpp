// The AI buttons of outreach and the composer's chart PDF. Inputs are
// gathered under the workspace lock; the request runs outside it; the answer
// is applied in a new edit, only where it still belongs.
#include "outreach/outreach_ai.hpp"

#include "ai/ask_flow.hpp"

#include "ai/assistant.hpp"
#include "clients/client.hpp"
#include "engine/zodiac.hpp"
#include "i18n/date_format.hpp"
#include "outreach/outreach_feature.hpp"
#include "store/database.hpp"
#include "workspace/workspace_data.hpp"

#include <algorithm>
#include <chrono>

namespace sl::outreach {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

constexpr std::int64_t kDay = 86'400'000;

std::string_view signName(int sign) {
    return sign >= 0 && sign < 12 ? engine::kSigns[static_cast<std::size_t>(sign)].name : std::string_view{};
}

std::vector<billing::Session> typedSessions(const WorkspaceState& s) {
    const auto& rows = s.slice<workspace::WorkspaceData>().sessions;
    std::vector<billing::Session> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(billing::sessionFromRow(r));
    return out;
}

std::vector<billing::Package> typedPackages(const WorkspaceState& s) {
    const auto& rows = s.slice<workspace::WorkspaceData>().packages;
    std::vector<billing::Package> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(billing::packageFromRow(r));
    return out;
}

// ---- routes ----------------------------------------------------------------

struct DraftJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::EmailDraftInput input;
    std::string clientId;
};

void draftWithAi(ActionContext& cx) {
    cx.noRerender();  // until the answer fills the draft (then the composer)
    DraftJob job = cx.edit([&](WorkspaceState& s) {
        DraftJob j;
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open) throw BadRequest("no composer");
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        const auto sessions = typedSessions(s);
        const auto packages = typedPackages(s);
        DraftContext ctx;
        if (const auto* client = workspace::findClientRecord(s, c.client.id)) ctx.birthPlace = client->birthPlace;
        ctx.sessions = sessions;
        ctx.packages = packages;
        ctx.nowMs = s.clock.nowUtcMs();
        ctx.astrologerName = s.settings.astrologerName;
        j.input = emailDraftInput(c, ctx, s.texts);
        j.input.clientName = ai::promptName(j.config, j.input.clientName);
        j.clientId = c.client.id;
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::EmailDraft;
    ask.request = ai::emailDraftRequest(job.input, job.config.lang);
    ask.config = std::move(job.config);
    ask.flightKey = std::string(kDraftInFlight);
    ask.clientId = job.clientId;
    ask.apply = [clientId = job.clientId](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            // Only into the draft of the client it was written for.
            auto& c = s.slice<OutreachState>().composer;
            if (!c.open || c.client.id != clientId) return;
            ai::applyDraftAnswer(answer, c.subject, c.body);
            cx.rerender(Region::Dialogs);
        });
    };
    ai::submit(cx, std::move(ask));
}

struct TalkingJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::TalkingPointsInput input;
    std::string clientId, displayName;
};

void talkingPoints(ActionContext& cx) {
    const std::string key = cx.form.required("key");
    cx.noRerender();  // until the answer opens its window
    TalkingJob job = cx.edit([&](WorkspaceState& s) {
        TalkingJob j;
        const Opportunity* o = findOpportunity(opportunityGroups(s), key);
        if (!o) throw BadRequest("unknown opportunity");
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        j.displayName = o->client ? o->client->name : std::string();
        j.clientId = o->client ? o->client->id : std::string();
        j.input = talkingPointsInput(*o, ai::promptName(j.config, j.displayName), typedSessions(s));
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::TalkingPoints;
    ask.request = ai::talkingPointsRequest(job.input, job.config.lang);
    ask.config = std::move(job.config);
    ask.flightKey = talkingPointsInFlight(key);
    ask.clientId = job.clientId;
    ask.apply = [name = job.displayName, title = job.input.title](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            s.slice<OutreachState>().talkingPoints = {
                std::string(s.texts.get("talkingPointsTitle")) + " \u00B7 " + name + " \u00B7 " + title, answer};
        });
        cx.rerender(Region::Dialogs);
    };
    ai::submit(cx, std::move(ask));
}

struct JourneyJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::JourneyInput input;
    std::string clientId;
};

void narrateJourney(ActionContext& cx) {
    cx.noRerender();  // until the answer stands under the button
    JourneyJob job = cx.edit([&](WorkspaceState& s) {
        JourneyJob j;
        const auto& js = s.slice<OutreachState>().journey;
        if (!js.open) throw BadRequest("no journey");
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        j.input = journeyNarrativeInput(currentJourney(s), ai::promptName(j.config, js.clientName));
        j.clientId = js.clientId;
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::Journey;
    ask.request = ai::journeyRequest(job.input, job.config.lang);
    ask.config = std::move(job.config);
    ask.flightKey = std::string(kJourneyInFlight);
    ask.clientId = job.clientId;
    ask.apply = [clientId = job.clientId](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            auto& js = s.slice<OutreachState>().journey;
            if (!js.open || js.clientId != clientId) return;  // another client's journey now
            js.narrative = answer;
            cx.rerender(Region::Dialogs);
        });
    };
    ai::submit(cx, std::move(ask));
}

// The chart PDF of the composer's client: saved where the astrologer chooses,
// and the P.S. line added to the body after a real save.
void prepareChartPdf(const OutreachWiring::PrepareChartPdf& prepare, ActionContext& cx) {
    struct Job {
        std::string clientId, body;
    };
    Job job = cx.edit([&](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open) throw BadRequest("no composer");
        if (cx.form.has("subject")) c.subject = cx.form.get("subject");
        if (cx.form.has("body")) c.body = cx.form.get("body");
        return Job{c.client.id, c.body};
    });
    // The save dialog waits for the astrologer: outside the lock.
    std::string body = prepare(cx, job.clientId, job.body);
    if (body == job.body) return cx.noRerender();  // cancelled or failed (alerted there)
    cx.edit([&](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open || c.client.id != job.clientId) return;
        c.body = std::move(body);
    });
    cx.rerender(Region::Dialogs);
}

}  // namespace

std::string talkingPointsInFlight(std::string_view opportunityKey) {
    return "talking:" + std::string(opportunityKey);
}

std::string writtenDate(const store::CalendarDate& d, const ui::Texts& t) {
    using namespace std::chrono;
    return i18n::formatDate(
        year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}},
        i18n::DateFormat::Long, t.code());
}

std::optional<std::pair<long long, long long>> packageLeft(std::string_view clientId,
                                                           std::span<const billing::Session> sessions,
                                                           std::span<const billing::Package> packages) {
    for (const auto& p : packages) {
        if (p.client_id != clientId || p.id.empty()) continue;
        long long used = 0;
        for (const auto& s : sessions)
            if (s.package_id == p.id) ++used;
        const long long remaining = std::max(0LL, static_cast<long long>(p.total_sessions) - used);
        if (remaining > 0) return std::pair{static_cast<long long>(p.total_sessions), remaining};
    }
    return std::nullopt;
}

std::optional<std::string> upcomingAppointmentText(std::string_view clientId,
                                                   std::span<const billing::Session> sessions, std::int64_t nowMs,
                                                   const ui::Texts& t) {
    const std::int64_t today = (nowMs >= 0 ? nowMs / kDay : (nowMs - kDay + 1) / kDay) * kDay;
    const std::int64_t end = today + 30 * kDay;
    const billing::Session* first = nullptr;
    for (const auto& s : sessions) {
        if (s.client_id != clientId) continue;
        if (s.appt_status != "scheduled" && s.appt_status != "confirmed") continue;
        const std::int64_t day = s.session_date.utcMillis();
        if (day < today || day > end) continue;
        if (!first || day < first->session_date.utcMillis()) first = &s;
    }
    if (!first) return std::nullopt;
    return writtenDate(first->session_date, t) + (first->session_time.empty() ? "" : ", " + first->session_time);
}

ai::EmailDraftInput emailDraftInput(const ComposerState& c, const DraftContext& ctx, const ui::Texts& t) {
    ai::EmailDraftInput in;
    in.clientName = c.client.name;
    // Birth line: the date written out, the time and the place, each when known.
    std::string birth;
    auto part = [&birth](const std::string& p) {
        if (p.empty()) return;
        birth += (birth.empty() ? "" : " \u00B7 ") + p;
    };
    const std::string_view birthDate = std::string_view(c.client.birthDate).substr(0, 10);
    if (auto d = store::CalendarDate::parse(birthDate)) part(writtenDate(*d, t));
    else part(std::string(birthDate));
    part(c.client.birthTime);
    part(ctx.birthPlace);
    in.birthLine = birth;
    if (c.transit) in.transit = std::pair{c.transit->name, writtenDate(c.transit->date, t)};
    if (c.profection)
        in.profection = "House " + std::to_string(c.profection->house) + ", " + std::string(signName(c.profection->sign)) +
                        ", Lord of the Year " + c.profection->lord;
    in.package = packageLeft(c.client.id, ctx.sessions, ctx.packages);
    in.appointment = upcomingAppointmentText(c.client.id, ctx.sessions, ctx.nowMs, t);
    if (c.offerIndex == kCustomOfferIndex) {
        in.offer = c.customText;
    } else if (c.offerIndex >= 0) {
        const auto offers = offerChoices(t);
        if (c.offerIndex < static_cast<int>(offers.size())) in.offer = offers[static_cast<std::size_t>(c.offerIndex)].text;
    }
    in.astrologerName = ctx.astrologerName;
    return in;
}

ai::TalkingPointsInput talkingPointsInput(const Opportunity& o, std::string_view clientName,
                                          std::span<const billing::Session> sessions) {
    ai::TalkingPointsInput in;
    in.clientName = std::string(clientName);
    in.title = o.title;
    if (o.kind == OpportunityKind::Transit && o.targetDate) in.targetDate = o.targetDate->iso();
    if (o.profection)
        in.profection = "House " + std::to_string(o.profection->house) + " " + std::string(signName(o.profection->sign)) +
                        ", Lord of the Year " + o.profection->lord;
    std::vector<const billing::Session*> held;
    for (const auto& s : sessions)
        if (s.client_id == o.clientId && s.appt_status.empty()) held.push_back(&s);
    std::stable_sort(held.begin(), held.end(), [](const auto* a, const auto* b) { return b->session_date < a->session_date; });
    for (const auto* s : held) in.recentTopics.push_back(s->topic);
    if (!held.empty()) in.plannedFocus = held.front()->next_session_focus;
    return in;
}

ai::JourneyInput journeyNarrativeInput(const Journey& j, std::string_view clientName) {
    ai::JourneyInput in;
    in.clientName = std::string(clientName);
    for (const auto& e : j.events)  // by instant: past oldest first, future soonest first
        (e.future ? in.future : in.past).push_back({e.dateStr, e.title, e.detail});
    return in;
}

void registerOutreachAi(workspace::Shell& shell, OutreachWiring::PrepareChartPdf prepare) {
    shell.screen.addDialog({std::string(kTalkingPointsDialog),
                            [](const WorkspaceState& s) { return !s.slice<OutreachState>().talkingPoints.text.empty(); },
                            renderTalkingPoints,
                            [](WorkspaceState& s) { s.slice<OutreachState>().talkingPoints = {}; }});
    shell.actions.add("outreach", "ai-draft", draftWithAi);
    shell.actions.add("outreach", "talking-points", talkingPoints);
    shell.actions.add("journey", "narrate", narrateJourney);
    if (prepare)
        shell.actions.add("outreach", "chart-pdf",
                          [prepare = std::move(prepare)](ActionContext& cx) { prepareChartPdf(prepare, cx); });
}

}  // namespace sl::outreach
