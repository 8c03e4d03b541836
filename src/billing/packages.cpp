#include "billing/packages.hpp"

#include "billing/text.hpp"
#include "money/amounts.hpp"

#include <algorithm>
#include <array>

namespace sl::billing {

using money::leadingWholeNumber;
using money::parseAmount;

PackageProgress packageProgress(const Package& package, const UsedCounts& used) {
    PackageProgress p;
    auto it = used.find(package.id);
    p.used = it == used.end() ? 0 : it->second;
    p.total = package.total_sessions;
    p.remaining = std::max<std::int64_t>(0, p.total - p.used);
    p.complete = p.used >= p.total;
    if (p.total > 0) p.percent = std::min(100.0, static_cast<double>(p.used) / static_cast<double>(p.total) * 100.0);
    return p;
}

ClientPackages clientPackagesFromRows(const store::Rows& allPackages, const store::Rows& clientSessions,
                                      std::string_view clientId) {
    ClientPackages out;
    for (const auto& row : allPackages)
        if (row.has("client_id") && row.text("client_id") == clientId) out.packages.push_back(packageFromRow(row));
    // Load order: purchase date, then the order of sale.
    std::stable_sort(out.packages.begin(), out.packages.end(), [](const Package& a, const Package& b) {
        if (a.purchased_at != b.purchased_at) return a.purchased_at < b.purchased_at;
        if (a.created_at != b.created_at) return a.created_at < b.created_at;
        return a.id < b.id;
    });
    for (const auto& row : clientSessions) {
        if (!row.has("package_id") || row.isNull("package_id")) continue;
        if (row.has("client_id") && row.text("client_id") != clientId) continue;
        ++out.used[row.text("package_id")];
    }
    return out;
}

std::optional<std::string> choosePackage(std::span<const Package> loadOrder, const UsedCounts& used) {
    const Package* best = nullptr;
    for (const auto& p : loadOrder) {
        if (packageProgress(p, used).remaining <= 0) continue;
        // Strictly earlier only: among equal dates the first in load order stays.
        if (!best || p.purchased_at < best->purchased_at) best = &p;
    }
    if (!best) return std::nullopt;
    return best->id;
}

NextWindows nextIdealWindows(std::span<const store::Row> alerts, std::int64_t nowMs) {
    NextWindows windows;
    store::ColumnPlaces<2> at{{"client_id", "target_date"}};
    for (const auto& row : alerts) {
        const store::Value* client = at.field(row, 0);
        const store::Value* target = at.field(row, 1);
        if (!client || !target || client->isNull() || target->isNull()) continue;
        const store::CalendarDate day = target->asDate();
        if (day.utcMillis() < nowMs) continue;
        std::string id = client->asText();
        if (id.empty()) continue;
        auto it = windows.find(id);
        if (it == windows.end()) windows.emplace(std::move(id), day);
        else if (day < it->second) it->second = day;
    }
    return windows;
}

std::span<const PackagePreset> packagePresets() {
    static constexpr std::array<PackagePreset, 3> kPresets{{
        {"packagePreset3", 3},
        {"packagePreset5", 5},
        {"packagePresetYear", 12},
    }};
    return kPresets;
}

std::optional<NewPackage> validateSell(const SellForm& form) {
    NewPackage p;
    p.name = std::string(trimText(form.name));
    if (p.name.empty()) return std::nullopt;
    auto sessions = leadingWholeNumber(form.sessions);
    if (!sessions || *sessions < 1) return std::nullopt;
    auto date = store::CalendarDate::parse(form.purchasedAt);
    if (!date) return std::nullopt;
    p.totalSessions = *sessions;
    p.price = parseAmount(form.price);
    p.currency = form.currency.empty() ? "$" : form.currency;
    p.purchasedAt = *date;
    return p;
}

void resetSellForm(SellForm& form, store::CalendarDate today) {
    form.open = false;
    form.name.clear();
    form.sessions = std::string(1, '3');  // not = "3": GCC 12 raises a false -Wrestrict there
    form.price.clear();
    form.purchasedAt = today.iso();
}

}  // namespace sl::billing
