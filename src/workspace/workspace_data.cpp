#include "workspace/workspace_data.hpp"

#include "store/diag_log.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sl::workspace {

namespace {

constexpr std::string_view kLoadError = "Error loading data:";

std::int64_t countOf(const store::Rows& rows, const char* column) {
    if (rows.empty() || !rows.front().has(column) || rows.front().isNull(column)) return 0;
    const auto& v = rows.front()[column];
    if (v.isInteger()) return v.asInteger();
    if (v.isDouble()) return static_cast<std::int64_t>(v.asNumber());
    // A text count (never from PostgreSQL's COUNT, but read base 10 all the same).
    try {
        return std::stoll(v.asText(), nullptr, 10);
    } catch (const std::exception&) {
        return 0;
    }
}

bool loadCardSessions(store::Database& db, SelectedClient& card) {
    auto rows = db.query("SELECT * FROM sessions WHERE client_id = $1 ORDER BY " + std::string(kSessionsNewestFirst),
                         {card.id()});
    if (!rows) {
        store::logError(kLoadError, rows.error().message);
        return false;
    }
    card.sessions = std::move(*rows);
    return true;
}

constexpr std::string_view kAllSessions =
    "SELECT s.*, c.name as client_name FROM sessions s JOIN clients c ON s.client_id = c.id "
    "ORDER BY s.session_date DESC, s.created_at DESC NULLS LAST, s.id DESC";  // kSessionsNewestFirst
// The full read without the join and without ORDER BY: the names come from
// the client list this reload has just read (inListOrder), and the
// order is made here. With the join and the sort PostgreSQL builds 20,000
// wide rows and sorts them on disk once they pass work_mem; the two columns
// (client_name last, as above) keep every row the same as the joined one.
// Sessions without a client come too: they count in the total and are left
// out of the list.
// Each row's id and version come last, for sessionVersions; they are not
// kept in the rows.
constexpr std::string_view kAllSessionsUnordered = "SELECT *, NULL::text AS client_name, id, xmin FROM sessions";
constexpr std::string_view kClientsByName = "SELECT * FROM clients ORDER BY name ASC";
constexpr std::string_view kSessionsOfClient =
    "SELECT s.*, c.name as client_name FROM sessions s JOIN clients c ON s.client_id = c.id "
    "WHERE s.client_id = $1 ORDER BY s.session_date DESC, s.created_at DESC NULLS LAST, s.id DESC";

constexpr std::string_view kSessionsByIds =
    "SELECT *, NULL::text AS client_name FROM sessions WHERE id = ANY($1::uuid[])";

// The columns of a session row that its place in the list and its client's
// name use.
struct ListColumns {
    std::size_t id, client, date, entered, name;
};
std::optional<ListColumns> listColumnsOf(const store::Rows& rows) {
    if (rows.empty()) return std::nullopt;
    const auto& columns = rows.front().columns();
    auto column = [&](std::string_view name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    ListColumns c{column("id"), column("client_id"), column("session_date"), column("created_at"),
                  column("client_name")};
    if (std::max({c.id, c.client, c.date, c.entered, c.name}) >= columns.size()) return std::nullopt;
    return c;
}

// A row's place in kSessionsNewestFirst order: the date and the entry time
// (none counts as oldest) as numbers that compare as they do, then the id
// (UUIDs compare as their lower-case hex text) as a view of the row's own text.
struct ListKey {
    std::int64_t day;
    std::int64_t entered;
    std::string_view id;
};
bool comesFirst(const ListKey& a, const ListKey& b) {
    if (a.day != b.day) return a.day > b.day;
    if (a.entered != b.entered) return a.entered > b.entered;
    return a.id > b.id;
}
// nullopt for a row without an id or a date, which no list holds.
std::optional<ListKey> keyOf(const store::Row& row, const ListColumns& c) {
    const auto& v = row.values();
    if (!v[c.id].isText() || !v[c.date].isDate()) return std::nullopt;
    std::int64_t entered = std::numeric_limits<std::int64_t>::min();
    if (v[c.entered].isDateTime()) {
        const auto& t = v[c.entered].asDateTime();
        entered = (((t.date.daysSinceEpoch() * 24 + t.hour) * 60 + t.minute) * 61 + t.second) * 1'000'000 +
                  t.microsecond;
    }
    return ListKey{v[c.date].asDate().daysSinceEpoch(), entered, v[c.id].asText()};
}

using NameOf = std::unordered_map<std::string_view, const store::Value*>;
NameOf namesOf(const store::Rows& clients) {
    NameOf nameOf;
    nameOf.reserve(clients.size());
    for (const auto& c : clients) {
        const store::Value& id = c["id"];
        if (id.isText()) nameOf.emplace(id.asText(), &c["name"]);
    }
    return nameOf;
}

// `rows` with each client's name filled in, in kSessionsNewestFirst order,
// rows without a client left out: the rows kAllSessions would read. nullopt
// when a row's client is not in `nameOf` (created between the two reads) or
// a row cannot be placed: the caller then reads the joined list instead.
std::optional<store::Rows> inListOrder(store::Rows rows, const NameOf& nameOf) {
    const auto c = listColumnsOf(rows);
    if (!c) return rows.empty() ? std::optional(std::move(rows)) : std::nullopt;
    // The keys are sorted; the rows stay where they are until the end.
    std::vector<std::pair<ListKey, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& client = rows[i].values()[c->client];
        if (client.isNull()) continue;
        auto it = client.isText() ? nameOf.find(client.asText()) : nameOf.end();
        auto key = keyOf(rows[i], *c);
        if (it == nameOf.end() || !key) return std::nullopt;
        rows[i].setAt(c->name, *it->second);
        order.emplace_back(*key, i);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return comesFirst(a.first, b.first); });
    store::Rows out;
    out.reserve(order.size());
    for (const auto& [key, i] : order) out.push_back(std::move(rows[i]));
    return out;
}

