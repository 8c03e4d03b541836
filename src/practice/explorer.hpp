#pragma once
// The data explorer's model: every client with lifetime statistics and every
// session, searched and sorted the way the two tables show them (and the CSV
// writes them). Pure: no I/O, no markup.
#include "billing/records.hpp"
#include "i18n/collation.hpp"
#include "practice/revenue.hpp"
#include "store/value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sl::practice {

// The client columns the explorer and its CSV show.
struct ClientRecord {
    std::string id;
    std::string name;
    std::string status;  // "active" | "passive"
    std::optional<store::CalendarDate> birth_date;
    std::string birth_time;  // as stored, "HH:MM:SS"
    std::string birth_place;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string timezone;
    std::string email;
    std::string phone;
    std::string referral_source;
    std::string country;
    std::optional<store::LocalDateTime> created_at;
};

ClientRecord clientRecordFromRow(const store::Row& row);
// Rows of one query share their column list: the indexes are found once.
std::vector<ClientRecord> clientRecordsFromRows(const store::Rows& rows);
std::vector<billing::Session> sessionsFromRows(const store::Rows& rows);
std::vector<billing::Package> packagesFromRows(const store::Rows& rows);

// The dashboard figure straight from the loaded rows (read on every workspace
// reload): only the revenue columns of the year's rows are read.
std::string annualRevenueTextFromRows(const store::Rows& sessions, const store::Rows& packages, int year,
                                      std::string_view emptyCurrency = "$", std::string_view numberLocale = {});

// Lifetime figures of one client.
struct ClientStats {
    std::int64_t count = 0;                  // all sessions, booked appointments included
    std::vector<CurrencyAmount> values;      // per currency, order of first appearance
    std::string ltvStr;                      // "$1,240 + €300", "" without any item
    double ltvTotal = 0;                     // plain sum over currencies (sorting only)
    std::optional<store::CalendarDate> last; // latest session date
};

// Per client id: sessions first (in loaded order), then packages.
std::unordered_map<std::string, ClientStats> computeClientStats(std::span<const billing::Session> sessions,
                                                                std::span<const billing::Package> packages,
                                                                std::string_view numberLocale = {});

enum class ExplorerTab { Closed, Clients, Sessions };
std::string_view tabKey(ExplorerTab tab);  // "clients" | "sessions" | ""

struct ExplorerSort {
    std::string key = "name";
    bool ascending = true;
};

// The sort a tab starts with when chosen inside the dialog.
ExplorerSort defaultSort(ExplorerTab tab);
// Whether `key` is a sortable column of the tab (it then shows ▲/▼).
bool isSortKeyOf(ExplorerTab tab, std::string_view key);
// Pressing a sortable header: ascending, or the other direction when it
// already is the sort column.
ExplorerSort pressHeader(const ExplorerSort& current, std::string_view key);

// Lower case for searching and sorting (Unicode full case mapping, no
// locale tailoring: the same for every language).
std::string lowerCase(std::string_view text);
// The search text as it filters: trimmed and lower case (cut at a NUL).
std::string searchNeedle(std::string_view search);

// Texts of the rows folded once per data load, so that a search is a plain
// substring scan and a sort compares precomputed keys.
class ExplorerIndex {
public:
    ExplorerIndex(std::span<const ClientRecord> clients, const std::unordered_map<std::string, ClientStats>& stats,
                  std::span<const billing::Session> sessions, std::string activeText, std::string passiveText);

    // Indexes into the client / session lists, filtered by the needle
    // (searchNeedle) and stably sorted; equal rows keep the loaded order.
    std::vector<std::uint32_t> clientRows(std::string_view needle, const ExplorerSort& sort,
                                          const i18n::Collator& collator) const;
    std::vector<std::uint32_t> sessionRows(std::string_view needle, const ExplorerSort& sort,
                                           const i18n::Collator& collator) const;

    const ClientStats* statsOf(std::uint32_t clientIndex) const { return m_clientStats[clientIndex]; }

private:
    // The collation keys of one text column, computed on first use.
    const std::vector<std::string>& keysOf(const std::string& column, std::size_t n,
                                           const std::function<std::string_view(std::size_t)>& text,
                                           const i18n::Collator& collator, bool lower = false) const;

    // The searched fields of each row folded to lower case and joined with
    // NUL (which no stored text holds), made on the first search.
    const std::vector<std::string>& clientFolded() const;
    const std::vector<std::string>& sessionFolded() const;

    std::span<const ClientRecord> m_clients;
    std::span<const billing::Session> m_sessions;
    std::vector<const ClientStats*> m_clientStats;
    std::vector<std::string> m_clientStatus;  // shown status text per client
    mutable std::vector<std::string> m_clientFolded, m_sessionFolded;
    mutable bool m_clientFoldedReady = false, m_sessionFoldedReady = false;
    // Collation keys by column, filled on first use. An index serves one
    // language: build a new one when the language changes.
    mutable std::unordered_map<std::string, std::vector<std::string>> m_keys;
};

}  // namespace sl::practice
