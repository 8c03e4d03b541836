#pragma once
// The workspace data every view reads: the loaded lists and the practice
// figures, replaced as a whole by reloadWorkspace (nothing is patched in
// place), plus the selected client whose card is open.
//
// Other features read these through the state:
//     const auto& data = s.slice<WorkspaceData>();
//     for (const auto& row : data.sessions) …
#include "store/database.hpp"
#include "workspace/state.hpp"
#include "workspace/workspace.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sl::workspace {

struct Figures {
    std::int64_t totalClients = 0;
    std::int64_t totalSessions = 0;
    std::string annualRevenue = "$0";
    std::int64_t contacted = 0;
    std::int64_t booked = 0;
};

// The order of every session list: newest date first; on one date the
// session entered last first (created_at; rows without one after the rest),
// then by id, so a reload never reorders a day's sessions.
inline constexpr std::string_view kSessionsNewestFirst = "session_date DESC, created_at DESC NULLS LAST, id DESC";

struct WorkspaceData {
    store::Rows clients;   // every client, name ascending
    store::Rows sessions;  // every session of a client, with client_name, in kSessionsNewestFirst order
    store::Rows packages;  // every package
    Figures figures;
    // The session list was read whole by the last reload that read it; a
    // reload for one client's change may then re-read that client's part only.
    bool sessionsComplete = false;
    // Every session's id and version as of the last full reload, sorted by
    // id: the next one reads only the sessions whose version differs. Rows
    // re-read for one client since are newer than their versions here and
    // are simply read once more.
    std::vector<store::RowVersion> sessionVersions;
    // What the last reload did to `sessions`, for hooks that keep a typed
    // copy of the list: nothing, only one client's rows replaced (every
    // other row kept, in its order), or any row may differ.
    struct SessionsChange {
        enum Kind { None, OneClient, Any } kind = Any;
        std::string clientId;  // OneClient: whose rows
    };
    SessionsChange sessionsChange;
};

// The open client card: the selected client (a fresh row after every reload)
// and its sessions, newest first. No selection → the dashboard shows.
struct SelectedClient {
    std::optional<store::Row> client;
    store::Rows sessions;

    std::string id() const { return client ? client->text("id") : std::string(); }
};

// The shell runs this first in every change cycle (Workspace::setDatabase).
// Runs the reload queries in order and publishes what was loaded; a failing
// query is logged as "Error loading data:" and what was loaded so far stays.
// When a card is open its row and sessions are reloaded too (a client that
// no longer exists closes the card). With `scope.onlyClient` set, the
// session list is re-read for that client only and its rows replace the
// client's old ones in list order: the same list a full read gives, at a
// fraction of the cost when the database holds tens of thousands of
// sessions.
void reloadWorkspace(store::Database& db, WorkspaceState& s, const AnnualRevenueRule& revenue = {},
                     const ReloadScope& scope = {});

// Selects a client (its card opens) and loads its sessions. A failed load is
// logged; the card stays open with what was loaded.
void openClientCard(store::Database& db, WorkspaceState& s, const store::Row& client);
// Clears the selection (the dashboard returns).
void returnToDashboard(WorkspaceState& s);

// The loaded row of a client id, or nullptr.
const store::Row* findClient(const WorkspaceState& s, std::string_view id);

}  // namespace sl::workspace
