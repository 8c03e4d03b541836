// The outreach windows: the e-mail composer, referrals, privacy, the TimeMap
// and the client journey. Views only; the models come from the slice.
#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "clients/clients_feature.hpp"
#include "i18n/date_format.hpp"
#include "outreach/countdown.hpp"
#include "outreach/outreach_ai.hpp"
#include "outreach/outreach_feature.hpp"
#include "outreach/referrals.hpp"
#include "ui/dialog.hpp"
#include "ui/hx_vals.hpp"
#include "ui/inline_texts.hpp"

#include <fmt/format.h>

#include <array>

namespace sl::outreach {

using ui::Html;
using ui::hxVals;
using workspace::WorkspaceState;

namespace {

struct LabelPair {
    ComposerLabel which;
    std::string_view en, tr;
};

constexpr std::array<LabelPair, 14> kLabels{{
    {ComposerLabel::Template, "Astrological Cycle / Template", "Astroloji D\u00F6nemi / \u015Eablon"},
    {ComposerLabel::Offer, "Re-engage Offer / Attachment", "F\u0131rsat / E-posta Eklentisi"},
    {ComposerLabel::WriteCustom, "Write Custom Offer...", "\u00D6zel F\u0131rsat Metni Yaz..."},
    {ComposerLabel::CustomLabel, "Your Custom Offer Text", "Kendi \u00D6zel Teklifiniz"},
    {ComposerLabel::CustomPlaceholder, "e.g., Use my custom code COSMIC40 to receive a 40% discount.",
     "\u00F6rn: Size \u00F6zel haz\u0131rlad\u0131\u011F\u0131m COSMIC40 kodu ile %40 indirimle "
     "g\u00F6r\u00FC\u015Febiliriz."},
    {ComposerLabel::Note,
     "\U0001F4A1 Note: The draft updates reactively as you change templates or offers. You can also manually tweak "
     "the final body text in the editor.",
     "\U0001F4A1 Not: \u015Eablon ve indirim f\u0131rsat\u0131 de\u011Fi\u015Ftik\u00E7e sa\u011Fdaki Gmail "
     "ekran\u0131 an\u0131nda g\u00FCncellenir. Son d\u00FCzenlemeyi e-posta g\u00F6vdesinden de manuel "
     "yapabilirsiniz."},
    {ComposerLabel::WindowTitle, "New Message (Gmail Composer)", "Yeni \u0130leti (Gmail Taslak Edit\u00F6r\u00FC)"},
    {ComposerLabel::To, "To:", "Al\u0131c\u0131:"},
    {ComposerLabel::Subject, "Subject:", "Konu:"},
    {ComposerLabel::SendGmail, "Send via Gmail", "Gmail ile G\u00F6nder"},
    {ComposerLabel::SystemMail, "System Mail Client", "Sistem E-posta Uygulamas\u0131"},
    {ComposerLabel::DiscardQuestion, "Are you sure you want to discard this email draft?",
     "Bu e-posta tasla\u011F\u0131n\u0131 silmek ve \u00E7\u0131kmak istedi\u011Finize emin misiniz?"},
    {ComposerLabel::DiscardTitle, "Discard Draft", "Kapat ve Sil"},
    {ComposerLabel::NotificationTitle, "Outreach Opportunity", "Eri\u015Fim F\u0131rsat\u0131"},
}};

ui::DialogModel dialogModel(std::string_view id, std::string title, const WorkspaceState& s, bool enlargeable,
                            std::string widthClass) {
    ui::DialogModel m;
    m.id = std::string(id);
    m.title = std::move(title);
    m.enlargeable = enlargeable;
    m.enlarged = enlargeable && s.enlargedDialogs.contains(m.id);
    m.widthClass = std::move(widthClass);
    return m;
}

std::string shortDateOf(double ms, const ui::Texts& t) {
    return i18n::formatDateOfUtcMillis(static_cast<std::int64_t>(ms), i18n::DateFormat::Short, t.code());
}

}  // namespace

std::string_view composerLabel(const ui::Texts& t, ComposerLabel which) {
    for (const auto& l : kLabels)
        if (l.which == which) return t.turkish() ? l.tr : l.en;
    return {};
}

// ---- composer ----------------------------------------------------------------

void renderComposer(Html& h, const WorkspaceState& s, const ui::Texts& t, bool chartPdf) {
    auto& c = s.slice<OutreachState>().composer;
    if (!c.open) return;
    refreshDraft(c, s);  // a language or signature change since the last answer
    auto m = dialogModel(kComposerDialog, std::string(t.get("reengageEmail")), s, false, "dialog-wide");
    ui::renderDialog(h, m, t, [&] {
        auto grid = h.scoped("div", {{"class", "composer"}});
        {
            auto left = h.scoped("div", {{"class", "composer-left"}});
            h.leaf("p", {{"class", "composer-intro"}}, t.get("composerIntro"));
            const auto templates = emailTemplates(t.code());
            h.leaf("label", {{"for", "composer-template"}, {"class", "field-label"}},
                   composerLabel(t, ComposerLabel::Template));
            {
                auto sel = h.scoped("select", {{"id", "composer-template"}, {"name", "template"},
                                               {"hx-post", "/act/outreach/composer"}, {"hx-trigger", "change"}});
                for (std::size_t i = 0; i < templates.size(); ++i) {
                    const std::string v = std::to_string(i);
                    h.leaf("option", {{"value", v}, ui::flag("selected", static_cast<int>(i) == c.templateIndex)},
                           templates[i].name);
                }
            }
            const auto& chosen = templates[static_cast<std::size_t>(
                c.templateIndex >= 0 && c.templateIndex < static_cast<int>(templates.size()) ? c.templateIndex : 0)];
            h.leaf("p", {{"class", "composer-desc"}}, "\u201C" + std::string(chosen.desc) + "\u201D");

            h.leaf("p", {{"class", "field-label"}, {"id", "composer-offers-label"}}, composerLabel(t, ComposerLabel::Offer));
            {
                auto offers = h.scoped("div", {{"class", "composer-offers"}, {"role", "group"},
                                               {"aria-labelledby", "composer-offers-label"}});
                const auto choices = offerChoices(t);
                for (std::size_t i = 0; i < choices.size(); ++i) {
                    const bool on = static_cast<int>(i) == c.offerIndex;
                    auto b = h.scoped("button", {{"type", "button"}, {"class", on ? "offer is-on" : "offer"},
                                                 {"aria-pressed", on ? "true" : "false"},
                                                 {"hx-post", "/act/outreach/composer"},
                                                 {"hx-vals", hxVals({{"offer", std::to_string(i)}})}});
                    h.leaf("span", {{"class", "offer-title"}}, (on ? "\u2713 " : "") + choices[i].title);
                    h.leaf("span", {{"class", "offer-desc"}}, choices[i].desc);
                }
                const bool custom = c.offerIndex == kCustomOfferIndex;
                h.leaf("button", {{"type", "button"}, {"class", custom ? "offer is-on" : "offer"},
                                  {"aria-pressed", custom ? "true" : "false"}, {"hx-post", "/act/outreach/composer"},
                                  {"hx-vals", hxVals({{"offer", std::to_string(kCustomOfferIndex)}})}},
                       (custom ? "\u2713 " : "") + std::string(composerLabel(t, ComposerLabel::WriteCustom)));
            }
            if (c.offerIndex == kCustomOfferIndex) {
                h.leaf("label", {{"for", "composer-custom"}, {"class", "field-label"}},
                       composerLabel(t, ComposerLabel::CustomLabel));
                h.leaf("textarea", {{"id", "composer-custom"}, {"name", "custom"}, {"rows", "3"},
                                    {"placeholder", composerLabel(t, ComposerLabel::CustomPlaceholder)},
                                    {"hx-post", "/act/outreach/composer"}, {"hx-trigger", "input changed delay:400ms"}},
                       c.customText);
            }
            h.leaf("p", {{"class", "composer-note"}}, composerLabel(t, ComposerLabel::Note));
        }
        {
            auto right = h.scoped("form", {{"class", "composer-mail"}, {"id", "composer-mail"}});
            {
                auto bar = h.scoped("div", {{"class", "mail-bar"}});
                h.leaf("span", {}, composerLabel(t, ComposerLabel::WindowTitle));
                h.leaf("button", {{"type", "button"}, {"class", "btn-icon"}, {"aria-label", "Close"},
                                  {"hx-post", "/act/outreach/discard"}, {"hx-vals", hxVals({{"now", "1"}})}},
                       "\u00D7");
            }
            {
                auto to = h.scoped("p", {{"class", "mail-to"}});
                h.leaf("span", {{"class", "field-label"}}, composerLabel(t, ComposerLabel::To));
                h.leaf("span", {{"class", "chip"}},
                       c.client.name + (c.client.email.empty() ? std::string() : " <" + c.client.email + ">"));
            }
            {
                auto tools = h.scoped("div", {{"class", "mail-actions mail-tools"}});
                const bool drafting = ai::inFlight().running(kDraftInFlight);
                {
                    auto draft = h.scoped(
                        "button", {{"type", "button"},
                                   {"class", drafting ? "btn btn-small btn-outline composer-ai htmx-request"
                                                      : "btn btn-small btn-outline composer-ai"},
                                   {"hx-post", "/act/outreach/ai-draft"},
                                   {"hx-disabled-elt", "this"},
                                   ui::flag("disabled", drafting)});
                    h.leaf("span", {{"class", "busy-idle"}}, t.get("aiDraftBtn"));
                    h.leaf("span", {{"class", "busy-text"}}, t.get("aiDrafting"));
                }
                if (chartPdf)
                    h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline composer-pdf"},
                                      {"hx-post", "/act/outreach/chart-pdf"}, {"hx-include", "#composer-mail"},
                                      {"hx-disabled-elt", "this"}},
                           t.get("emailAttachPdfBtn"));
            }
            h.leaf("label", {{"for", "composer-subject"}, {"class", "field-label"}},
                   composerLabel(t, ComposerLabel::Subject));
            h.empty("input", {{"id", "composer-subject"}, {"name", "subject"}, {"type", "text"}, {"value", c.subject},
                              {"placeholder", "E-posta Konusu"}, {"hx-post", "/act/outreach/composer-edit"},
                              {"hx-trigger", "input changed delay:400ms"}, {"hx-swap", "none"}});
            h.leaf("textarea", {{"id", "composer-body"}, {"name", "body"}, {"class", "mail-body"}, {"rows", "16"},
                                {"aria-label", "Body"},
                                {"placeholder", "E-posta i\u00E7eri\u011Fini buraya yaz\u0131n..."},
                                {"hx-post", "/act/outreach/composer-edit"},
                                {"hx-trigger", "input changed delay:400ms"}, {"hx-swap", "none"}},
                   c.body);
            auto send = h.scoped("div", {{"class", "mail-actions"}});
            // Without an address both still open the mail program, with the
            // recipient left for the astrologer to fill in; the tooltip says so.
            const bool noMail = c.client.email.empty();
            const std::string noMailTip(t.get("composerNoEmail"));
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary"}, {"hx-post", "/act/outreach/send"},
                              {"hx-include", "#composer-mail"}, {"hx-vals", hxVals({{"via", "gmail"}})},
                              {"title", noMailTip, noMail}},
                   composerLabel(t, ComposerLabel::SendGmail));
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"hx-post", "/act/outreach/send"},
                              {"hx-include", "#composer-mail"}, {"hx-vals", hxVals({{"via", "mailto"}})},
                              {"title", noMailTip, noMail}},
                   composerLabel(t, ComposerLabel::SystemMail));
            h.leaf("button", {{"type", "button"}, {"class", "btn-icon"},
                              {"title", composerLabel(t, ComposerLabel::DiscardTitle)},
                              {"aria-label", composerLabel(t, ComposerLabel::DiscardTitle)},
                              {"hx-post", "/act/outreach/discard"},
                              {"hx-confirm", composerLabel(t, ComposerLabel::DiscardQuestion)}},
                   "\U0001F5D1");
        }
    });
}

