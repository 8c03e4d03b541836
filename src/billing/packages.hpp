#pragma once
// Prepaid session packages: the figures derived from the live usage count,
// the choice of the package a new session draws down, the "next ideal window"
// and the sell form. Pure functions over records; the statements live in
// packages_store.
#include "billing/records.hpp"
#include "store/value.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sl::billing {

// Package id → number of sessions pointing at it (the live count; no counter
// is ever stored, so deleting or re-linking sessions cannot make it drift).
using UsedCounts = std::map<std::string, std::int64_t, std::less<>>;

// One client's packages in load order (purchase date ascending) with their
// usage counts.
struct ClientPackages {
    std::vector<Package> packages;
    UsedCounts used;
};

struct PackageProgress {
    std::int64_t used = 0;
    std::int64_t total = 0;
    std::int64_t remaining = 0;  // total − used, never below 0
    bool complete = false;       // used ≥ total
    double percent = 0;          // used / total × 100, capped at 100; 0 when total is 0
};

PackageProgress packageProgress(const Package& package, const UsedCounts& used);

// One client's packages and usage from the workspace's loaded lists: its
// packages (from every package row) in load order, and the count of its
// sessions per package (from the rows of its sessions). The same figures as
// loadPackages, without a query, so the open card follows every reload.
ClientPackages clientPackagesFromRows(const store::Rows& allPackages, const store::Rows& clientSessions,
                                      std::string_view clientId);

// The package a new session draws down: among the packages with sessions
// left, the one bought first (the load order breaks ties). Nothing when every
// package is used up: the session is pay-as-you-go.
std::optional<std::string> choosePackage(std::span<const Package> loadOrder, const UsedCounts& used);

// Every client's next ideal window for booking, in one pass over the list:
// the earliest target date of the client's listed transit alerts whose
// 00:00 UTC is not before `nowMs` (UTC milliseconds), so a target of today
// stops counting once the UTC day began. `alerts` are the published alert
// rows (client_id, target_date); a client with no such alert has no entry.
using NextWindows = std::map<std::string, store::CalendarDate, std::less<>>;
NextWindows nextIdealWindows(std::span<const store::Row> alerts, std::int64_t nowMs);

// The sell form; it lives for the run.
struct SellForm {
    std::string name;
    std::string sessions = "3";
    std::string purchasedAt;  // "YYYY-MM-DD"
    std::string price;
    std::string currency = "$";
    bool open = false;
};

struct PackagePreset {
    std::string_view key;  // language-table key of its label
    int sessions;
};
// "3-Session Pack", "5-Session Pack", "Yearly (12)", in button order.
std::span<const PackagePreset> packagePresets();

// What the insert receives.
struct NewPackage {
    std::string name;  // trimmed
    std::int64_t totalSessions = 0;
    std::int64_t price = 0;
    std::string currency;
    store::CalendarDate purchasedAt;
};

// The checked values of the form, or nothing when it cannot be saved yet (an
// empty name, fewer than one session, no valid purchase date); the form then
// simply stays open.
std::optional<NewPackage> validateSell(const SellForm& form);

// After a sale: closed, name and price empty, "3" sessions, purchase date
// today; the currency stays.
void resetSellForm(SellForm& form, store::CalendarDate today);

}  // namespace sl::billing
