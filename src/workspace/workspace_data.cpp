#include "workspace/workspace_data.hpp"

#include "store/diag_log.hpp"

#include <algorithm>
#include <limits>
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
// Sessions without a client come too: they count in the total and are left
// out of the list.
constexpr std::string_view kAllSessionsUnordered = "SELECT *, NULL::text AS client_name FROM sessions";
constexpr std::string_view kClientsByName = "SELECT * FROM clients ORDER BY name ASC";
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
                      enteredAt = column("created_at"), nameAt = column("client_name");
    if (std::max({idAt, clientAt, dateAt, enteredAt, nameAt}) >= columns.size()) return std::nullopt;

    // kSessionsNewestFirst as a key of two numbers that compare as the date
    // and the entry time do (none counts as oldest), then the id as a view of
    // the row's own text (the rows stay where they are while the keys are
    // sorted).
    struct Keyed {
        std::int64_t day;
        std::int64_t entered;
        std::string_view id;
        std::size_t index;
    };
    auto instant = [](const store::LocalDateTime& t) {
        return (((t.date.daysSinceEpoch() * 24 + t.hour) * 60 + t.minute) * 61 + t.second) * 1'000'000 +
               t.microsecond;
    };
    std::vector<Keyed> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = rows[i].values();
        if (v[clientAt].isNull()) continue;
        auto it = v[clientAt].isText() ? nameOf.find(v[clientAt].asText()) : nameOf.end();
        if (it == nameOf.end() || !v[idAt].isText() || !v[dateAt].isDate()) return std::nullopt;
        rows[i].setAt(nameAt, *it->second);
        order.push_back({v[dateAt].asDate().daysSinceEpoch(),
                         v[enteredAt].isDateTime() ? instant(v[enteredAt].asDateTime())
                                                   : std::numeric_limits<std::int64_t>::min(),
                         v[idAt].asText(), i});
    }
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        if (a.day != b.day) return a.day > b.day;
        if (a.entered != b.entered) return a.entered > b.entered;
        return a.id > b.id;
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

    const bool keepSessions = scope.sessionsUntouched && data.sessionsComplete;
    const bool oneClient = !keepSessions && !scope.onlyClient.empty() && data.sessionsComplete;
    std::optional<std::int64_t> totalSessions;
    if (keepSessions || oneClient) {
        auto clients = db.query(kClientsByName);
        if (!clients) return fail(clients.error());
        data.clients = std::move(*clients);
    } else {
        // Both whole tables, in one transaction, in binary copy format: at
        // 20,000 sessions the fields' text is most of a reload.
        store::Rows clients, sessions;
        auto read = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
            auto c = tx.readAll(kClientsByName);
            if (!c) return std::unexpected(c.error());
            auto r = tx.readAll(kAllSessionsUnordered);
            if (!r) return std::unexpected(r.error());
            clients = std::move(*c);
            sessions = std::move(*r);
            return {};
        });
        if (!read) {
            data.sessionsComplete = false;
            return fail(read.error());
        }
        data.clients = std::move(clients);
        totalSessions = static_cast<std::int64_t>(sessions.size());
        auto list = sessionsInListOrder(std::move(sessions), data.clients);
        if (!list) {
            auto joined = db.query(kAllSessions);
            if (!joined) {
                data.sessionsComplete = false;
                return fail(joined.error());
            }
            list = std::move(*joined);
        }
        data.sessions = std::move(*list);
        data.sessionsComplete = true;
    }
    data.figures.totalClients = static_cast<std::int64_t>(data.clients.size());

    if (oneClient) {
        auto mine = db.query(kSessionsOfClient, {scope.onlyClient});
        if (!mine) {
            data.sessionsComplete = false;
            return fail(mine.error());
        }
        data.sessions = spliceClientSessions(data.sessions, scope.onlyClient, std::move(*mine));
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

    auto outreach = db.query(
        "SELECT COUNT(*) FILTER (WHERE status IN ('contacted','booked') OR contacted_at IS NOT NULL) AS contacted, "
        "COUNT(*) FILTER (WHERE status = 'booked') AS booked FROM transit_alerts");
    if (!outreach) return fail(outreach.error());

    data.figures.totalSessions = *totalSessions;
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
