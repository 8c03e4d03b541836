// The practice feature's wiring: state, reload hook, dialogs and routes.
#include "practice/csv.hpp"
#include "practice/practice_feature.hpp"
#include "practice/practice_views.hpp"

#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "billing/billing_feature.hpp"
#include "practice/coaching.hpp"
#include "i18n/fixed_lists.hpp"
#include "store/diag_log.hpp"

#include <chrono>
#include <ctime>

namespace sl::practice {

using workspace::ActionContext;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

// The year on the computer's calendar (the rule of the reload has no state
// to ask the workspace clock).
int systemYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

PracticeState& stateOf(const WorkspaceState& s) { return s.slice<PracticeState>(); }

std::vector<std::uint32_t> currentRows(const WorkspaceState& s) {
    const auto& ps = stateOf(s);
    i18n::Collator collator(s.texts.code());
    const std::string needle = searchNeedle(ps.search);
    const auto& index = explorerIndex(s);
    return ps.tab == ExplorerTab::Sessions ? index.sessionRows(needle, ps.sort, collator)
                                           : index.clientRows(needle, ps.sort, collator);
}

RevenueViewModel revenueModel(const WorkspaceState& s) {
    const auto& snap = practiceSnapshot(s);
    RevenueViewModel m;
    m.series = buildRevenueSeries(snap.sessions, snap.packages, s.clock.localToday().year, i18n::monthNames(s.texts.code()));
    std::vector<std::string> active;
    for (const auto& c : snap.clients)
        if (c.status != "passive") active.push_back(c.id);
    m.health = computePracticeHealth(snap.sessions, snap.packages, active, targetFromSetting(s.settings.targetAmount),
                                     s.settings.targetCurrency, s.clock.nowUtcMs());
    m.enlarged = s.enlargedDialogs.contains("revenue");
    m.coachingAvailable = true;
    m.coachingRunning = ai::inFlight().running(kCoachingInFlight);
    m.coaching = stateOf(s).coaching;
    return m;
}

ExplorerViewModel explorerModel(const WorkspaceState& s) {
    const auto& snap = practiceSnapshot(s);
    const auto& ps = stateOf(s);
    ExplorerViewModel m;
    m.tab = ps.tab;
    m.search = ps.search;
    m.sort = ps.sort;
    m.clientCount = snap.clients.size();
    m.sessionCount = snap.sessions.size();
    m.clients = snap.clients;
    m.sessions = snap.sessions;
    m.index = &explorerIndex(s);
    m.rows = currentRows(s);
    m.shown = std::max(ps.shown, kExplorerPage);
    m.clientExists = [&snap](std::string_view id) { return snap.clientIds.contains(std::string(id)); };
    m.enlarged = s.enlargedDialogs.contains("explorer");
    return m;
}

ExplorerTab parseTab(std::string_view key) {
    if (key == "clients") return ExplorerTab::Clients;
    if (key == "sessions") return ExplorerTab::Sessions;
    throw workspace::BadRequest("unknown explorer tab");
}

// The CSV of the explorer as it stands (same rows as the table).
CsvFile explorerCsv(const WorkspaceState& s) {
    const auto& snap = practiceSnapshot(s);
    const auto& ps = stateOf(s);
    auto rows = currentRows(s);
    CsvFile f;
    f.fileName = csvFileName(ps.tab, s.clock.nowUtcMs());
    f.text = ps.tab == ExplorerTab::Sessions ? sessionsCsv(snap.sessions, rows, s.texts)
                                             : clientsCsv(snap.clients, explorerIndex(s), rows, s.texts);
    return f;
}

}  // namespace

const PracticeSnapshot& practiceSnapshot(const WorkspaceState& s) {
    auto& ps = stateOf(s);
    if (ps.snapshot && ps.snapshot->language == s.texts.code()) return *ps.snapshot;
    const auto& data = s.slice<workspace::WorkspaceData>();
    auto snap = std::make_shared<PracticeSnapshot>();
    if (ps.snapshot) {
        // Only the language changed: keep the records, fold again.
        snap->clients = std::move(ps.snapshot->clients);
        snap->sessions = std::move(ps.snapshot->sessions);
        snap->packages = std::move(ps.snapshot->packages);
        snap->stats = std::move(ps.snapshot->stats);
        snap->clientIds = std::move(ps.snapshot->clientIds);
    } else {
        snap->clients = clientRecordsFromRows(data.clients);
        snap->sessions = sessionsFromRows(data.sessions);
        snap->packages = packagesFromRows(data.packages);
        snap->stats = computeClientStats(snap->sessions, snap->packages);
        for (const auto& c : snap->clients) snap->clientIds.insert(c.id);
    }
    snap->language = s.texts.code();
    ps.snapshot = std::move(snap);
    return *ps.snapshot;
}