// ---- referrals ---------------------------------------------------------------

void renderReferrals(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<OutreachState>();
    if (!st.referralsOpen) return;
    auto m = dialogModel(kReferralsDialog, std::string(t.get("referralsTitle")), s, true, "dialog-wide");
    ui::renderDialog(h, m, t, [&] {
        const auto summary = summariseReferrals(st.clients, t.code());
        if (summary.withSource == 0) {
            h.leaf("p", {{"class", "ref-empty"}}, t.get("referralsEmpty"));
            return;
        }
        h.leaf("h3", {{"class", "serif-heading"}}, t.get("referralsTopReferrers"));
        if (summary.referrers.empty()) {
            h.leaf("p", {{"class", "ref-empty"}}, t.get("referralsNoReferrers"));
        } else {
            auto ul = h.scoped("ul", {{"class", "ref-list"}});
            const std::string signature = signatureFor(s.settings.astrologerName, t.code());
            for (const auto& r : summary.referrers) {
                auto li = h.scoped("li", {{"class", "ref-row"}});
                h.leaf("strong", {}, r.name);
                h.leaf("span", {{"class", "badge"}}, t.fill("referralsBrought", {{"n", std::to_string(r.referred.size())}}));
                std::string names;
                for (const auto& n : r.referred) names += (names.empty() ? "" : ", ") + n;
                h.leaf("span", {{"class", "ref-names"}}, names);
                h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"},
                                  {"data-copy-text", t.fill("referralThankYou", {{"name", r.name},
                                                                                 {"n", std::to_string(r.referred.size())},
                                                                                 {"astrologer", signature}})},
                                  {"data-copied", t.get("copied")}},
                       t.get("referralThanksBtn"));
            }
        }
        h.leaf("h3", {{"class", "serif-heading"}}, t.get("referralsSources"));
        auto ul = h.scoped("ul", {{"class", "ref-sources"}});
        for (const auto& src : summary.sources) {
            auto li = h.scoped("li", {{"class", "ref-source"}});
            std::string names;
            for (const auto& n : src.names) names += (names.empty() ? "" : ", ") + n;
            h.leaf("span", {{"class", "ref-source-text"}, {"title", names}}, src.text);
            const int pct = sourceBarPercent(src.count, summary.withSource);
            h.raw(fmt::format(R"(<svg class="ref-bar" viewBox="0 0 100 8" preserveAspectRatio="none" aria-hidden="true">)"
                              R"(<rect width="100" height="8" fill="#efece3"/><rect width="{}" height="8" fill="#4A5C50"/></svg>)",
                              pct));
            h.leaf("span", {{"class", "ref-count"}}, std::to_string(src.count));
        }
    });
}

