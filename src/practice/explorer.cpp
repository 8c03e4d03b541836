#include "practice/explorer.hpp"

#include "i18n/number_format.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace sl::practice {

namespace {

// Column positions of one query's rows, found once for all of them.
class Columns {
public:
    explicit Columns(const store::Row& first) : m_names(first.columns()) {}
    int operator()(std::string_view name) const {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) return static_cast<int>(i);
        return -1;
    }

private:
    const std::vector<std::string>& m_names;
};

const store::Value* at(const store::Row& row, int i) {
    return i < 0 || static_cast<std::size_t>(i) >= row.size() ? nullptr : &row.values()[static_cast<std::size_t>(i)];
}

std::string textAt(const store::Row& row, int i) {
    const store::Value* v = at(row, i);
    if (!v) return {};
    if (v->isText()) return v->asText();
    if (v->isInteger()) return std::to_string(v->asInteger());
    if (v->isDate()) return v->asDate().iso();
    return {};
}

std::int64_t integerAt(const store::Row& row, int i) {
    const store::Value* v = at(row, i);
    if (!v) return 0;
    if (v->isInteger()) return v->asInteger();
    if (v->isDouble()) return static_cast<std::int64_t>(v->asNumber());
    return 0;
}

std::optional<double> numberAt(const store::Row& row, int i) {
    const store::Value* v = at(row, i);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asNumber();
}

std::optional<store::CalendarDate> dateAt(const store::Row& row, int i) {
    const store::Value* v = at(row, i);
    if (!v) return std::nullopt;
    if (v->isDate()) return v->asDate();
    if (v->isText()) return store::CalendarDate::parse(v->asText());
    return std::nullopt;
}

