// The outreach screen without a database: the panel drawn from records, and
// the composer driven through its routes (opened from an opportunity, its
// draft, the links it hands to the system, a client without an address),
// and the dismissal of a dormant client.
#include "i18n/texts.hpp"
#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "outreach/outreach_ai.hpp"
#include "outreach/outreach_feature.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

namespace sl::outreach {
namespace {

using store::CalendarDate;
using workspace::WorkspaceState;

// 2026-12-15T10:00:00Z.
constexpr std::int64_t kNow = 1797328800000;

CalendarDate inDays(int n) { return CalendarDate::fromDaysSinceEpoch(CalendarDate{2026, 12, 15}.daysSinceEpoch() + n); }

struct Recorder : ui::NativeServices {
    std::vector<std::string> opened;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
};

class OutreachScreen : public ::testing::Test {
protected:
    void SetUp() override {
        OutreachWiring wiring;
        wiring.saveDismissed = [this](const std::map<std::string, std::string>& m) { saved = m; };
        // Stands in for the chart viewer's PDF: "saves" when told to.
        wiring.prepareChartPdf = [this](workspace::ActionContext&, const std::string& clientId,
                                        const std::string& body) {
            pdfAsked.push_back(clientId);
            return pdfSaves ? body + "\n\nP.S. attached" : body;
        };
        registerOutreach(shell, wiring);
        workspace.edit([&](WorkspaceState& s) {
            s.texts = i18n::textsFor("en");
            s.clock.fix(kNow);
            s.db = workspace::DbPhase::Ready;
            auto& st = s.slice<OutreachState>();
            OutreachClient jo;
            jo.id = "c1";
            jo.name = "Jo \"JJ\" Smith & Co";
            jo.status = "active";
            jo.email = "jo@example.org";
            jo.phone = "+1 (555) 010-2030";
            OutreachClient quiet;
            quiet.id = "c2";
            quiet.name = "Quiet Client";
            quiet.status = "active";
            st.clients = {jo, quiet};
            OutreachSession old;
            old.id = "s1";
            old.clientId = "c2";
            old.date = inDays(-130);
            st.sessions = {old};
            OutreachAlert a;
            a.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
            a.clientId = "c1";
            a.clientName = jo.name;
            a.transitName = "Transit Neptune \u25A1 Natal Moon";
            a.targetDate = inDays(5);
            a.status = "pending";
            st.alerts = {a};
            ++st.generation;
        });
    }

    std::string renderPanel() {
        return workspace.read([](const WorkspaceState& s) {
            ui::Html h;
            renderOutreachPanel(h, s, s.texts);
            return h.take();
        });
    }
    std::string renderDialogs() {
        return workspace.read([](const WorkspaceState& s) {
            ui::Html h;
            renderComposer(h, s, s.texts);
            return h.take();
        });
    }

    void act(const std::string& area, const std::string& action, std::multimap<std::string, std::string> fields) {
        const workspace::ActionHandler* handler = actions.find(area, action);
        ASSERT_NE(handler, nullptr) << area << "/" << action;
        workspace::Form form(fields);
        ui::PageEvents events;
        workspace::ActionContext cx(workspace, services, events, form);
        (*handler)(cx);
        alerts.clear();
        for (const auto& e : events.list())
            if (e.kind == ui::PageEvent::Kind::Alert) alerts.push_back(e.value);
    }