// ---- privacy -----------------------------------------------------------------

void renderPrivacy(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    if (!s.slice<OutreachState>().privacyOpen) return;
    auto m = dialogModel(kPrivacyDialog, std::string(t.get("privacyTitle")), s, false, "");
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {}, t.get("privacyIntro"));
        {
            auto ul = h.scoped("ul", {{"class", "privacy-points"}});
            h.leaf("li", {}, t.get("privacyPoint1"));
            h.leaf("li", {}, t.get("privacyPoint2"));
            // Which birthplace search is in use decides what leaves the computer.
            h.leaf("li", {}, t.get(s.settings.onlineGeocoder ? "privacyPoint3" : "privacyPointAtlas"));
        }
        ai::renderWhatAiSends(h, s, t);
        const std::string assurance = t.fill(s.settings.onlineGeocoder ? "privacyClientAssurance"
                                                                       : "privacyClientAssuranceAtlas",
                                              {{"astrologer", signatureFor(s.settings.astrologerName, t.code())}});
        h.leaf("blockquote", {{"class", "privacy-assurance"}}, "\u201C" + assurance + "\u201D");
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"data-copy-text", assurance},
                          {"data-copied", t.get("privacyCopied")}},
               t.get("privacyCopyBtn"));
    });
}

// ---- TimeMap -----------------------------------------------------------------

