#pragma once
// The Workspace: the one interface state of the process behind one mutex, and
// the change cycle every action that writes data ends with.
//
// ─── How a feature plugs in (client list, card, chart viewer, sessions …) ───
//
// 1. State. Declare a plain struct in your folder and reach it through the
//    state inside the lock:
//        struct ChartViewerState { bool open = false; std::string clientId; };
//        auto& v = state.slice<ChartViewerState>();
//    Slices are created empty on first use; nothing in the core changes.
//
// 2. Views. Write `void renderX(ui::Html&, const XModel&, const ui::Texts&)`
//    (escaping writer; no SQL in views) and hook it into the screen:
//        screen.addSlot(Slot::SidebarList, 100, [](ui::Html& h, const WorkspaceState& s,
//                                                   const ui::Texts& t) { … });
//        screen.addMainView(100, fn)   // returns true when it drew the main area
//                                      // (the client card while one is selected)
//        screen.addDialog({"chart-viewer", isOpen, render, close});
//    Slots: see screen.hpp. Dialogs use ui::renderDialog for the frame.
//
// 3. Actions. Register POST /act/<area>/<action> handlers as named functions
//    in a short route table (a wiring object instead of file-level globals):
//        void openChart(const ViewerFeature& f, ActionContext& cx) {
//            auto id = cx.form.required("client");   // also index/integer/number
//            cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>() = {true, id}; });
//        }
//        actions.add("chart", "open", feature, openChart);
//    In the markup: hx-post="/act/chart/open" hx-vals='{"client":"…"}'. The
//    answer re-renders the screen (morph swap keeps focus, scroll and typed
//    text); narrow it with cx.rerender(Region::…) when an action touches one
//    region only. Alerts: cx.alert(text). Confirmation of destructive actions:
//    put hx-confirm="…text…" on the button; the page's confirm (a native
//    dialog in the desktop window) must say yes before the POST is sent.
//    Saves and links: cx.services().savePdf / saveText / openExternal.
//    Slow work (network, PDF) runs outside cx.edit so the lock is free.
//
// 4. Data. The database is cx.database(). After writing it call
//    cx.changeCycle(s, {.alerts = true/false}) inside cx.edit (add a narrower
//    ReloadScope when the write certainly touched less, see below): the shell
//    reloads the shared lists (WorkspaceData), then runs every reload hook
//    (workspace.onReload) and, when asked, schedules refreshAlerts. "Now" and
//    "today" come from s.clock.
//
// 5. Texts. Add the keys you use to data/i18n/en.json; look them up with
//    texts.get("key") / texts.fill("key", {{"n", "3"}}).
//
// 6. Wiring. A feature exposes one `void registerX(Shell&)` (shell.hpp) and
//    src/app/main.cpp calls it once at start.
//
// The whole recipe with the folder layout and link graph: docs/architecture.md.
// ────────────────────────────────────────────────────────────────────────────
#include "workspace/state.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sl::store {
class Database;
struct DataChange;
class Row;
using Rows = std::vector<Row>;
}  // namespace sl::store

namespace sl::workspace {

// The open database, or nullptr while it is loading or failed to open.
using DatabaseAccess = std::function<store::Database*()>;

// The annual revenue text from the session and package lists; the revenue
// feature installs its rule, until then the figure reads "$0".
using AnnualRevenueRule = std::function<std::string(const store::Rows& sessions, const store::Rows& packages)>;

struct Change {
    bool alerts = false;  // also refresh the transit alerts (client added, deleted …)
};

// What a write touched, for the reload hooks: by default anything, and the
// reload reads every list whole. Narrower scopes keep a change fast with tens
// of thousands of sessions; the lists end up as a full reload would leave
// them. Use one only when the write certainly reached no further:
//   ReloadScope::ofClient(id)  nothing but this client's own rows (its client
//                              row, its sessions, its packages) changed: the
//                              small lists are read whole, the session list
//                              for this client only
//   ReloadScope::noSessions()  no session row and no client name changed
//                              (a new client, a status change)
struct ReloadScope {
    std::string onlyClient;
    bool sessionsUntouched = false;
    bool clientsUntouched = false;  // the write changed no client row