    workspace::Workspace workspace;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    workspace::Shell shell{workspace, screen, actions};
    Recorder services;
    std::map<std::string, std::string> saved;
    std::vector<std::string> alerts;  // of the last act()
    std::vector<std::string> pdfAsked;
    bool pdfSaves = true;
};

TEST_F(OutreachScreen, PanelListsTheComingTransitWithItsButtonsAndTheDormantClient) {
    const std::string html = renderPanel();
    EXPECT_NE(html.find("Upcoming Transits &amp; Cycles"), std::string::npos);
    EXPECT_NE(html.find("Jo &quot;JJ&quot; Smith &amp; Co"), std::string::npos);
    EXPECT_NE(html.find("Transit Neptune \u25A1 Natal Moon"), std::string::npos);
    EXPECT_NE(html.find("5 days from now (Dec 20)"), std::string::npos);
    EXPECT_NE(html.find("/act/outreach/contacted"), std::string::npos);
    EXPECT_NE(html.find("op-whatsapp"), std::string::npos);
    EXPECT_NE(html.find("Dormant client (no recent session)"), std::string::npos);
    EXPECT_NE(html.find("130 days since last session"), std::string::npos);
    // Due within a week and not contacted: offered to the notification script.
    EXPECT_NE(html.find("data-tag=\"0f8fad5b-d9cb-469f-a165-70867728950e-2026-12-15\""), std::string::npos);
}

// Once the page has taken a notification, no later page load of this run
// offers it again: two loads, one notification. A new day is a new tag.
TEST_F(OutreachScreen, NotificationsAreOfferedOncePerRun) {
    const std::string tag = "0f8fad5b-d9cb-469f-a165-70867728950e-2026-12-15";
    auto offered = [&] {
        const std::string html = renderPanel();
        std::size_t n = 0;
        for (auto at = html.find("data-tag="); at != std::string::npos; at = html.find("data-tag=", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(offered(), 1u);  // first load
    EXPECT_EQ(offered(), 1u);  // not taken yet (no facility, say): still offered
    act("outreach", "notified", {{"tag", tag}});
    EXPECT_EQ(offered(), 0u);  // second load after the page took it
    EXPECT_EQ(renderPanel().find("outreach-notify"), std::string::npos);
    workspace.edit([](WorkspaceState& s) { s.clock.fix(kNow + 86'400'000); });
    EXPECT_EQ(offered(), 1u);  // tomorrow's tag
    for (const char* bad : {"<script>", "", "a b"})
        EXPECT_THROW(act("outreach", "notified", {{"tag", bad}}), workspace::BadRequest) << bad;
}

// The row's buttons in the panel's order, and a passive client's transit
// alert listed without the two that reach out (Reach Out, WhatsApp) and
// without a desktop notification.
TEST_F(OutreachScreen, RowButtonsInOrderAndNoOutreachForAPassiveClientsAlert) {
    // Each button searched for after the one before it, within the row.
    const std::string panel = renderPanel();
    const std::size_t row = panel.find("class=\"op-row");
    ASSERT_NE(row, std::string::npos);
    const std::string html = panel.substr(row, panel.find("</li>", row) - row);
    std::size_t at = 0;
    for (const char* mark : {"op-reach", "op-whatsapp", "/act/chart/open", "op-talking", "/act/client/open",
                             "op-contacted", "op-snooze", "op-dismiss"}) {
        at = html.find(mark, at);
        ASSERT_NE(at, std::string::npos) << mark << " missing or out of order";
    }

    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.clients[0].status = "passive";
        ++st.generation;
    });
    const std::string passive = renderPanel();
    EXPECT_NE(passive.find("Transit Neptune \u25A1 Natal Moon"), std::string::npos);  // still listed
    EXPECT_NE(passive.find("badge-passive"), std::string::npos);
    EXPECT_EQ(passive.find("op-reach"), std::string::npos);
    EXPECT_EQ(passive.find("op-whatsapp"), std::string::npos);
    EXPECT_NE(passive.find("op-talking"), std::string::npos);
    EXPECT_NE(passive.find("op-snooze"), std::string::npos);
    EXPECT_EQ(passive.find("data-tag="), std::string::npos);
}

// "Birthday:" names the birthday: a Sydney birth on 1990-01-02 (local) has
// its exact Solar Return on 1 January in UTC.
TEST_F(OutreachScreen, SolarReturnRowShowsTheBirthdayNotTheUtcDateOfTheReturn) {
    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.clients[0].birthDate = "1990-01-02";
        st.alerts[0].transitName = "Solar Return";
        st.alerts[0].targetDate = CalendarDate{2027, 1, 1};
        ++st.generation;
    });
    const std::string html = renderPanel();
    EXPECT_NE(html.find("Birthday: January 2, 2027"), std::string::npos) << html;
    EXPECT_EQ(html.find("January 1, 2027"), std::string::npos);
}

TEST_F(OutreachScreen, AContactedAlertShowsItsBadgeAndNoContactButton) {
    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.alerts[0].status = "contacted";
        ++st.generation;
    });
    const std::string html = renderPanel();
    EXPECT_NE(html.find("\u2713 Contacted"), std::string::npos);
    EXPECT_EQ(html.find("/act/outreach/contacted"), std::string::npos);
    EXPECT_EQ(html.find("data-tag="), std::string::npos);
}

