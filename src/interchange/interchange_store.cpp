#include "interchange/interchange_store.hpp"

#include "store/text_fold.hpp"

#include <set>
#include <utility>

namespace sl::interchange {
namespace {

std::string duplicateKey(std::string_view name, std::string_view date) {
    std::string folded = store::lowerCase(store::trimView(name));
    std::string squeezed;
    for (char c : folded) {
        if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
        squeezed.push_back(c);
    }
    return squeezed + "|" + std::string(date.substr(0, 10));
}

template <class Q>
std::expected<std::vector<const ImportClient*>, store::DbError> duplicatesWith(Q&& query,
                                                                              const std::vector<ImportClient>& clients) {
    auto rows = query("SELECT name, birth_date::text AS birth_date FROM clients");
    if (!rows) return std::unexpected(rows.error());
    std::set<std::string> seen;
    for (const auto& row : *rows) seen.insert(duplicateKey(row.text("name"), row.text("birth_date")));
    std::vector<const ImportClient*> out;
    for (const auto& c : clients)
        if (!seen.insert(duplicateKey(c.name, c.birthDate)).second) out.push_back(&c);
    return out;
}

std::string joinTags(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& t : tags) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

}  // namespace

std::expected<std::vector<const ImportClient*>, store::DbError> findDuplicates(
    store::Database& db, const std::vector<ImportClient>& clients) {
    return duplicatesWith([&](std::string_view sql) { return db.query(sql); }, clients);
}

std::expected<StoreOutcome, store::DbError> storeImport(store::Database& db, const std::vector<ImportClient>& clients,
                                                        bool skipDuplicates) {
    StoreOutcome outcome;
    auto r = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
        outcome = {};
        auto dups = duplicatesWith([&](std::string_view sql) { return tx.query(sql); }, clients);
        if (!dups) return std::unexpected(dups.error());
        outcome.duplicates = *dups;
        const std::set<const ImportClient*> skip(dups->begin(), dups->end());
        for (const auto& c : clients) {
            if (skipDuplicates && skip.count(&c)) continue;
            auto opt = [](const std::string& s) -> store::Value { return s.empty() ? store::Value() : store::Value(s); };
            auto ins = tx.query(
                "INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, "
                "status, latitude, longitude, timezone, country, tags) "
                "VALUES ($1, $2::date, $3::time, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)",
                {c.name, c.birthDate, c.birthTime, c.birthPlace, opt(c.email), opt(c.phone), opt(c.referral),
                 c.status.empty() ? std::string("active") : c.status, c.latitude, c.longitude, opt(c.timezone),
                 opt(c.country), opt(joinTags(c.tags))});
            if (!ins) return std::unexpected(ins.error());
            ++outcome.stored;
        }
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return outcome;
}

std::expected<std::vector<ExportClient>, store::DbError> readClientsForExport(store::Database& db) {
    auto rows = db.query(
        "SELECT name, birth_date::text AS birth_date, birth_time::text AS birth_time, birth_place, latitude, "
        "longitude, timezone, country FROM clients ORDER BY name, birth_date, id");
    if (!rows) return std::unexpected(rows.error());
    std::vector<ExportClient> out;
    for (const auto& row : *rows) {
        ExportClient c;
        c.name = row.text("name");
        c.birthDate = row.text("birth_date");
        c.birthTime = row.text("birth_time");
        c.birthPlace = row.text("birth_place");
        c.latitude = row.optNumber("latitude");
        c.longitude = row.optNumber("longitude");
        c.timezone = row.optText("timezone").value_or("");
        c.country = row.optText("country").value_or("");
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace sl::interchange