const ExplorerIndex& explorerIndex(const WorkspaceState& s) {
    const auto& snap = practiceSnapshot(s);
    if (!snap.index)
        snap.index = std::make_unique<ExplorerIndex>(snap.clients, snap.stats, snap.sessions,
                                                     std::string(s.texts.get("active")),
                                                     std::string(s.texts.get("passive")));
    return *snap.index;
}

workspace::AnnualRevenueRule annualRevenueRule() {
    return [](const store::Rows& sessionRows, const store::Rows& packageRows) {
        return annualRevenueTextFromRows(sessionRows, packageRows, systemYear(), "$");
    };
}

namespace {

// ---- routes ----------------------------------------------------------------------

void openRevenue(ActionContext& cx) {
    cx.edit([](WorkspaceState& s) { stateOf(s).revenueOpen = true; });
    cx.rerender(Region::Dialogs);
}

struct CoachingJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    ai::CoachingInput input;
};

void coach(ActionContext& cx) {
    cx.noRerender();  // until the answer stands under the button
    CoachingJob job = cx.edit([&](WorkspaceState& s) {
        CoachingJob j;
        if (!stateOf(s).revenueOpen) throw workspace::BadRequest("the revenue window is closed");
        j.config = ai::configFrom(s);
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        const auto m = revenueModel(s);
        const auto& snap = practiceSnapshot(s);
        j.input = coachingInput(m.health, dormantClientNames(snap.clients, snap.sessions, s.clock.nowUtcMs()),
                                m.numberLocale);
        for (auto& name : j.input.dormantNames) name = ai::promptName(j.config, name);
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = ai::Feature::Coaching;
    ask.request = ai::coachingRequest(job.input, job.config.lang);
    ask.config = std::move(job.config);
    ask.flightKey = std::string(kCoachingInFlight);
    ask.apply = [](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            auto& ps = stateOf(s);
            if (!ps.revenueOpen) return;  // closed meanwhile: the answer goes with it
            ps.coaching = answer;
            cx.rerender(Region::Dialogs);
        });
    };
    ai::submit(cx, std::move(ask));
}

// From the dashboard: search and sort stay as they were.
void openExplorer(ActionContext& cx) {
    const ExplorerTab tab = parseTab(cx.form.required("tab"));
    cx.edit([&](WorkspaceState& s) {
        auto& ps = stateOf(s);
        ps.tab = tab;
        ps.shown = 0;
        ps.clipboard.clear();
    });
    cx.rerender(Region::Dialogs);
}

// Inside the dialog: the tab starts as it always does.
void chooseTab(ActionContext& cx) {
    const ExplorerTab tab = parseTab(cx.form.required("tab"));
    cx.edit([&](WorkspaceState& s) {
        auto& ps = stateOf(s);
        ps.tab = tab;
        ps.search.clear();
        ps.sort = defaultSort(tab);
        ps.shown = 0;
        ps.clipboard.clear();
    });
    cx.rerender(Region::Dialogs);
}

void searchExplorer(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& ps = stateOf(s);
        ps.search = cx.form.get("search");
        ps.shown = 0;
        ps.clipboard.clear();
    });
    cx.rerender(Region::Dialogs);
}

void sortExplorer(ActionContext& cx) {
    const std::string key = cx.form.required("key");
    cx.edit([&](WorkspaceState& s) {
        auto& ps = stateOf(s);
        if (!isSortKeyOf(ps.tab, key)) throw workspace::BadRequest("not a sortable column");
        ps.sort = pressHeader(ps.sort, key);
        ps.shown = 0;
        ps.clipboard.clear();
    });
    cx.rerender(Region::Dialogs);
}

void showMoreRows(ActionContext& cx) {
    const auto shown = static_cast<std::size_t>(cx.form.index("shown"));
    cx.edit([&](WorkspaceState& s) {
        auto& ps = stateOf(s);
        // A repeated request for the same marker adds nothing.
        if (shown >= std::max(ps.shown, kExplorerPage)) ps.shown = shown + kExplorerPage;
        ps.clipboard.clear();
    });
    cx.rerender(Region::Dialogs);
}

void downloadCsv(ActionContext& cx) {
    CsvFile f = cx.edit([](WorkspaceState& s) {
        stateOf(s).clipboard.clear();
        return explorerCsv(s);
    });
    // The save dialog waits for the user: outside the lock.
    auto saved = cx.services().saveText(std::string(kByteOrderMark) + f.text, f.fileName);
    if (!saved) store::logError("CSV download failed:", saved.error());
    cx.noRerender();
}