TEST_F(OutreachScreen, GroupShowsTheRoundedLifetimeValueInItsCurrency) {
    ::setenv("LC_ALL", "C", 1);  // the computer's number format: comma groups of three
    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.packages = {{"c1", 1234.5, "\u20AC"}};
        st.facts.reset();
        ++st.generation;
    });
    EXPECT_NE(renderPanel().find("Value ~ \u20AC1,235"), std::string::npos);  // half away from zero
}

TEST_F(OutreachScreen, EmptyPanelSaysSo) {
    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.alerts.clear();
        st.sessions.clear();
        ++st.generation;
    });
    EXPECT_NE(renderPanel().find("No active clients currently entering critical transit returns."), std::string::npos);
}

TEST_F(OutreachScreen, ComposerOpensPrefilledFromTheOpportunityAndItsMailtoCarriesSubjectAndBody) {
    act("outreach", "compose", {{"client", "c1"}, {"key", "transit-0f8fad5b-d9cb-469f-a165-70867728950e"}});
    const auto c = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer; });
    ASSERT_TRUE(c.open);
    EXPECT_EQ(c.templateIndex, 9);  // Neptune □ Moon is no named cycle: the check-in letter
    EXPECT_TRUE(c.subject.starts_with("The Heavens are Shifting"));
    EXPECT_NE(c.body.find("Transit Neptune \u25A1 Natal Moon becomes exact on December 20, 2026"), std::string::npos);
    EXPECT_NE(renderDialogs().find("Jo &quot;JJ&quot; Smith &amp; Co &lt;jo@example.org&gt;"), std::string::npos);

    act("outreach", "send", {{"via", "mailto"}, {"subject", c.subject}, {"body", c.body}});
    ASSERT_EQ(services.opened.size(), 1u);
    const std::string& url = services.opened[0];
    EXPECT_TRUE(url.starts_with("mailto:jo@example.org?subject=The%20Heavens%20are%20Shifting")) << url;
    EXPECT_NE(url.find("&body=Dear%20Jo%20%22JJ%22%20Smith%20%26%20Co%2C%0D%0A%0D%0A"), std::string::npos) << url;
    EXPECT_EQ(url.find('"'), std::string::npos);
    EXPECT_EQ(url.find(' '), std::string::npos);
}

TEST_F(OutreachScreen, ChangingTheOfferReplacesHandEdits) {
    act("outreach", "compose", {{"client", "c1"}});
    act("outreach", "composer-edit", {{"body", "my own words"}});
    EXPECT_EQ(workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer.body; }),
              "my own words");
    act("outreach", "composer", {{"offer", "14"}, {"custom", "Code COSMIC40"}});
    const auto body = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer.body; });
    EXPECT_NE(body.find("Code COSMIC40\n\nBest regards,\n[Your Name]"), std::string::npos);
    EXPECT_THROW(act("outreach", "composer", {{"offer", "15"}}), workspace::BadRequest);
}

