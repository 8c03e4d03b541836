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
// Assigned into the record's own string, so a rebuild over the same clients
// reuses the buffers of the last one instead of allocating them again.
void assignText(std::string& out, const store::Value* v) {
    if (!v || v->isNull() || !v->isText()) out.clear();
    else out.assign(v->asText());
}

std::optional<double> numberOf(const store::Value* v) {
    if (!v || v->isNull()) return std::nullopt;
    try {
        return v->asNumber();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void fill(Client& c, const store::Row& row, const ClientColumns& ix) {
    assignText(c.id, at(row, ix.id));
    assignText(c.name, at(row, ix.name));
    c.birthDate.reset();
    if (const store::Value* d = at(row, ix.birthDate); d && !d->isNull()) {
        try {
            c.birthDate = d->asDate();
        } catch (const std::exception&) {
            c.birthDate.reset();
        }
    }
    if (c.birthDate) c.birthDateText = c.birthDate->iso();
    else assignText(c.birthDateText, at(row, ix.birthDate));
    assignText(c.birthTime, at(row, ix.birthTime));
    assignText(c.birthPlace, at(row, ix.birthPlace));
    assignText(c.email, at(row, ix.email));
    assignText(c.phone, at(row, ix.phone));
    assignText(c.referralSource, at(row, ix.referral));
    assignText(c.status, at(row, ix.status));
    assignText(c.country, at(row, ix.country));
    assignText(c.timezone, at(row, ix.timezone));
    c.latitude = numberOf(at(row, ix.latitude));
    c.longitude = numberOf(at(row, ix.longitude));
    // Parsing folds letter case (ICU): done again only when the text changed
    // (a rebuild after one client's change finds the others' tags as they were).
    const store::Value* tags = at(row, ix.tags);
    const std::string_view tagText =
        tags && !tags->isNull() && tags->isText() ? std::string_view(tags->asText()) : std::string_view();
    if (tagText != c.tagText || (c.tags.empty() && !tagText.empty())) {
        c.tagText.assign(tagText);
        if (c.tagText.empty()) c.tags.clear();
        else c.tags = store::parseTags(c.tagText);
    }
}

// The records and the row list they were built from (its buffer and size):
// a list replaced or grown since is built again.
struct ClientDirectory {
    std::vector<Client> clients;
    std::unordered_map<std::string_view, std::size_t> byId;  // views into `clients`
    const store::Row* source = nullptr;
    std::size_t sourceSize = 0;
    bool built = false;
    std::uint64_t version = 0;  // one more at each build
};

void build(ClientDirectory& dir, const store::Rows& rows) {
    dir.clients.resize(rows.size());
    std::optional<ClientColumns> ix;
    const std::vector<std::string>* columnsOf = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!ix || &rows[i].columns() != columnsOf) {
            columnsOf = &rows[i].columns();
            ix.emplace(*columnsOf);
        }
        fill(dir.clients[i], rows[i], *ix);
    }
    dir.byId.clear();
    dir.byId.reserve(dir.clients.size());
    for (std::size_t i = 0; i < dir.clients.size(); ++i) dir.byId.emplace(dir.clients[i].id, i);
    dir.source = rows.data();
    dir.sourceSize = rows.size();
    dir.built = true;
    ++dir.version;
}

}  // namespace

Client clientFromRow(const store::Row& row) {
    Client c;
    fill(c, row, ClientColumns(row.columns()));
    return c;
}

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

std::uint64_t clientDirectoryVersion(const WorkspaceState& s) {
    clientDirectory(s);
    return s.slice<ClientDirectory>().version;
}

void rebuildClientDirectory(WorkspaceState& s) { build(s.slice<ClientDirectory>(), s.slice<WorkspaceData>().clients); }

}  // namespace sl::workspace