std::optional<store::LocalDateTime> dateTimeAt(const store::Row& row, int i) {
    const store::Value* v = at(row, i);
    if (!v || !v->isDateTime()) return std::nullopt;
    return v->asDateTime();
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// ---- records from rows ------------------------------------------------------

std::vector<ClientRecord> clientRecordsFromRows(const store::Rows& rows) {
    std::vector<ClientRecord> out;
    if (rows.empty()) return out;
    Columns col(rows.front());
    const int id = col("id"), name = col("name"), status = col("status"), bd = col("birth_date"),
              bt = col("birth_time"), bp = col("birth_place"), lat = col("latitude"), lon = col("longitude"),
              tz = col("timezone"), email = col("email"), phone = col("phone"), ref = col("referral_source"),
              country = col("country"), created = col("created_at");
    out.reserve(rows.size());
    for (const auto& row : rows) {
        ClientRecord c;
        c.id = textAt(row, id);
        c.name = textAt(row, name);
        c.status = textAt(row, status);
        c.birth_date = dateAt(row, bd);
        c.birth_time = textAt(row, bt);
        c.birth_place = textAt(row, bp);
        c.latitude = numberAt(row, lat);
        c.longitude = numberAt(row, lon);
        c.timezone = textAt(row, tz);
        c.email = textAt(row, email);
        c.phone = textAt(row, phone);
        c.referral_source = textAt(row, ref);
        c.country = textAt(row, country);
        c.created_at = dateTimeAt(row, created);
        out.push_back(std::move(c));
    }
    return out;
}

ClientRecord clientRecordFromRow(const store::Row& row) {
    store::Rows one{row};
    return clientRecordsFromRows(one).front();
}

std::vector<billing::Session> sessionsFromRows(const store::Rows& rows) {
    std::vector<billing::Session> out;
    if (rows.empty()) return out;
    Columns col(rows.front());
    const int id = col("id"), client = col("client_id"), clientName = col("client_name"), date = col("session_date"),
              time = col("session_time"), topic = col("topic"), notes = col("notes"),
              focus = col("next_session_focus"), fee = col("fee"), currency = col("currency"),
              package = col("package_id"), appt = col("appt_status"), created = col("created_at");
    out.reserve(rows.size());
    for (const auto& row : rows) {
        billing::Session s;
        s.id = textAt(row, id);
        s.client_id = textAt(row, client);
        s.client_name = textAt(row, clientName);
        if (auto d = dateAt(row, date)) s.session_date = *d;
        s.session_time = textAt(row, time);
        s.topic = textAt(row, topic);
        s.notes = textAt(row, notes);
        s.next_session_focus = textAt(row, focus);
        s.fee = integerAt(row, fee);
        s.currency = textAt(row, currency);
        s.package_id = textAt(row, package);
        s.appt_status = textAt(row, appt);
        s.created_at = dateTimeAt(row, created);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<billing::Package> packagesFromRows(const store::Rows& rows) {
    std::vector<billing::Package> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(billing::packageFromRow(row));
    return out;
}

std::string annualRevenueTextFromRows(const store::Rows& sessionRows, const store::Rows& packageRows, int year,
                                      std::string_view emptyCurrency, std::string_view numberLocale) {
    std::vector<billing::Session> sessions;
    if (!sessionRows.empty()) {
        Columns col(sessionRows.front());
        const int date = col("session_date"), fee = col("fee"), currency = col("currency"),
                  package = col("package_id"), appt = col("appt_status");
        for (const auto& row : sessionRows) {
            auto d = dateAt(row, date);
            if (!d || d->year != year) continue;
            billing::Session s;
            s.session_date = *d;
            s.fee = integerAt(row, fee);
            s.package_id = textAt(row, package);
            s.appt_status = textAt(row, appt);
            if (itemRevenue(s) == 0) continue;
            s.currency = textAt(row, currency);
            sessions.push_back(std::move(s));
        }
    }
    std::vector<billing::Package> packages;
    if (!packageRows.empty()) {
        Columns col(packageRows.front());
        const int bought = col("purchased_at"), price = col("price"), currency = col("currency");
        for (const auto& row : packageRows) {
            auto d = dateAt(row, bought);
            if (!d || d->year != year) continue;
            billing::Package p;
            p.purchased_at = *d;
            p.price = integerAt(row, price);
            p.currency = textAt(row, currency);
            packages.push_back(std::move(p));
        }
    }
    return annualRevenueText(sessions, packages, year, emptyCurrency, numberLocale);
}

// ---- statistics ---------------------------------------------------------------

std::unordered_map<std::string, ClientStats> computeClientStats(std::span<const billing::Session> sessions,
                                                                std::span<const billing::Package> packages,
                                                                std::string_view numberLocale) {
    std::unordered_map<std::string, ClientStats> stats;
    auto addValue = [](ClientStats& st, std::string_view currency, std::int64_t amount) {
        for (auto& v : st.values)
            if (v.currency == currency) {
                v.amount += amount;
                return;
            }
        st.values.push_back({std::string(currency), amount});
    };
    for (const auto& s : sessions) {
        auto& st = stats[s.client_id];
        ++st.count;
        addValue(st, billing::shownCurrency(s.currency), itemRevenue(s));
        if (!st.last || s.session_date > *st.last) st.last = s.session_date;
    }
    for (const auto& p : packages) addValue(stats[p.client_id], billing::shownCurrency(p.currency), itemRevenue(p));
    const std::string locale = numberLocale.empty() ? i18n::systemNumberLocale() : std::string(numberLocale);
    for (auto& [id, st] : stats) {
        for (const auto& v : st.values) {
            if (!st.ltvStr.empty()) st.ltvStr += " + ";
            st.ltvStr += moneyText(v.currency, v.amount, locale);
            st.ltvTotal += static_cast<double>(v.amount);
        }
    }
    return stats;
}

// ---- tabs and sorting ----------------------------------------------------------

std::string_view tabKey(ExplorerTab tab) {
    switch (tab) {
        case ExplorerTab::Clients: return "clients";
        case ExplorerTab::Sessions: return "sessions";
        case ExplorerTab::Closed: break;
    }
    return "";
}

ExplorerSort defaultSort(ExplorerTab tab) {
    return tab == ExplorerTab::Sessions ? ExplorerSort{"date", false} : ExplorerSort{"name", true};
}

bool isSortKeyOf(ExplorerTab tab, std::string_view key) {
    static constexpr std::string_view kClients[] = {"name", "status", "birthDate", "birthPlace",
                                                    "sessions", "value", "lastSession"};
    static constexpr std::string_view kSessions[] = {"date", "client", "topic", "fee"};
    if (tab == ExplorerTab::Clients) return std::ranges::find(kClients, key) != std::end(kClients);
    if (tab == ExplorerTab::Sessions) return std::ranges::find(kSessions, key) != std::end(kSessions);
    return false;
}

ExplorerSort pressHeader(const ExplorerSort& current, std::string_view key) {
    if (current.key == key) return {current.key, !current.ascending};
    return {std::string(key), true};
}

std::string lowerCase(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string searchNeedle(std::string_view search) {
    // No stored text holds a NUL: the text up to one is what can match.
    search = search.substr(0, search.find('\0'));
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!search.empty() && isSpace(search.front())) search.remove_prefix(1);
    while (!search.empty() && isSpace(search.back())) search.remove_suffix(1);
    return lowerCase(search);
}

// ---- the index -------------------------------------------------------------------

ExplorerIndex::ExplorerIndex(std::span<const ClientRecord> clients,
                             const std::unordered_map<std::string, ClientStats>& stats,
                             std::span<const billing::Session> sessions, std::string activeText,
                             std::string passiveText)
    : m_clients(clients), m_sessions(sessions) {
    static const ClientStats kNone;
    m_clientStats.reserve(clients.size());
    m_clientStatus.reserve(clients.size());
    for (const auto& c : clients) {
        auto it = stats.find(c.id);
        m_clientStats.push_back(it == stats.end() ? &kNone : &it->second);
        m_clientStatus.push_back(c.status == "passive" ? passiveText : activeText);
    }
}

namespace {

void foldInto(std::string& out, std::initializer_list<std::string_view> fields) {
    for (auto f : fields) {
        if (!out.empty()) out += '\0';
        out += lowerCase(f);
    }
}

}  // namespace

const std::vector<std::string>& ExplorerIndex::clientFolded() const {
    if (m_clientFoldedReady) return m_clientFolded;
    m_clientFolded.resize(m_clients.size());
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        const auto& c = m_clients[i];
        foldInto(m_clientFolded[i], {c.name, c.birth_place, c.email, c.phone, c.referral_source, c.country, c.status,
                                     m_clientStatus[i]});
    }
    m_clientFoldedReady = true;
    return m_clientFolded;
}

const std::vector<std::string>& ExplorerIndex::sessionFolded() const {
    if (m_sessionFoldedReady) return m_sessionFolded;
    m_sessionFolded.resize(m_sessions.size());
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        const auto& s = m_sessions[i];
        foldInto(m_sessionFolded[i], {s.client_name, s.topic, s.notes, s.next_session_focus});
    }
    m_sessionFoldedReady = true;
    return m_sessionFolded;
}

const std::vector<std::string>& ExplorerIndex::keysOf(const std::string& column, std::size_t n,
                                                      const std::function<std::string_view(std::size_t)>& text,
                                                      const i18n::Collator& collator, bool lower) const {
    auto it = m_keys.find(column);
    if (it != m_keys.end()) return it->second;
    std::vector<std::string> keys;
    keys.reserve(n);
    // Many rows share a text (a client's name on each of its sessions).
    std::unordered_map<std::string_view, std::uint32_t> seen;
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view t = text(i);
        auto [pos, fresh] = seen.try_emplace(t, static_cast<std::uint32_t>(i));
        keys.push_back(fresh ? collator.sortKey(lower ? std::string_view(lowerCase(t)) : t) : keys[pos->second]);
    }
    return m_keys.emplace(column, std::move(keys)).first->second;
}