TEST_F(OutreachScreen, WithoutAnAddressTheMailProgramOpensWithNoRecipient) {
    act("outreach", "compose", {{"client", "c2"}, {"template", "3"}, {"transit-name", "Solar Return"},
                                {"transit-date", "2027-01-02"}});
    const std::string html = renderDialogs();
    const auto actions = html.find("class=\"mail-actions\"");
    ASSERT_NE(actions, std::string::npos);
    const std::string buttons = html.substr(actions, html.find("/act/outreach/discard", actions) - actions);
    EXPECT_EQ(buttons.find("disabled"), std::string::npos) << "both send buttons are offered: " << buttons;
    EXPECT_NE(html.find("title=\"This client has no e-mail address: enter the recipient"), std::string::npos);
    act("outreach", "send", {{"via", "mailto"}});
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_TRUE(services.opened[0].starts_with("mailto:?subject=Your%20Personal%20New%20Year")) << services.opened[0];
    act("outreach", "send", {{"via", "gmail"}});
    ASSERT_EQ(services.opened.size(), 2u);
    EXPECT_TRUE(services.opened[1].starts_with("https://mail.google.com/mail/?view=cm&fs=1&to=&su=Your")) << services.opened[1];
}

TEST_F(OutreachScreen, DismissingADormantClientStoresTheDateAndHidesIt) {
    act("outreach", "dismiss-op", {{"key", "dormant-c2"}});
    EXPECT_EQ(saved, (std::map<std::string, std::string>{{"dormant-c2", "2026-12-15"}}));
    EXPECT_EQ(renderPanel().find("Quiet Client"), std::string::npos);
    EXPECT_THROW(act("outreach", "dismiss-op", {{"key", "transit-x"}}), workspace::BadRequest);
}

TEST_F(OutreachScreen, WhatsAppLinkGoesThroughTheSystemOpener) {
    act("outreach", "whatsapp", {{"key", "transit-0f8fad5b-d9cb-469f-a165-70867728950e"}});
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_TRUE(services.opened[0].starts_with("https://wa.me/15550102030?text=Hi%20Jo%20%22JJ%22")) << services.opened[0];
}

TEST_F(OutreachScreen, TimeMapNeedsCoordinatesThenDrawsItsRangeWithATextAlternative) {
    // No coordinates and no way to look them up: the alert, nothing opens.
    act("timemap", "open", {{"client", "c1"}});
    EXPECT_FALSE(workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().timeMap.open; }));

    workspace.edit([](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().clients[0];
        c.birthDate = "1990-05-05";
        c.birthTime = "12:00:00";
        c.timezone = "Europe/Paris";
        c.latitude = 48.85;
        c.longitude = 2.35;
    });
    act("timemap", "open", {{"client", "c1"}});
    auto html = workspace.read([](const WorkspaceState& s) {
        ui::Html h;
        renderTimeMap(h, s, s.texts);
        return h.take();
    });
    EXPECT_NE(html.find("Transit TimeMap"), std::string::npos);
    EXPECT_NE(html.find(R"(viewBox="0 0 860 480")"), std::string::npos);
    EXPECT_NE(html.find("<desc id=\"timemap-desc\">"), std::string::npos);
    EXPECT_NE(html.find("Exact transits in range"), std::string::npos);
    EXPECT_NE(html.find(R"(aria-pressed="true")"), std::string::npos);
    const auto samples3 = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().timeMap.map.samples.size(); });
    act("timemap", "range", {{"years", "5"}});
    const auto map = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().timeMap.map; });
    EXPECT_EQ(map.rangeYears, 5);
    EXPECT_GT(map.samples.size(), samples3);  // 5 years in 7-day steps: 262 samples against 3 years in 5-day steps: 221
    EXPECT_THROW(act("timemap", "range", {{"years", "2"}}), workspace::BadRequest);
}