    static ReloadScope ofClient(std::string id) {
        ReloadScope s;
        s.onlyClient = std::move(id);
        return s;
    }
    // One client's sessions or packages changed, no client row: the client
    // list stays as loaded.
    static ReloadScope sessionsOfClient(std::string id) {
        ReloadScope s = ofClient(std::move(id));
        s.clientsUntouched = !s.onlyClient.empty();
        return s;
    }
    static ReloadScope noSessions() {
        ReloadScope s;
        s.sessionsUntouched = true;
        return s;
    }
};

class Workspace {
public:
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Runs f(state) under the lock and returns what it returns.
    template <class F>
    decltype(auto) edit(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_state);
    }
    template <class F>
    decltype(auto) read(F&& f) const {
        std::lock_guard lock(m_mutex);
        return f(static_cast<const WorkspaceState&>(m_state));
    }

    // The database every feature reads and writes, set once by main. While it
    // is set, every change cycle first reloads the shared lists
    // (WorkspaceData, workspace_data.hpp), then runs the reload hooks.
    void setDatabase(DatabaseAccess access);
    store::Database* database() const;
    // The rule behind the dashboard's annual revenue figure.
    void setAnnualRevenueRule(AnnualRevenueRule rule);

    // Reload hooks run in registration order by every change cycle, after the
    // shared lists, with the lock held. They are skipped while the database is
    // still loading or failed to open.
    void onReload(std::function<void(WorkspaceState&, const ReloadScope&)> hook);
    void onReload(std::function<void(WorkspaceState&)> hook);
    // Schedules a transit-alert refresh (the store runs it on its worker).
    void setAlertRefresher(std::function<void()> refresher);

    // The change cycle; call with the lock held (from inside edit()).
    void changeCycle(WorkspaceState& state, Change change = {}, const ReloadScope& scope = {});

    // What "Try again" runs after a failed opening (main opens the database
    // once more in the background; the page shows loading meanwhile).
    void setReopen(std::function<void()> reopen);
    // "Try again": opens the database again after a failed opening, or, with
    // the server lost, reloads (the statements reconnect) and records
    // whether it answers now. Call with the lock held.
    void retryDatabase(WorkspaceState& state);

    // The database finished opening (or failed): record it and, when ready,
    // run the first reload. Called by main's opener thread.
    void databaseOpened(bool ok, std::string error);

    // Hooks run with the lock held each time the store publishes a new
    // transit-alert list, in registration order (features recompute what
    // they derive from the list, e.g. the packages' next ideal windows).
    void onAlertsPublished(std::function<void(WorkspaceState&)> hook);
    // The store published a new alert list; `morePending`: another refresh
    // is already scheduled. Called on the store's alert worker (main wires
    // Database::setAlertsListener to it).
    void alertsPublished(bool morePending = false);

    // ---- live lists (several programs on one database) --------------------

    // Another program wrote `change` (store::ChangeListener): runs the change
    // cycle narrowed to what it touched, with the lock held, and advances the
    // live generation so the pages redraw. Called on the listener's thread.
    void applyRemoteChange(const store::DataChange& change);
    // Increases by one each time something another program wrote, or a newly
    // published alert list, is on the screen.
    std::uint64_t liveGeneration() const;
    // Waits until liveGeneration() differs from `since`, at most `timeoutMs`;
    // returns the generation then.
    std::uint64_t waitForLiveChange(std::uint64_t since, int timeoutMs) const;

private:
    void advanceLive();
    mutable std::mutex m_liveMutex;
    mutable std::condition_variable m_liveCv;
    std::uint64_t m_liveGeneration = 0;

    mutable std::recursive_mutex m_mutex;
    WorkspaceState m_state;
    DatabaseAccess m_database;
    AnnualRevenueRule m_annualRevenue;
    std::vector<std::function<void(WorkspaceState&, const ReloadScope&)>> m_reloadHooks;
    std::function<void()> m_alertRefresher;
    std::function<void()> m_reopen;
    std::vector<std::function<void(WorkspaceState&)>> m_alertsHooks;

    void markAlertsPending(WorkspaceState& state);
};

}  // namespace sl::workspace
