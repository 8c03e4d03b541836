#include "clients/client_records.hpp"

#include "store/diag_log.hpp"
#include "store/text_fold.hpp"

#include <array>
#include <utility>

namespace sl::store {

namespace {

std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// NULL for an empty optional field, as the form leaves it.
Value textOrNull(const std::string& s) {
    if (s.empty()) return nullptr;
    return s;
}

struct AliasRow {
    std::string_view country;
    std::array<std::string_view, 7> aliases;  // unused slots empty
};

// Spellings of a country that a typed birthplace may use instead of the name
// the geocoding service gives (keys lower-case as the service spells them).
constexpr std::array<AliasRow, 5> kCountryAliases{{
    {"united states", {"usa", "u.s.", "u.s.a.", "america", "united states of america"}},
    {"united kingdom", {"uk", "u.k.", "england", "scotland", "wales", "britain", "great britain"}},
    {"united arab emirates", {"uae"}},
    {"south korea", {"korea"}},
    {"russia", {"russian federation"}},
}};

// The four coordinate columns of a statement.
struct Coordinates {
    Value latitude, longitude, timezone, country;
};

Coordinates coordinatesOf(const ResolvedPlace& p, bool emptyCountryIsNull) {
    return {p.latitude, p.longitude, p.timezone,
            (emptyCountryIsNull && p.country.empty()) ? Value(nullptr) : Value(p.country)};
}

Coordinates storedCoordinates(const Row& row) {
    return {row["latitude"], row["longitude"], row["timezone"], row["country"]};
}

}  // namespace

// ---- tags ---------------------------------------------------------------

std::vector<std::string> parseTags(std::string_view tagText) {
    std::vector<std::string> tags;
    std::vector<std::string> seen;
    for (std::string_view piece : splitOn(tagText, ',')) {
        piece = trimView(piece);
        if (piece.empty()) continue;
        std::string folded = lowerCase(piece);
        bool duplicate = false;
        for (const auto& s : seen)
            if (s == folded) duplicate = true;
        if (duplicate) continue;
        seen.push_back(std::move(folded));
        tags.emplace_back(piece);
    }
    return tags;
}

std::optional<std::string> joinTags(const std::vector<std::string>& tags) {
    std::string joined;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i) joined += ',';
        joined += tags[i];
    }
    auto parsed = parseTags(joined);
    if (parsed.empty()) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (i) out += ", ";
        out += parsed[i];
    }
    return out;
}

bool hasTag(const std::vector<std::string>& tags, std::string_view tag) {
    std::string folded = lowerCase(tag);
    for (const auto& t : tags)
        if (lowerCase(t) == folded) return true;
    return false;
}

// ---- country plausibility -------------------------------------------------

bool countryMismatch(std::string_view birthPlace, std::string_view country) {
    if (trimView(country).empty()) return false;
    int parts = 0;
    for (std::string_view piece : splitOn(birthPlace, ','))
        if (!trimView(piece).empty()) ++parts;
    if (parts < 2) return false;

    const std::string place = lowerCase(birthPlace);
    const std::string name = lowerCase(country);
    if (place.find(name) != std::string::npos) return false;
    for (const auto& row : kCountryAliases) {
        if (row.country != name) continue;
        for (std::string_view alias : row.aliases)
            if (!alias.empty() && place.find(alias) != std::string::npos) return false;
    }
    return true;
}

bool countryMismatch(const Row& client) {
    auto country = client.optText("country");
    if (!country) return false;
    return countryMismatch(client.text("birth_place"), *country);
}

bool hasCoordinates(const Row& client) {
    return !client.isNull("latitude") && !client.isNull("longitude");
}

// ---- the client form ------------------------------------------------------

ClientForm clientFormFrom(const Row& client) {
    ClientForm f;
    f.name = client.text("name");
    if (auto d = client.optDate("birth_date")) f.birthDate = d->iso();
    // The database gives "HH:MM:SS": the form shows "HH:MM" unless the time
    // was recorded to the second (then a save keeps the seconds).
    const std::string time = client.text("birth_time");
    f.birthTime = time.size() >= 8 && time.compare(5, 3, ":00") != 0 ? time.substr(0, 8) : time.substr(0, 5);
    f.birthPlace = client.text("birth_place");
    f.email = client.text("email");
    f.phone = client.text("phone");
    f.referral = client.text("referral_source");
    f.tags = parseTags(client.text("tags"));
    if (hasCoordinates(client)) {
        f.place = ResolvedPlace{f.birthPlace, client.number("latitude"), client.number("longitude"),
                                client.text("timezone"), client.text("country")};
    }
    f.placePicked = false;
    return f;
}

bool hasMandatoryFields(const ClientForm& form) {
    return !trimView(form.name).empty() && !trimView(form.birthDate).empty() &&
           !trimView(form.birthTime).empty() && !trimView(form.birthPlace).empty();
}

std::expected<void, SaveFailure> createClient(Database& db, const ClientForm& form,
                                                     const PlaceLookup& lookup) {
    if (!hasMandatoryFields(form)) return std::unexpected(SaveFailure{SaveProblem::MissingFields, {}});

    std::optional<ResolvedPlace> place = form.place;
    if (!place && lookup) place = lookup(form.birthPlace);
    Coordinates c = place ? coordinatesOf(*place, false) : Coordinates{};

    auto r = db.query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, "
        "latitude, longitude, timezone, country, tags) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
        {form.name, form.birthDate, form.birthTime, form.birthPlace, textOrNull(form.email),
         textOrNull(form.phone), textOrNull(form.referral), c.latitude, c.longitude, c.timezone, c.country,
         joinTags(form.tags)});
    if (!r) {
        logError("Müşteri eklenirken hata oluştu:", r.error().message);
        return std::unexpected(SaveFailure{SaveProblem::Database, r.error().message});
    }
    return {};
}