TEST_F(OutreachScreen, JourneyListsPastAndUpcomingEvents) {
    act("journey", "open", {{"client", "c2"}});
    const auto html = workspace.read([](const WorkspaceState& s) {
        ui::Html h;
        renderJourney(h, s, s.texts);
        return h.take();
    });
    EXPECT_NE(html.find("Quiet Client \u00B7 Client Journey"), std::string::npos);
    EXPECT_NE(html.find(R"(viewBox="0 0 860 150")"), std::string::npos);
    EXPECT_NE(html.find("No Topic Specified \u00B7 $0"), std::string::npos);  // the session of 130 days ago
    EXPECT_NE(html.find("No exact transits in this range"), std::string::npos);  // nothing upcoming
}

TEST_F(OutreachScreen, AiButtonsAreOfferedAndWithoutAKeyAlertAndSendNothing) {
    const std::string transitKey = "transit-0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string panel = renderPanel();
    EXPECT_NE(panel.find("\"/act/outreach/talking-points\" hx-vals=\"{&quot;key&quot;:&quot;" + transitKey),
              std::string::npos)
        << panel;
    EXPECT_NE(panel.find("&quot;key&quot;:&quot;dormant-c2&quot;"), std::string::npos);

    act("outreach", "compose", {{"client", "c1"}, {"key", transitKey}});
    const std::string composer = renderDialogs();
    EXPECT_NE(composer.find("<span class=\"busy-idle\">\u2728 Draft with AI</span>"
                            "<span class=\"busy-text\">Drafting\u2026</span>"),
              std::string::npos)
        << composer;
    EXPECT_EQ(composer.find("/act/outreach/chart-pdf"), std::string::npos);  // not offered unless asked for
    const std::string before = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer.body; });

    const std::string missing = "Please enter your Google Gemini API key first under settings.";
    for (auto [area, action, fields] : std::vector<std::tuple<std::string, std::string, std::multimap<std::string, std::string>>>{
             {"outreach", "ai-draft", {}}, {"outreach", "talking-points", {{"key", transitKey}}}}) {
        act(area, action, fields);
        EXPECT_EQ(alerts, std::vector<std::string>{missing}) << action;
    }
    act("journey", "open", {{"client", "c2"}});
    act("journey", "narrate", {});
    EXPECT_EQ(alerts, std::vector<std::string>{missing});
    workspace.read([&](const WorkspaceState& s) {
        const auto& st = s.slice<OutreachState>();
        EXPECT_EQ(st.composer.body, before);
        EXPECT_TRUE(st.talkingPoints.text.empty());
        EXPECT_TRUE(st.journey.narrative.empty());
    });
    EXPECT_THROW(act("outreach", "talking-points", {{"key", "transit-unknown"}}), workspace::BadRequest);
}

TEST_F(OutreachScreen, ChartPdfAddsItsLineOnlyAfterASave) {
    act("outreach", "compose", {{"client", "c1"}});
    const std::string html = workspace.read([](const WorkspaceState& s) {
        ui::Html h;
        renderComposer(h, s, s.texts, true);
        return h.take();
    });
    EXPECT_NE(html.find("hx-post=\"/act/outreach/chart-pdf\" hx-include=\"#composer-mail\""), std::string::npos);
    EXPECT_NE(html.find("\U0001F4CE Prepare chart PDF"), std::string::npos);

    pdfSaves = false;  // cancelled: the body as typed
    act("outreach", "chart-pdf", {{"subject", "Hi"}, {"body", "typed body"}});
    auto body = [this] { return workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer.body; }); };
    EXPECT_EQ(body(), "typed body");
    pdfSaves = true;
    act("outreach", "chart-pdf", {{"body", "typed body"}});
    EXPECT_EQ(body(), "typed body\n\nP.S. attached");
    EXPECT_EQ(pdfAsked, (std::vector<std::string>{"c1", "c1"}));
}

