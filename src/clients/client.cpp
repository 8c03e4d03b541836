#include "clients/client.hpp"

#include "clients/client_records.hpp"
#include "workspace/workspace_data.hpp"

#include <optional>
#include <unordered_map>
#include <utility>

namespace sl::workspace {

namespace {

// Where each column of `clients` sits in a row (-1: absent), found once for
// a whole list: rows of one query share their column list.
struct ClientColumns {
    int id = -1, name = -1, birthDate = -1, birthTime = -1, birthPlace = -1, email = -1, phone = -1, referral = -1,
        status = -1, country = -1, timezone = -1, latitude = -1, longitude = -1, tags = -1;

    explicit ClientColumns(const std::vector<std::string>& columns) {
        const std::pair<std::string_view, int*> wanted[] = {
            {"id", &id},           {"name", &name},         {"birth_date", &birthDate},
            {"birth_time", &birthTime}, {"birth_place", &birthPlace}, {"email", &email},
            {"phone", &phone},     {"referral_source", &referral}, {"status", &status},
            {"country", &country}, {"timezone", &timezone}, {"latitude", &latitude},
            {"longitude", &longitude}, {"tags", &tags}};
        for (std::size_t i = 0; i < columns.size(); ++i)
            for (auto& [column, slot] : wanted)
                if (*slot < 0 && columns[i] == column) *slot = static_cast<int>(i);
    }
};

const store::Value* at(const store::Row& row, int index) {
    return index < 0 ? nullptr : &row.values()[static_cast<std::size_t>(index)];
}

// A column of another type than text reads as "" (never from `clients`).
std::string textOf(const store::Value* v) {
    if (!v || v->isNull() || !v->isText()) return {};
    return v->asText();
}

std::optional<double> numberOf(const store::Value* v) {
    if (!v || v->isNull()) return std::nullopt;
    try {
        return v->asNumber();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Client clientFrom(const store::Row& row, const ClientColumns& ix) {
    Client c;
    c.id = textOf(at(row, ix.id));
    c.name = textOf(at(row, ix.name));
    if (const store::Value* d = at(row, ix.birthDate); d && !d->isNull()) {
        try {
            c.birthDate = d->asDate();
        } catch (const std::exception&) {
            c.birthDate.reset();
        }
    }
    c.birthDateText = c.birthDate ? c.birthDate->iso() : textOf(at(row, ix.birthDate));
    c.birthTime = textOf(at(row, ix.birthTime));
    c.birthPlace = textOf(at(row, ix.birthPlace));
    c.email = textOf(at(row, ix.email));
    c.phone = textOf(at(row, ix.phone));
    c.referralSource = textOf(at(row, ix.referral));
    c.status = textOf(at(row, ix.status));
    c.country = textOf(at(row, ix.country));
    c.timezone = textOf(at(row, ix.timezone));
    c.latitude = numberOf(at(row, ix.latitude));
    c.longitude = numberOf(at(row, ix.longitude));
    c.tagText = textOf(at(row, ix.tags));
    c.tags = store::parseTags(c.tagText);
    return c;
}

// The records and the row list they were built from (its buffer and size):
// a list replaced or grown since is built again.
struct ClientDirectory {
    std::vector<Client> clients;
    std::unordered_map<std::string_view, std::size_t> byId;  // views into `clients`
    const store::Row* source = nullptr;
    std::size_t sourceSize = 0;
    bool built = false;
};

void build(ClientDirectory& dir, const store::Rows& rows) {
    dir.clients.clear();
    dir.clients.reserve(rows.size());
    std::optional<ClientColumns> ix;
    const std::vector<std::string>* columnsOf = nullptr;
    for (const auto& row : rows) {
        if (!ix || &row.columns() != columnsOf) {
            columnsOf = &row.columns();
            ix.emplace(*columnsOf);
        }
        dir.clients.push_back(clientFrom(row, *ix));
    }
    dir.byId.clear();
    dir.byId.reserve(dir.clients.size());
    for (std::size_t i = 0; i < dir.clients.size(); ++i) dir.byId.emplace(dir.clients[i].id, i);
    dir.source = rows.data();
    dir.sourceSize = rows.size();
    dir.built = true;
}

}  // namespace

Client clientFromRow(const store::Row& row) { return clientFrom(row, ClientColumns(row.columns())); }

const std::vector<Client>& clientDirectory(const WorkspaceState& s) {
    auto& dir = s.slice<ClientDirectory>();
    const auto& rows = s.slice<WorkspaceData>().clients;
    if (!dir.built || dir.source != rows.data() || dir.sourceSize != rows.size()) build(dir, rows);
    return dir.clients;
}

const Client* findClientRecord(const WorkspaceState& s, std::string_view id) {
    const auto& clients = clientDirectory(s);
    const auto& byId = s.slice<ClientDirectory>().byId;
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &clients[it->second];
}

void rebuildClientDirectory(WorkspaceState& s) { build(s.slice<ClientDirectory>(), s.slice<WorkspaceData>().clients); }

}  // namespace sl::workspace
