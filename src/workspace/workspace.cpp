#include "workspace/workspace.hpp"

#include "store/change_listener.hpp"
#include "store/diag_log.hpp"
#include "workspace/workspace_data.hpp"

#include <chrono>
#include <exception>

namespace sl::workspace {

void Workspace::setDatabase(DatabaseAccess access) {
    std::lock_guard lock(m_mutex);
    m_database = std::move(access);
}

store::Database* Workspace::database() const { return m_database ? m_database() : nullptr; }

void Workspace::setAnnualRevenueRule(AnnualRevenueRule rule) {
    std::lock_guard lock(m_mutex);
    m_annualRevenue = std::move(rule);
}

void Workspace::onReload(std::function<void(WorkspaceState&, const ReloadScope&)> hook) {
    std::lock_guard lock(m_mutex);
    m_reloadHooks.push_back(std::move(hook));
}

void Workspace::onReload(std::function<void(WorkspaceState&)> hook) {
    onReload([hook = std::move(hook)](WorkspaceState& s, const ReloadScope&) { hook(s); });
}

void Workspace::setAlertRefresher(std::function<void()> refresher) {
    std::lock_guard lock(m_mutex);
    m_alertRefresher = std::move(refresher);
}

void Workspace::changeCycle(WorkspaceState& state, Change change, const ReloadScope& scope) {
    if (state.db != DbPhase::Ready) return;
    if (store::Database* db = database()) {
        try {
            reloadWorkspace(*db, state, m_annualRevenue, scope);
        } catch (const std::exception& e) {
            store::logError("Error loading data:", e.what());
        }
        state.dbLost = db->lost();
    }
    for (auto& hook : m_reloadHooks) {
        try {
            hook(state, scope);
        } catch (const std::exception& e) {
            // The data loaded so far stays on screen.
            store::logError("Error loading data:", e.what());
        }
    }
    if (change.alerts && m_alertRefresher) {
        markAlertsPending(state);
        m_alertRefresher();
    }
}

void Workspace::setReopen(std::function<void()> reopen) {
    std::lock_guard lock(m_mutex);
    m_reopen = std::move(reopen);
}

void Workspace::retryDatabase(WorkspaceState& state) {
    if (state.db == DbPhase::Failed) {
        if (!m_reopen) return;
        state.db = DbPhase::Loading;
        state.dbError.clear();
        m_reopen();
        return;
    }
    changeCycle(state);
}

void Workspace::markAlertsPending(WorkspaceState& state) {
    if (!state.alertsPending) state.alertsPendingSinceMs = state.clock.nowUtcMs();
    state.alertsPending = true;
}

void Workspace::databaseOpened(bool ok, std::string error) {
    std::lock_guard lock(m_mutex);
    m_state.db = ok ? DbPhase::Ready : DbPhase::Failed;
    m_state.dbError = ok ? std::string() : std::move(error);
    // The store starts the first alert refresh as it opens.
    if (ok) markAlertsPending(m_state);
    if (ok) changeCycle(m_state);
}

void Workspace::onAlertsPublished(std::function<void(WorkspaceState&)> hook) {
    std::lock_guard lock(m_mutex);
    m_alertsHooks.push_back(std::move(hook));
}

void Workspace::alertsPublished(bool morePending) {
    std::lock_guard lock(m_mutex);
    if (m_state.db != DbPhase::Ready) return;
    // The refresh that published the list may have turned contacted alerts
    // into bookings: the booked counter follows at once.
    if (store::Database* db = database())
        if (auto r = readOutreachFigures(*db, m_state.slice<WorkspaceData>().figures); !r)
            store::logError("Error loading data:", r.error().message);
    for (auto& hook : m_alertsHooks) {
        try {
            hook(m_state);
        } catch (const std::exception& e) {
            store::logError("Error loading data:", e.what());
        }
    }
    m_state.alertsPending = morePending;
    advanceLive();
}

void Workspace::applyRemoteChange(const store::DataChange& change) {
    if (change.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.db != DbPhase::Ready) return;
        // The narrowest reload that still ends where a full one would: one
        // client's rows; no session touched; else the full (versioned) read,
        // which re-reads only the sessions whose xmin moved.
        ReloadScope scope;
        if (!change.everything && !change.allClients && !change.sessions) {
            if (change.clients.size() == 1) scope = ReloadScope::ofClient(*change.clients.begin());
            else if (change.clients.empty()) scope = ReloadScope::noSessions();
        }
        changeCycle(m_state, {}, scope);
    }
    advanceLive();
}

void Workspace::advanceLive() {
    {
        std::lock_guard lock(m_liveMutex);
        ++m_liveGeneration;
    }
    m_liveCv.notify_all();
}

std::uint64_t Workspace::liveGeneration() const {
    std::lock_guard lock(m_liveMutex);
    return m_liveGeneration;
}

std::uint64_t Workspace::waitForLiveChange(std::uint64_t since, int timeoutMs) const {
    std::unique_lock lock(m_liveMutex);
    m_liveCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_liveGeneration != since; });
    return m_liveGeneration;
}

}  // namespace sl::workspace