TEST_F(OutreachScreen, JourneyNarrativeStaysWithItsClient) {
    act("journey", "open", {{"client", "c2"}});
    workspace.edit([](WorkspaceState& s) { s.slice<OutreachState>().journey.narrative = "Their story."; });
    auto html = [this] {
        return workspace.read([](const WorkspaceState& s) {
            ui::Html h;
            renderJourney(h, s, s.texts);
            return h.take();
        });
    };
    EXPECT_NE(html().find("<div class=\"ai-answer journey-narrative-text\">Their story.</div>"), std::string::npos);
    EXPECT_NE(html().find("\u2728 Narrate Journey"), std::string::npos);
    act("journey", "open", {{"client", "c2"}});
    EXPECT_NE(html().find("Their story."), std::string::npos);
    act("journey", "open", {{"client", "c1"}});
    EXPECT_EQ(html().find("Their story."), std::string::npos);
}

// The routes against a local stand-in for the generateContent service.
class OutreachAi : public OutreachScreen {
protected:
    void SetUp() override {
        OutreachScreen::SetUp();
        server.Post(R"(/v1beta/models/([^/]+):generateContent)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            sent.push_back(req.body);
            res.status = status;
            res.set_content(reply, "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::setenv("STARLEDGER_GEMINI_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
        workspace.edit([](WorkspaceState& s) {
            s.settings.geminiApiKey = " test-key ";
            // These tests drive the requests themselves; the preview and the
            // name rule have tests of their own.
            s.settings.aiSendUnseen = true;
            s.settings.aiLeaveNamesOut = false;
        });
    }
    void TearDown() override {
        ::unsetenv("STARLEDGER_GEMINI_URL");
        server.stop();
        thread.join();
    }
    void answer(std::string text) {
        std::lock_guard lock(mutex);
        status = 200;
        reply = nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
    }
    std::string lastSent() {
        std::lock_guard lock(mutex);
        return sent.empty() ? std::string() : sent.back();
    }

    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    int status = 200;
    std::string reply;
    std::vector<std::string> sent;
};

TEST_F(OutreachAi, DraftAnswerReplacesSubjectAndBodyOfTheComposer) {
    act("outreach", "compose", {{"client", "c1"}, {"key", "transit-0f8fad5b-d9cb-469f-a165-70867728950e"}});
    answer("subject: The sky this spring\n\nDear Jo,\nNeptune squares your Moon on December 20.\n\nMira");
    act("outreach", "ai-draft", {});
    EXPECT_TRUE(alerts.empty());
    const auto c = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer; });
    EXPECT_EQ(c.subject, "The sky this spring");
    EXPECT_EQ(c.body, "Dear Jo,\nNeptune squares your Moon on December 20.\n\nMira");
    const auto body = nlohmann::json::parse(lastSent());
    const std::string user = body["contents"][0]["parts"][0]["text"];
    EXPECT_TRUE(user.starts_with("CLIENT: Jo \"JJ\" Smith & Co\n")) << user;
    EXPECT_NE(user.find("Transit Neptune \u25A1 Natal Moon \u2014 December 20, 2026"), std::string::npos) << user;
    EXPECT_DOUBLE_EQ(body["generationConfig"]["temperature"].get<double>(), 0.75);
    EXPECT_FALSE(ai::inFlight().running(kDraftInFlight));
}