void renderTimeMap(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& tm = s.slice<OutreachState>().timeMap;
    if (!tm.open) return;
    auto m = dialogModel(kTimeMapDialog, tm.clientName + " \u00B7 " + std::string(t.get("timeMapTitle")), s, true,
                         "dialog-wide");
    ui::renderDialog(h, m, t, [&] {
        {
            auto range = h.scoped("div", {{"class", "timemap-range"}, {"role", "group"}, {"aria-label", t.get("timeMapYears")}});
            h.leaf("span", {{"class", "field-label"}}, t.get("timeMapYears"));
            for (int y : {1, 3, 5}) {
                const bool on = tm.range == y;
                h.leaf("button", {{"type", "button"}, {"class", on ? "btn btn-small btn-primary" : "btn btn-small btn-outline"},
                                  {"aria-pressed", on ? "true" : "false"}, {"hx-post", "/act/timemap/range"},
                                  {"hx-vals", hxVals({{"years", std::to_string(y)}})}},
                       std::to_string(y) + "y");
            }
        }
        const auto& map = tm.map;
        std::string desc = t.fill("timeMapDesc", {{"n", std::to_string(map.hits.size())}, {"years", std::to_string(tm.range)}});
        {
            auto fig = h.scoped("figure", {{"class", "timemap-figure"}});
            h.trustedSvg(renderTimeMapSvg(map, {m.title, desc, t.code()}));
        }
        {
            auto legend = h.scoped("ul", {{"class", "timemap-legend"}});
            for (const auto& b : timeMapBodies()) {
                auto li = h.scoped("li", {});
                h.raw(fmt::format(R"(<svg width="18" height="6" aria-hidden="true"><line x1="0" y1="3" x2="18" y2="3" stroke="{}" stroke-width="1.6"/></svg>)",
                                  b.colour));
                h.text(std::string(b.glyph) + "\uFE0E " + std::string(b.key));
            }
        }
        h.leaf("h3", {{"class", "serif-heading"}}, t.get("timeMapHits"));
        if (map.hits.empty()) {
            h.leaf("p", {{"class", "timemap-none"}}, t.get("timeMapNone"));
            return;
        }
        auto ul = h.scoped("ul", {{"class", "timemap-hits"}});
        for (const auto& hit : map.hits) {
            const auto& b = timeMapBodies()[static_cast<std::size_t>(hit.body)];
            const auto& p = map.points[hit.point];
            const bool isBody = p.key != "ASC" && p.key != "MC";
            auto li = h.scoped("li", {});
            h.raw(fmt::format(R"(<svg width="10" height="10" aria-hidden="true"><circle cx="5" cy="5" r="4" fill="{}"/></svg>)",
                              b.colour));
            h.leaf("span", {{"class", "sr-only"}}, b.key);
            h.text(" " + std::string(b.glyph) + "\uFE0E \u260C " + p.glyph + (isBody ? "\uFE0E" : "") + " ");
            h.leaf("span", {{"class", "sr-only"}}, p.key + " ");
            h.text(i18n::formatDateOfUtcMillis(static_cast<std::int64_t>(hit.t), i18n::DateFormat::MonthYear, t.code()));
        }
    });
}