// `list` without the rows `drop` says, with `fresh` (in kSessionsNewestFirst
// order) merged in, so the result is in that order too. `change` records the
// places taken out and put in.
template <class Drop>
store::Rows mergeInto(store::Rows& list, const Drop& drop, store::Rows fresh, WorkspaceData::SessionsChange& change) {
    const auto c = listColumnsOf(list.empty() ? fresh : list);
    change = {WorkspaceData::SessionsChange::Spliced, {}, {}};
    store::Rows out;
    out.reserve(list.size() + fresh.size());
    std::size_t next = 0;
    auto putFresh = [&] {
        change.inserted.push_back(out.size());
        out.push_back(std::move(fresh[next++]));
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& row = list[i];
        if (drop(row)) {
            change.removed.push_back(i);
            continue;
        }
        if (next < fresh.size()) {
            const auto key = keyOf(row, *c);
            while (key && next < fresh.size()) {
                const auto freshKey = keyOf(fresh[next], *c);
                if (freshKey && !comesFirst(*freshKey, *key)) break;
                putFresh();
            }
        }
        out.push_back(std::move(row));
    }
    while (next < fresh.size()) putFresh();
    return out;
}

// The list without `clientId`'s old rows, with `fresh` (that client's rows,
// in kSessionsNewestFirst order) merged in.
store::Rows spliceClientSessions(store::Rows& list, std::string_view clientId, store::Rows fresh,
                                 WorkspaceData::SessionsChange& change) {
    // Compared in place: a copy of every row's client id would cost more
    // than the whole merge.
    const auto c = listColumnsOf(list);
    const std::vector<std::string>* layout = c ? &list.front().columns() : nullptr;
    return mergeInto(
        list,
        [&](const store::Row& row) {
            const store::Value* v = &row.columns() == layout ? &row.values()[c->client] : nullptr;
            return v && v->isText() ? v->asText() == clientId : row.text("client_id") == clientId;
        },
        std::move(fresh), change);
}

// What a sync reads again: the sessions new or changed since `known` (both
// sorted by id), and the ids of those that are gone or changed, whose rows the
// list drops.
struct SessionChanges {
    std::vector<std::array<unsigned char, 16>> reread;
    std::unordered_set<std::string> dropped;
};
SessionChanges changesSince(const std::vector<store::RowVersion>& known, const std::vector<store::RowVersion>& now) {
    SessionChanges out;
    std::size_t k = 0;
    for (const auto& v : now) {
        while (k < known.size() && known[k].id < v.id) out.dropped.insert(store::uuidText(known[k++].id));
        const bool same = k < known.size() && known[k].id == v.id;
        if (!same || known[k].version != v.version) {
            out.reread.push_back(v.id);
            out.dropped.insert(store::uuidText(v.id));
        }
        if (same) ++k;
    }
    while (k < known.size()) out.dropped.insert(store::uuidText(known[k++].id));
    return out;
}