TEST_F(OutreachAi, TalkingPointsOpenTheirWindowAndAFailureShowsTheFeaturesAlert) {
    const std::string key = "transit-0f8fad5b-d9cb-469f-a165-70867728950e";
    answer("1. Ask about home.\n2. Mention December 20.");
    act("outreach", "talking-points", {{"key", key}});
    const auto tp = workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().talkingPoints; });
    EXPECT_EQ(tp.title, "Talking Points \u00B7 Jo \"JJ\" Smith & Co \u00B7 Transit Neptune \u25A1 Natal Moon");
    EXPECT_EQ(tp.text, "1. Ask about home.\n2. Mention December 20.");
    const std::string html = workspace.read([](const WorkspaceState& s) {
        ui::Html h;
        renderTalkingPoints(h, s, s.texts);
        return h.take();
    });
    EXPECT_NE(html.find("<div class=\"ai-answer talking-points-text\">1. Ask about home.\n2. Mention"), std::string::npos)
        << html;
    EXPECT_NE(html.find("dialog-backdrop"), std::string::npos);  // a click outside closes it

    {
        std::lock_guard lock(mutex);
        status = 500;
        reply = R"({"error":{"code":500,"message":"boom"}})";
    }
    act("outreach", "talking-points", {{"key", key}});
    EXPECT_EQ(alerts, std::vector<std::string>{"Error: API call failed. (boom)"});
    EXPECT_FALSE(ai::inFlight().running(talkingPointsInFlight(key)));
}

TEST_F(OutreachAi, JourneyNarrativeStandsUnderItsButton) {
    act("journey", "open", {{"client", "c2"}});
    answer("  A quiet year, then a return.  ");
    act("journey", "narrate", {});
    EXPECT_EQ(workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().journey.narrative; }),
              "A quiet year, then a return.");
    const std::string user = nlohmann::json::parse(lastSent())["contents"][0]["parts"][0]["text"];
    EXPECT_NE(user.find("CLIENT: Quiet Client\nPAST (sessions + sky), oldest first:\n"), std::string::npos) << user;
}

// The text of the first <pre class="… cls"> of a page, unescaped.
std::string preText(const std::string& html, const std::string& cls) {
    const auto at = html.find(cls + "\">");
    if (at == std::string::npos) return "<none>";
    const auto from = at + cls.size() + 2;
    std::string raw = html.substr(from, html.find("</pre>", from) - from), out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const auto semi = raw.find(';', i);
        const std::string ent = raw.substr(i + 1, semi - i - 1);
        out += ent == "amp" ? "&" : ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "quot" ? "\"" : ent == "#39" ? "'" : "?";
        i = semi;
    }
    return out;
}

class AiPreview : public OutreachAi {
protected:
    void SetUp() override {
        OutreachAi::SetUp();
        ai::registerAi(shell);
        workspace.edit([](WorkspaceState& s) { s.settings.aiSendUnseen = false; });
    }
    std::string previewHtml() {
        return workspace.read([this](const WorkspaceState& s) {
            ui::Html h;
            screen.renderRegion(h, workspace::Region::Dialogs, s);
            return h.take();
        });
    }
    std::size_t sentCount() {
        std::lock_guard lock(mutex);
        return sent.size();
    }
};

TEST_F(AiPreview, ShowsExactlyWhatGoesOutAndSendsOnlyOnSend) {
    act("outreach", "compose", {{"client", "c1"}, {"key", "transit-0f8fad5b-d9cb-469f-a165-70867728950e"}});
    answer("SUBJECT: Hello\n\nBody");
    act("outreach", "ai-draft", {});
    EXPECT_EQ(sentCount(), 0u) << "nothing leaves before Send";
    const std::string html = previewHtml();
    const std::string system = preText(html, "ai-preview-system"), user = preText(html, "ai-preview-user");
    ASSERT_NE(user, "<none>") << html;
    const auto serial =
        workspace.read([](const WorkspaceState& s) { return std::to_string(s.slice<ai::AiPreviewState>().serial); });

    act("ai", "send", {{"serial", "stale"}});  // a window drawn before a newer press
    EXPECT_EQ(sentCount(), 0u);
    act("ai", "send", {{"serial", serial}});
    ASSERT_EQ(sentCount(), 1u);
    const auto body = nlohmann::json::parse(lastSent());
    EXPECT_EQ(body["systemInstruction"]["parts"][0]["text"].get<std::string>(), system);
    EXPECT_EQ(body["contents"][0]["parts"][0]["text"].get<std::string>(), user);
    EXPECT_EQ(workspace.read([](const WorkspaceState& s) { return s.slice<OutreachState>().composer.subject; }),
              "Hello");
    EXPECT_FALSE(workspace.read([](const WorkspaceState& s) { return s.slice<ai::AiPreviewState>().pending.has_value(); }));

    act("outreach", "ai-draft", {});
    act("ai", "cancel", {});
    EXPECT_EQ(sentCount(), 1u) << "Cancel sends nothing";
    EXPECT_EQ(previewHtml().find("ai-preview-user"), std::string::npos);
}

