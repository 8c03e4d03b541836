#include "workspace/workspace_data.hpp"

#include "store/diag_log.hpp"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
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
// the client list this reload has just read (sessionsInListOrder), and the
// order is made here. With the join and the sort PostgreSQL builds 20,000
// wide rows and sorts them on disk once they pass work_mem; the two columns
// (client_name last, as above) keep every row the same as the joined one.
constexpr std::string_view kAllSessionsUnordered =
    "SELECT *, NULL::text AS client_name FROM sessions WHERE client_id IS NOT NULL";
constexpr std::string_view kSessionsOfClient =
    "SELECT s.*, c.name as client_name FROM sessions s JOIN clients c ON s.client_id = c.id "
    "WHERE s.client_id = $1 ORDER BY s.session_date DESC, s.created_at DESC NULLS LAST, s.id DESC";

// The place of a session row in kSessionsNewestFirst order, as a key that compares
// the same way: date, then entry time (none counts as oldest), then id
// (UUIDs compare as their lower-case hex text).
struct SessionOrderKey {
    store::CalendarDate date;
    std::optional<store::LocalDateTime> entered;
    std::string id;
    auto operator<=>(const SessionOrderKey&) const = default;
};
SessionOrderKey orderKeyOf(const store::Row& r) {
    return {r.optDate("session_date").value_or(store::CalendarDate{0, 1, 1}), r.optDateTime("created_at"),
            r.text("id")};
}

// The list without `clientId`'s old rows, with `fresh` (that client's rows,
// in kSessionsNewestFirst order) merged in, so the result is in that order too.
store::Rows spliceClientSessions(store::Rows& list, std::string_view clientId, store::Rows fresh) {
    store::Rows out;
    out.reserve(list.size() + fresh.size());
    std::size_t next = 0;
    for (auto& row : list) {
        if (row.text("client_id") == clientId) continue;
        const auto key = orderKeyOf(row);
        while (next < fresh.size() && orderKeyOf(fresh[next]) > key) out.push_back(std::move(fresh[next++]));
        out.push_back(std::move(row));
    }
    while (next < fresh.size()) out.push_back(std::move(fresh[next++]));
    return out;
}

// `rows` (kAllSessionsUnordered) with each client's name filled in and in
// kSessionsNewestFirst order: the list kAllSessions reads. nullopt when a
// session's client is not in `clients` (created between the two reads): the
// caller then reads the joined list instead.
std::optional<store::Rows> sessionsInListOrder(store::Rows rows, const store::Rows& clients) {
    if (rows.empty()) return rows;
    std::unordered_map<std::string_view, const store::Value*> nameOf;
    nameOf.reserve(clients.size());
    for (const auto& c : clients) {
        const store::Value& id = c["id"];
        if (id.isText()) nameOf.emplace(id.asText(), &c["name"]);
    }
    // Every row has the statement's columns: find the ones used once.
    const auto& columns = rows.front().columns();
    auto column = [&](std::string_view name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    const std::size_t idAt = column("id"), clientAt = column("client_id"), dateAt = column("session_date"),
                      enteredAt = column("created_at");
    if (std::max({idAt, clientAt, dateAt, enteredAt}) >= columns.size()) return std::nullopt;

    // kSessionsNewestFirst as a key: the id as a view of the row's own text
    // (the rows stay where they are while the keys are sorted).
    struct Keyed {
        store::CalendarDate date;
        std::optional<store::LocalDateTime> entered;
        std::string_view id;
        std::size_t index;
    };
    std::vector<Keyed> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = rows[i].values();
        auto it = v[clientAt].isText() ? nameOf.find(v[clientAt].asText()) : nameOf.end();
        if (it == nameOf.end() || !v[idAt].isText() || !v[dateAt].isDate()) return std::nullopt;
        rows[i].set("client_name", *it->second);
        order.push_back({v[dateAt].asDate(),
                         v[enteredAt].isDateTime() ? std::optional(v[enteredAt].asDateTime()) : std::nullopt,
                         v[idAt].asText(), i});
    }
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.date, a.entered, a.id) > std::tie(b.date, b.entered, b.id);
    });
    store::Rows out;
    out.reserve(rows.size());
    for (const Keyed& k : order) out.push_back(std::move(rows[k.index]));
    return out;
}

}  // namespace

void reloadWorkspace(store::Database& db, WorkspaceState& s, const AnnualRevenueRule& revenue, const ReloadScope& scope) {
    if (s.db != DbPhase::Ready) return;
    auto& data = s.slice<WorkspaceData>();
    auto fail = [](const store::DbError& e) { store::logError(kLoadError, e.message); };

    auto clients = db.query("SELECT * FROM clients ORDER BY name ASC");
    if (!clients) return fail(clients.error());
    data.clients = std::move(*clients);
    data.figures.totalClients = static_cast<std::int64_t>(data.clients.size());

    if (scope.sessionsUntouched && data.sessionsComplete) {
        // The session list stands as read.
    } else if (!scope.onlyClient.empty() && data.sessionsComplete) {
        auto mine = db.query(kSessionsOfClient, {scope.onlyClient});
        if (!mine) {
            data.sessionsComplete = false;
            return fail(mine.error());
        }
        data.sessions = spliceClientSessions(data.sessions, scope.onlyClient, std::move(*mine));
    } else {
        auto sessions = db.query(kAllSessionsUnordered);
        std::optional<store::Rows> list;
        if (sessions) list = sessionsInListOrder(std::move(*sessions), data.clients);
        if (sessions && !list) sessions = db.query(kAllSessions);
        if (!sessions) {
            data.sessionsComplete = false;
            return fail(sessions.error());
        }
        data.sessions = list ? std::move(*list) : std::move(*sessions);
        data.sessionsComplete = true;
    }

    auto packages = db.query("SELECT * FROM packages");
    if (!packages) return fail(packages.error());
    data.packages = std::move(*packages);

    auto total = db.query("SELECT COUNT(*) as count FROM sessions");
    if (!total) return fail(total.error());
    const std::int64_t totalSessions = countOf(*total, "count");

    const std::string annual = revenue ? revenue(data.sessions, data.packages) : std::string("$0");

    auto outreach = db.query(
        "SELECT COUNT(*) FILTER (WHERE status IN ('contacted','booked') OR contacted_at IS NOT NULL) AS contacted, "
        "COUNT(*) FILTER (WHERE status = 'booked') AS booked FROM transit_alerts");
    if (!outreach) return fail(outreach.error());

    data.figures.totalSessions = totalSessions;
    data.figures.annualRevenue = annual;
    data.figures.contacted = countOf(*outreach, "contacted");
    data.figures.booked = countOf(*outreach, "booked");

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