std::expected<std::optional<Row>, DbError> clientWithVersion(Database& db, std::string_view id) {
    auto r = db.query("SELECT *, xmin::text AS row_version FROM clients WHERE id = $1", {std::string(id)});
    if (!r) return std::unexpected(r.error());
    if (r->empty()) return std::optional<Row>();
    return std::optional<Row>(std::move(r->front()));
}

std::expected<Row, SaveFailure> updateClient(Database& db, const Row& stored, const ClientForm& form,
                                             const PlaceLookup& lookup, const std::string& version) {
    if (!hasMandatoryFields(form)) return std::unexpected(SaveFailure{SaveProblem::MissingFields, {}});

    Coordinates c;
    if (form.placePicked && form.place) {
        c = coordinatesOf(*form.place, true);  // (a)
    } else if (trimView(form.birthPlace) != trimView(stored.text("birth_place"))) {
        if (auto found = lookup ? lookup(form.birthPlace) : std::nullopt)  // (b)
            c = coordinatesOf(*found, false);
    } else {
        c = storedCoordinates(stored);  // (c)
    }

    const std::string id = stored.text("id");
    auto fail = [](const DbError& e) {
        logError("Client update failed:", e.message);
        return std::unexpected(SaveFailure{SaveProblem::Database, e.message});
    };
    // With a version: only while the row is still the one the form opened
    // with (xmin changes with every update of the row).
    auto r = db.query(
        "UPDATE clients SET name=$1, birth_date=$2, birth_time=$3, birth_place=$4, email=$5, phone=$6, "
        "referral_source=$7, latitude=$8, longitude=$9, timezone=$10, country=$11, tags=$12 WHERE id=$13"
        " AND ($14::text IS NULL OR xmin::text = $14) RETURNING id",
        {form.name, form.birthDate, form.birthTime, form.birthPlace, textOrNull(form.email),
         textOrNull(form.phone), textOrNull(form.referral), c.latitude, c.longitude, c.timezone, c.country,
         joinTags(form.tags), id, textOrNull(version)});
    if (!r) return fail(r.error());
    if (r->empty()) {
        auto now = clientWithVersion(db, id);
        if (!now) return fail(now.error());
        if (!*now) return std::unexpected(SaveFailure{SaveProblem::Gone, {}, std::nullopt});
        return std::unexpected(SaveFailure{SaveProblem::Changed, {}, std::move(**now)});
    }
    auto back = db.query("SELECT * FROM clients WHERE id = $1", {id});
    if (!back) return fail(back.error());
    if (back->empty()) return fail(DbError{"the client no longer exists", {}});
    return back->front();
}

std::expected<void, DbError> storeCoordinates(Database& db, std::string_view clientId, const ResolvedPlace& place) {
    Coordinates c = coordinatesOf(place, true);
    auto r = db.query("UPDATE clients SET latitude = $1, longitude = $2, timezone = $3, country = $4 WHERE id = $5",
                      {c.latitude, c.longitude, c.timezone, c.country, clientId});
    if (!r) return std::unexpected(r.error());
    return {};
}

Row ensureCoordinates(Database& db, Row client, const PlaceLookup& lookup) {
    if (hasCoordinates(client) || !lookup) return client;
    auto found = lookup(client.text("birth_place"));
    if (!found) return client;
    if (auto r = storeCoordinates(db, client.text("id"), *found); !r)
        logError("Failed to persist geocode:", r.error().message);
    Coordinates c = coordinatesOf(*found, true);
    client.set("latitude", c.latitude);
    client.set("longitude", c.longitude);
    client.set("timezone", c.timezone);
    client.set("country", c.country);
    return client;
}

std::expected<int, DbError> resolveClientLocations(Database& db, const PlaceLookup& lookup) {
    auto rows = db.query("SELECT * FROM clients WHERE latitude IS NULL OR longitude IS NULL");
    if (!rows) {
        logError("Geocode backfill failed:", rows.error().message);
        return std::unexpected(rows.error());
    }
    int resolved = 0;
    for (const Row& row : *rows) {
        auto found = lookup ? lookup(row.text("birth_place")) : std::nullopt;
        if (!found) continue;
        if (auto r = storeCoordinates(db, row.text("id"), *found); !r) {
            logError("Geocode backfill failed:", r.error().message);
            return std::unexpected(r.error());
        }
        ++resolved;
    }
    return resolved;
}

std::string toggledStatus(std::string_view status) {
    return status == "active" ? "passive" : "active";
}

std::expected<void, DbError> setClientStatus(Database& db, std::string_view clientId, std::string_view status) {
    auto r = db.query("UPDATE clients SET status = $1 WHERE id = $2", {status, clientId});
    if (!r) {
        logError("Client status update failed:", r.error().message);
        return std::unexpected(r.error());
    }
    return {};
}

std::expected<void, DbError> deleteClient(Database& db, std::string_view clientId) {
    auto r = db.query("DELETE FROM clients WHERE id = $1", {clientId});
    if (!r) {
        logError("Client delete failed:", r.error().message);
        return std::unexpected(r.error());
    }
    return {};
}

}  // namespace sl::store