TEST_F(AiPreview, LeavingNamesOutSendsNoSurnameEmailOrPhone) {
    workspace.edit([](WorkspaceState& s) {
        s.settings.aiSendUnseen = true;
        s.settings.aiLeaveNamesOut = true;
        // The dormant client is Jo too, so every route below is about Jo.
        s.slice<OutreachState>().sessions[0].clientId = "c1";
    });
    const std::string transit = "transit-0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::vector<std::tuple<std::string, std::string, std::multimap<std::string, std::string>>> routes = {
        {"outreach", "ai-draft", {}},
        {"outreach", "talking-points", {{"key", transit}}},
        {"journey", "narrate", {}},
    };
    act("outreach", "compose", {{"client", "c1"}, {"key", transit}});
    act("journey", "open", {{"client", "c1"}});
    for (const auto& [area, action, fields] : routes) {
        answer("ok");
        const std::size_t before = sentCount();
        act(area, action, fields);
        ASSERT_EQ(sentCount(), before + 1) << area << "/" << action;
        const auto body = nlohmann::json::parse(lastSent());
        const std::string all = body["systemInstruction"]["parts"][0]["text"].get<std::string>() + "\n" +
                                body["contents"][0]["parts"][0]["text"].get<std::string>();
        EXPECT_NE(all.find("CLIENT: Jo\n"), std::string::npos) << area << "/" << action << "\n" << all;
        for (const char* secret : {"Smith", "JJ", "jo@example.org", "555", "010-2030"})
            EXPECT_EQ(all.find(secret), std::string::npos) << area << "/" << action << " sent " << secret;
    }
}

TEST(AiNames, FirstNameOrTheClient) {
    ai::AiConfig out;
    out.leaveNamesOut = true;
    ai::AiConfig in;
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Ada Lovelace", "Ada", "Ada Lovelace"},
        {"  Jo \"JJ\" Smith & Co", "Jo", "  Jo \"JJ\" Smith & Co"},
        {"Анастасия Петрова", "Анастасия", "Анастасия Петрова"},
        {"", "the client", ""},
        {"   ", "the client", "   "},
    };
    for (const auto& [full, withOut, withIn] : cases) {
        EXPECT_EQ(ai::promptName(out, full), withOut) << full;
        EXPECT_EQ(ai::promptName(in, full), withIn) << full;
    }
}

TEST_F(OutreachScreen, ReferralsAndPrivacyWindows) {
    workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.clients[1].referralSource = "  my friend JO \"JJ\" SMITH & co ";
        s.settings.astrologerName = "Mira";
    });
    act("referrals", "open", {});
    act("privacy", "open", {});
    const auto html = workspace.read([](const WorkspaceState& s) {
        ui::Html h;
        renderReferrals(h, s, s.texts);
        renderPrivacy(h, s, s.texts);
        return h.take();
    });
    EXPECT_NE(html.find("Top Referrers"), std::string::npos);
    EXPECT_NE(html.find("1 referred"), std::string::npos);
    EXPECT_NE(html.find("sent 1 wonderful person my way"), std::string::npos);
    EXPECT_NE(html.find("only my user account can read"), std::string::npos);
    EXPECT_NE(html.find("\u2014 Mira"), std::string::npos);
    EXPECT_EQ(html.find("encrypted"), std::string::npos);
}

}  // namespace
}  // namespace sl::outreach