namespace {

// The fields are joined with NUL, which the needle cannot hold (the search
// text is cut at a NUL), so a hit never spans two fields.
bool matches(const std::string& folded, std::string_view needle) { return folded.find(needle) != std::string::npos; }

template <class Less>
void stableSort(std::vector<std::uint32_t>& rows, bool ascending, Less less) {
    if (ascending)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
}

}  // namespace

std::vector<std::uint32_t> ExplorerIndex::clientRows(std::string_view needle, const ExplorerSort& sort,
                                                     const i18n::Collator& collator) const {
    std::vector<std::uint32_t> rows;
    rows.reserve(m_clients.size());
    if (needle.empty()) {
        for (std::uint32_t i = 0; i < m_clients.size(); ++i) rows.push_back(i);
    } else {
        const auto& folded = clientFolded();
        for (std::uint32_t i = 0; i < m_clients.size(); ++i)
            if (matches(folded[i], needle)) rows.push_back(i);
    }

    const std::string& key = sort.key;
    auto byKeys = [&](const std::vector<std::string>& keys) {
        stableSort(rows, sort.ascending, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    };
    auto byNumber = [&](auto value) {
        stableSort(rows, sort.ascending, [&](std::uint32_t a, std::uint32_t b) { return value(a) < value(b); });
    };
    const std::size_t n = m_clients.size();
    if (key == "status") {
        byKeys(keysOf("status", n, [&](std::size_t i) { return std::string_view(m_clientStatus[i]); }, collator));
    } else if (key == "birthDate") {
        // ISO dates: numeric collation of their digit runs is date order; a
        // missing date is the empty text and comes first.
        byNumber([&](std::uint32_t i) {
            const auto& d = m_clients[i].birth_date;
            return d ? d->daysSinceEpoch() : std::numeric_limits<std::int64_t>::min();
        });
    } else if (key == "birthPlace") {
        byKeys(keysOf("birthPlace", n, [&](std::size_t i) { return std::string_view(m_clients[i].birth_place); },
                      collator));
    } else if (key == "sessions") {
        byNumber([&](std::uint32_t i) { return m_clientStats[i]->count; });
    } else if (key == "value") {
        byNumber([&](std::uint32_t i) { return m_clientStats[i]->ltvTotal; });
    } else if (key == "lastSession") {
        // No session counts as 0: before every real date.
        byNumber([&](std::uint32_t i) {
            const auto& last = m_clientStats[i]->last;
            return last ? last->utcMillis() : std::int64_t{0};
        });
    } else {
        byKeys(keysOf("name", n, [&](std::size_t i) { return std::string_view(m_clients[i].name); }, collator, true));
    }
    return rows;
}

std::vector<std::uint32_t> ExplorerIndex::sessionRows(std::string_view needle, const ExplorerSort& sort,
                                                      const i18n::Collator& collator) const {
    std::vector<std::uint32_t> rows;
    rows.reserve(m_sessions.size());
    if (needle.empty()) {
        for (std::uint32_t i = 0; i < m_sessions.size(); ++i) rows.push_back(i);
    } else {
        const auto& folded = sessionFolded();
        for (std::uint32_t i = 0; i < m_sessions.size(); ++i)
            if (matches(folded[i], needle)) rows.push_back(i);
    }

    const std::string& key = sort.key;
    const std::size_t n = m_sessions.size();
    auto byKeys = [&](const std::vector<std::string>& keys) {
        stableSort(rows, sort.ascending, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    };
    if (key == "client") {
        byKeys(keysOf("client", n, [&](std::size_t i) { return std::string_view(m_sessions[i].client_name); }, collator, true));
    } else if (key == "topic") {
        byKeys(keysOf("topic", n, [&](std::size_t i) { return std::string_view(m_sessions[i].topic); }, collator, true));
    } else if (key == "fee") {
        stableSort(rows, sort.ascending,
                   [&](std::uint32_t a, std::uint32_t b) { return m_sessions[a].fee < m_sessions[b].fee; });
    } else {
        stableSort(rows, sort.ascending, [&](std::uint32_t a, std::uint32_t b) {
            return m_sessions[a].session_date < m_sessions[b].session_date;
        });
    }
    return rows;
}

}  // namespace sl::practice
