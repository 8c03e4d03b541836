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
#include <utility>
#include <vector>

namespace sl::workspace {

struct Figures {
    std::int64_t totalClients = 0;
    std::int64_t totalSessions = 0;
    std::string annualRevenue = "$0";
    // Fees of the bookings still ahead (today on), per currency ("$240 + €90"),
    // shown apart from the revenue and never added to it; "" when none.
    std::string bookedAhead;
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
    // Every session in the database as of the list (those without a client
    // too), kept with the list: a narrowed reload adds what it put in and
    // takes off what it took out instead of counting the table.
    std::int64_t sessionCount = 0;
    // What the last reload did to `sessions`, for hooks that keep a copy of
    // the list in another form: nothing; rows taken out and rows put in, every
    // other row kept in its order with its fields (client_name aside); or
    // anything (the list was read whole).
    struct SessionsChange {
        enum Kind { None, Spliced, Any } kind = Any;
        std::vector<std::size_t> removed;   // Spliced: places in the list before, ascending
        std::vector<std::size_t> inserted;  // Spliced: places in the list now, ascending
    };
    SessionsChange sessionsChange;
    // False when the last reload kept the client list as it was (the write
    // changed no client row): hooks that copy the clients may keep theirs.
    bool clientsChanged = true;
};

// Brings a copy of the session list kept in another form (one record per row,
// in list order) up to date after a reload: moves the kept records to their
// new places and makes the inserted ones with `make(row)`, in place. False
// when the change was Any or the copy does not fit it: the caller then makes
// the copy again from every row.
template <class T, class Make>
bool followSessions(std::vector<T>& copy, const store::Rows& rows, const WorkspaceData::SessionsChange& change,
                    Make&& make) {
    using Change = WorkspaceData::SessionsChange;
    if (change.kind == Change::None) return copy.size() == rows.size();
    if (change.kind != Change::Spliced) return false;
    const auto& out = change.removed;
    const auto& in = change.inserted;
    if (copy.size() + in.size() != rows.size() + out.size()) return false;
    if ((!out.empty() && out.back() >= copy.size()) || (!in.empty() && in.back() >= rows.size())) return false;
    // Out: the kept records close up, from the first removed place on.
    if (!out.empty()) {
        std::size_t w = out.front(), r = 0;
        for (std::size_t i = out.front(); i < copy.size(); ++i) {
            if (r < out.size() && out[r] == i) {
                ++r;
                continue;
            }
            copy[w++] = std::move(copy[i]);
        }
        copy.resize(w);
    }
    // In: from the back, each kept record moves up past the inserted places
    // after it; below the first inserted place nothing moves.
    if (!in.empty()) {
        std::size_t kept = copy.size();
        copy.resize(rows.size());
        std::size_t j = in.size();
        for (std::size_t i = rows.size(); j > 0 && i-- > 0;) {
            if (in[j - 1] == i) {
                copy[i] = make(rows[i]);
                --j;
            } else {
                copy[i] = std::move(copy[--kept]);
            }
        }
    }
    return true;
}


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

// Reads the outreach counters (contacted, booked) into `figures`. The reload
// reads them, and so does every publication of a new alert list: the refresh
// that publishes it is what turns contacted alerts into bookings.
std::expected<void, store::DbError> readOutreachFigures(store::Database& db, Figures& figures);

// Selects a client (its card opens) and loads its sessions. A failed load is
// logged; the card stays open with what was loaded.
void openClientCard(store::Database& db, WorkspaceState& s, const store::Row& client);
// Clears the selection (the dashboard returns).
void returnToDashboard(WorkspaceState& s);

// The loaded row of a client id, or nullptr.
const store::Row* findClient(const WorkspaceState& s, std::string_view id);

}  // namespace sl::workspace