// The copy button's request: the answer carries the CSV text (without the
// byte-order mark) in a hidden field that the page copies to the clipboard.
void copyCsv(ActionContext& cx) {
    cx.edit([](WorkspaceState& s) {
        auto f = explorerCsv(s);
        stateOf(s).clipboard = f.text.empty() ? std::string(" ") : std::move(f.text);
    });
    cx.rerender(Region::Dialogs);
}

// The page could not copy even through its fallback: the diagnostic log
// gets the browser's reason, on one line and cut short (it comes from the
// page, so it can neither forge log lines nor flood the log).
void logCopyFailure(ActionContext& cx) {
    std::string reason = cx.form.get("error").substr(0, 300);
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    store::logError("CSV copy failed:", reason);
    cx.noRerender();
}

void renderExplorer(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    renderExplorerDialog(h, explorerModel(s), t);
    const auto& clip = stateOf(s).clipboard;
    if (!clip.empty()) h.leaf("textarea", {{"id", "explorer-csv-text"}, {"hidden", ""}, {"readonly", ""}}, clip);
}

void closeExplorer(WorkspaceState& s) {
    auto& ps = stateOf(s);
    ps.tab = ExplorerTab::Closed;
    ps.clipboard.clear();
    ps.shown = 0;
}

void afterReload(WorkspaceState& s) {
    // Every reload replaces the lists: the typed copy goes with them.
    stateOf(s).snapshot.reset();
    // With no revenue at all the dashboard figure names the currency the
    // session form has selected (the reload's rule only sees the rows).
    auto& data = s.slice<workspace::WorkspaceData>();
    const std::string& formCurrency = s.slice<billing::JournalState>().form.currency;
    if (!formCurrency.empty() && formCurrency != "$" && data.figures.annualRevenue == moneyText("$", std::int64_t{0}))
        data.figures.annualRevenue =
            annualRevenueTextFromRows(data.sessions, data.packages, s.clock.localToday().year, formCurrency);
    // Booked income beside it: only the open bookings are read in full.
    std::vector<billing::Session> bookings;
    for (const auto& row : data.sessions) {
        const std::string status = row.text("appt_status");
        if (status == "scheduled" || status == "confirmed") bookings.push_back(billing::sessionFromRow(row));
    }
    data.figures.bookedAhead = bookedAheadText(bookings, s.clock.localToday());
}

}  // namespace

void registerPractice(workspace::Shell& shell) {
    shell.screen.addStylesheet("/practice.css");
    shell.screen.addScript("/practice.js");
    shell.workspace.setAnnualRevenueRule(annualRevenueRule());
    shell.workspace.onReload(afterReload);

    shell.screen.addDialog({"revenue", [](const WorkspaceState& s) { return stateOf(s).revenueOpen; },
                            [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                                renderRevenueDialog(h, revenueModel(s), t);
                            },
                            [](WorkspaceState& s) {
                                stateOf(s).revenueOpen = false;
                                stateOf(s).coaching.clear();
                            }});
    shell.screen.addDialog({"explorer", [](const WorkspaceState& s) { return stateOf(s).tab != ExplorerTab::Closed; },
                            renderExplorer, closeExplorer});

    auto& a = shell.actions;
    a.add("revenue", "open", openRevenue);
    a.add("revenue", "coach", coach);
    a.add("explorer", "open", openExplorer);
    a.add("explorer", "tab", chooseTab);
    a.add("explorer", "search", searchExplorer);
    a.add("explorer", "sort", sortExplorer);
    a.add("explorer", "more", showMoreRows);
    a.add("explorer", "download", downloadCsv);
    a.add("explorer", "csv-text", copyCsv);
    a.add("explorer", "copy-failed", logCopyFailure);
    // A name in either table: the explorer closes and the client's card opens
    // the way the client list opens it.
    a.add("explorer", "open-client", [&actions = shell.actions](ActionContext& cx) {
        const auto* open = actions.find("client", "open");
        if (!open) throw workspace::BadRequest("client cards are not available");
        cx.edit([](WorkspaceState& s) {
            closeExplorer(s);
            s.enlargedDialogs.erase("explorer");
        });
        workspace::Form form({{"id", cx.form.required("client")}});
        workspace::ActionContext card(cx.workspace(), cx.services(), cx.events(), form);
        (*open)(card);
        // The whole screen: the card, the list's outlined row, no dialog.
    });
}

}  // namespace sl::practice