std::string uuidArray(const std::vector<std::array<unsigned char, 16>>& ids) {
    std::string out = "{";
    for (const auto& id : ids) {
        if (out.size() > 1) out += ',';
        out += store::uuidText(id);
    }
    return out + "}";
}

// The clients whose name differs between two client lists (by id).
std::unordered_set<std::string_view> renamedClients(const store::Rows& before, const NameOf& now) {
    std::unordered_set<std::string_view> out;
    for (const auto& c : before) {
        const store::Value& id = c["id"];
        if (!id.isText()) continue;
        auto it = now.find(id.asText());
        if (it != now.end() && !(*it->second == c["name"])) out.insert(it->first);
    }
    return out;
}

}  // namespace

void reloadWorkspace(store::Database& db, WorkspaceState& s, const AnnualRevenueRule& revenue, const ReloadScope& scope) {
    if (s.db != DbPhase::Ready) return;
    auto& data = s.slice<WorkspaceData>();
    auto fail = [](const store::DbError& e) { store::logError(kLoadError, e.message); };

    const bool keepSessions = scope.sessionsUntouched && data.sessionsComplete;
    const bool oneClient = !keepSessions && !scope.onlyClient.empty() && data.sessionsComplete;
    // Until the list is in place, any row may have changed.
    data.sessionsChange = {};
    std::optional<std::int64_t> totalSessions;
    data.clientsChanged = true;
    if ((keepSessions || oneClient) && scope.clientsUntouched && !data.clients.empty()) {
        data.clientsChanged = false;
    } else if (keepSessions || oneClient) {
        // In binary copy format, as the full reload reads them: at 20,000
        // clients the text read and its parsing were most of a save.
        store::Rows clients;
        auto read = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
            auto c = tx.readAll(kClientsByName);
            if (!c) return std::unexpected(c.error());
            clients = std::move(*c);
            return {};
        });
        if (!read) return fail(read.error());
        data.clients = std::move(clients);
    } else {
        // One snapshot for the clients, the sessions' versions and what is
        // read of the sessions. With the list read whole before, only the
        // sessions new or changed since are read (by their versions); else,
        // or when too many changed, all of them, in binary copy format: at
        // 20,000 sessions decoding and freeing rows is most of a reload.
        store::Rows clients, fresh;
        std::vector<store::RowVersion> versions;
        std::optional<SessionChanges> changes;
        auto read = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
            changes.reset();
            if (auto r = tx.query("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"); !r)
                return std::unexpected(r.error());
            auto c = tx.readAll(kClientsByName);
            if (!c) return std::unexpected(c.error());
            clients = std::move(*c);
            if (data.sessionsComplete) {
                auto v = tx.rowVersions("sessions");
                if (!v) return std::unexpected(v.error());
                versions = std::move(*v);
                auto found = changesSince(data.sessionVersions, versions);
                if (found.reread.size() <= std::max<std::size_t>(500, versions.size() / 8)) changes = std::move(found);
            }
            auto r = !changes                    ? tx.readAll(kAllSessionsUnordered, versions)
                     : changes->reread.empty() ? store::QueryResult{}
                                               : tx.query(kSessionsByIds, {uuidArray(changes->reread)});
            if (!r) return std::unexpected(r.error());
            fresh = std::move(*r);
            return {};
        });
        if (!read) {
            data.sessionsComplete = false;
            return fail(read.error());
        }
        const store::Rows before = std::exchange(data.clients, std::move(clients));
        const NameOf nameOf = namesOf(data.clients);
        totalSessions = static_cast<std::int64_t>(versions.size());
        std::optional<store::Rows> list;
        WorkspaceData::SessionsChange change;  // Any until known
        if (!changes) {
            list = inListOrder(std::move(fresh), nameOf);
        } else if (auto placed = inListOrder(std::move(fresh), nameOf)) {
            // The rows kept carry their client's new name; a client that is
            // gone took its sessions with it (they are among the dropped).
            const auto c = listColumnsOf(data.sessions);
            const auto renamed = renamedClients(before, nameOf);
            if (c && !renamed.empty())
                for (auto& row : data.sessions) {
                    const auto& client = row.values()[c->client];
                    if (client.isText() && renamed.count(client.asText()))
                        row.setAt(c->name, *nameOf.at(client.asText()));
                }
            if (changes->dropped.empty() && placed->empty()) {
                list = std::move(data.sessions);
                change = {WorkspaceData::SessionsChange::None, {}, {}};
            } else {
                list = mergeInto(
                    data.sessions,
                    [&](const store::Row& row) {
                        const store::Value& id = row["id"];
                        return id.isText() && changes->dropped.count(id.asText()) > 0;
                    },
                    std::move(*placed), change);
            }
        }
        if (!list) {
            change = {};
            // A session whose client is not in the list just read: read the
            // joined list, which holds only sessions with their client.
            auto joined = db.query(kAllSessions);
            if (!joined) {
                data.sessionsComplete = false;
                return fail(joined.error());
            }
            list = std::move(*joined);
        }
        data.sessions = std::move(*list);
        data.sessionVersions = std::move(versions);
        data.sessionCount = *totalSessions;
        data.sessionsComplete = true;
        data.sessionsChange = std::move(change);
    }
    data.figures.totalClients = static_cast<std::int64_t>(data.clients.size());

    if (oneClient) {
        auto mine = db.query(kSessionsOfClient, {scope.onlyClient});
        if (!mine) {
            data.sessionsComplete = false;
            return fail(mine.error());
        }
        WorkspaceData::SessionsChange change;
        data.sessions = spliceClientSessions(data.sessions, scope.onlyClient, std::move(*mine), change);
        data.sessionCount += static_cast<std::int64_t>(change.inserted.size()) -
                             static_cast<std::int64_t>(change.removed.size());
        data.sessionsChange = std::move(change);
        totalSessions = data.sessionCount;
    } else if (keepSessions) {
        data.sessionsChange = {WorkspaceData::SessionsChange::None, {}, {}};
        totalSessions = data.sessionCount;
    }

    auto packages = db.query("SELECT * FROM packages");
    if (!packages) return fail(packages.error());
    data.packages = std::move(*packages);

    if (!totalSessions) {
        auto total = db.query("SELECT COUNT(*) as count FROM sessions");
        if (!total) return fail(total.error());
        totalSessions = countOf(*total, "count");
    }

    const std::string annual = revenue ? revenue(data.sessions, data.packages) : std::string("$0");

    Figures figures = data.figures;
    if (auto outreach = readOutreachFigures(db, figures); !outreach) return fail(outreach.error());

    data.figures.totalSessions = *totalSessions;
    data.figures.annualRevenue = annual;
    data.figures.contacted = figures.contacted;
    data.figures.booked = figures.booked;

    auto& card = s.slice<SelectedClient>();
    if (card.client) {
        const std::string id = card.id();
        const store::Row* fresh = findClient(s, id);
        if (!fresh) {
            returnToDashboard(s);
            return;
        }
        card.client = *fresh;
        loadCardSessions(db, card);
    }
}