// ---- journey -----------------------------------------------------------------

Journey currentJourney(const WorkspaceState& s) {
    const auto& st = s.slice<OutreachState>();
    const auto& js = st.journey;
    JourneyInput in;
    in.nowMs = static_cast<double>(s.clock.nowUtcMs());
    in.noTopic = std::string(s.texts.get("topicNotEntered"));
    for (const auto& ses : st.sessions)
        if (ses.clientId == js.clientId) in.sessions.push_back(ses);
    for (const auto& a : st.alerts)
        if (a.clientId == js.clientId) in.alerts.push_back(a);
    for (const auto& c : st.clients)
        if (c.id == js.clientId) in.natal = st.natal->get(c);
    return buildJourney(in);
}

void renderJourney(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& js = s.slice<OutreachState>().journey;
    if (!js.open) return;
    // The events are gathered from the loaded lists on each render, so a new
    // session or alert shows at once.
    const Journey j = currentJourney(s);

    auto m = dialogModel(kJourneyDialog, js.clientName + " \u00B7 " + std::string(t.get("journeyTitle")), s, true,
                         "dialog-wide");
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "journey-sub"}}, t.get("journeySub"));
        JourneySvgTexts texts;
        texts.title = m.title;
        texts.description = t.fill("journeyDesc", {{"sessions", std::to_string(j.counts[0])},
                                                   {"transits", std::to_string(j.counts[1])},
                                                   {"returns", std::to_string(j.counts[2])}});
        texts.now = std::string(t.get("journeyNow"));
        texts.kindLabels = {std::string(t.get("journeySessions")), std::string(t.get("journeyTransits")),
                            std::string(t.get("journeyReturns"))};
        texts.lang = t.code();
        {
            auto fig = h.scoped("figure", {{"class", "journey-figure"}});
            h.trustedSvg(renderJourneySvg(j, texts));
        }
        {
            auto legend = h.scoped("ul", {{"class", "journey-legend"}});
            for (JourneyKind k : {JourneyKind::Session, JourneyKind::Return, JourneyKind::Transit}) {
                auto li = h.scoped("li", {});
                h.raw(fmt::format(R"(<svg width="10" height="10" aria-hidden="true"><circle cx="5" cy="5" r="4" fill="{}"/></svg>)",
                                  journeyColour(k)));
                h.text(" " + texts.kindLabels[static_cast<std::size_t>(k)] + " (" +
                       std::to_string(j.counts[static_cast<std::size_t>(k)]) + ")");
            }
        }
        auto list = [&](std::string_view heading, bool future) {
            h.leaf("h3", {{"class", "serif-heading"}}, heading);
            std::vector<const JourneyEvent*> events;
            for (const auto& e : j.events)
                if (e.future == future) events.push_back(&e);
            if (!future) std::reverse(events.begin(), events.end());  // newest first
            if (events.empty()) {
                h.leaf("p", {{"class", "journey-none"}}, t.get("timeMapNone"));
                return;
            }
            auto ul = h.scoped("ul", {{"class", "journey-list"}});
            for (const auto* e : events) {
                auto li = h.scoped("li", {});
                h.raw(fmt::format(R"(<svg width="10" height="10" aria-hidden="true"><circle cx="5" cy="5" r="4" fill="{}"/></svg>)",
                                  journeyColour(e->kind)));
                h.leaf("span", {{"class", "sr-only"}}, texts.kindLabels[static_cast<std::size_t>(e->kind)]);
                h.text(" " + e->title);
                if (!e->detail.empty()) h.text(" \u00B7 " + e->detail);
                h.leaf("span", {{"class", "journey-date"}}, " " + shortDateOf(e->ms, t));
            }
        };
        list(t.get("journeyPast"), false);
        list(t.get("journeyUpcoming"), true);
        auto narrate = h.scoped("div", {{"class", "journey-narrative"}});
        const bool running = ai::inFlight().running(kJourneyInFlight);
        {
            auto b = h.scoped("button", {{"type", "button"},
                                         {"class", running ? "btn btn-small btn-outline journey-narrate htmx-request"
                                                           : "btn btn-small btn-outline journey-narrate"},
                                         {"hx-post", "/act/journey/narrate"},
                                         {"hx-disabled-elt", "this"},
                                         ui::flag("disabled", running)});
            h.leaf("span", {{"class", "busy-idle"}}, t.get("journeyNarrativeBtn"));
            h.leaf("span", {{"class", "busy-text"}}, t.get("interpreting"));
        }
        if (!js.narrative.empty()) h.leaf("div", {{"class", "ai-answer journey-narrative-text"}}, js.narrative);
    });
}

// ---- talking points ------------------------------------------------------------

void renderTalkingPoints(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& tp = s.slice<OutreachState>().talkingPoints;
    if (tp.text.empty()) return;
    auto m = dialogModel(kTalkingPointsDialog, tp.title, s, false, "dialog-narrow");
    ui::renderDialog(h, m, t, [&] { h.leaf("div", {{"class", "ai-answer talking-points-text"}}, tp.text); });
}

}  // namespace sl::outreach