std::expected<void, store::DbError> readOutreachFigures(store::Database& db, Figures& figures) {
    auto outreach = db.query(
        "SELECT COUNT(*) FILTER (WHERE status IN ('contacted','booked') OR contacted_at IS NOT NULL) AS contacted, "
        "COUNT(*) FILTER (WHERE status = 'booked') AS booked FROM transit_alerts");
    if (!outreach) return std::unexpected(outreach.error());
    figures.contacted = countOf(*outreach, "contacted");
    figures.booked = countOf(*outreach, "booked");
    return {};
}

void openClientCard(store::Database& db, WorkspaceState& s, const store::Row& client) {
    auto& card = s.slice<SelectedClient>();
    card.client = client;
    card.sessions.clear();
    loadCardSessions(db, card);
}

void returnToDashboard(WorkspaceState& s) {
    auto& card = s.slice<SelectedClient>();
    card.client.reset();
    card.sessions.clear();
}

const store::Row* findClient(const WorkspaceState& s, std::string_view id) {
    // Compared in place: a copy of every id would cost more than the search.
    for (const auto& c : s.slice<WorkspaceData>().clients) {
        const store::Value& v = c["id"];
        if (v.isText() ? v.asText() == id : c.text("id") == id) return &c;
    }
    return nullptr;
}

}  // namespace sl::workspace
