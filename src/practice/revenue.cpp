#include "practice/revenue.hpp"

#include "i18n/number_format.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace sl::practice {

using money::roundMoney;

namespace {

// Index of `currency` in `order`, appending it when new.
std::size_t currencyIndex(std::vector<std::string>& order, std::string_view currency) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == currency) return i;
    order.emplace_back(currency);
    return order.size() - 1;
}

std::string localeOr(std::string_view numberLocale) {
    return numberLocale.empty() ? i18n::systemNumberLocale() : std::string(numberLocale);
}

}  // namespace

std::int64_t itemRevenue(const billing::Session& session) {
    return session.package_id.empty() && session.appt_status.empty() ? session.fee : 0;
}

std::int64_t itemRevenue(const billing::Package& package) { return package.price; }

std::string moneyText(std::string_view currency, std::int64_t amount, std::string_view numberLocale) {
    return std::string(currency) + i18n::formatInteger(amount, localeOr(numberLocale));
}

std::string moneyText(std::string_view currency, double amount, std::string_view numberLocale) {
    return std::string(currency) + i18n::formatDecimal(amount, 2, localeOr(numberLocale));
}

std::string bookedAheadText(std::span<const billing::Session> bookings, store::CalendarDate today,
                            std::string_view numberLocale) {
    std::vector<std::string> order;
    std::vector<std::int64_t> sums;
    for (const auto& s : bookings) {
        if (s.appt_status != "scheduled" && s.appt_status != "confirmed") continue;
        if (s.session_date < today) continue;
        const std::size_t i = currencyIndex(order, billing::shownCurrency(s.currency));
        if (i == sums.size()) sums.push_back(0);
        sums[i] += s.fee;
    }
    std::string out;
    const std::string locale = localeOr(numberLocale);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!out.empty()) out += " + ";
        out += moneyText(order[i], sums[i], locale);
    }
    return out;
}

std::vector<CurrencyAmount> annualRevenue(std::span<const billing::Session> sessions,
                                          std::span<const billing::Package> packages, int year) {
    std::vector<std::string> order;
    std::vector<std::int64_t> sums;
    auto add = [&](std::string_view currency, std::int64_t amount) {
        std::size_t i = currencyIndex(order, currency);
        if (i == sums.size()) sums.push_back(0);
        sums[i] += amount;
    };
    for (const auto& s : sessions) {
        if (s.session_date.year != year) continue;
        std::int64_t r = itemRevenue(s);
        if (r != 0) add(billing::shownCurrency(s.currency), r);
    }
    for (const auto& p : packages)
        if (p.purchased_at.year == year) add(billing::shownCurrency(p.currency), itemRevenue(p));
    std::vector<CurrencyAmount> out;
    out.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) out.push_back({std::move(order[i]), sums[i]});
    return out;
}

std::string annualRevenueText(std::span<const billing::Session> sessions, std::span<const billing::Package> packages,
                              int year, std::string_view emptyCurrency, std::string_view numberLocale) {
    const std::string locale = localeOr(numberLocale);
    auto totals = annualRevenue(sessions, packages, year);
    if (totals.empty()) return moneyText(emptyCurrency.empty() ? "$" : emptyCurrency, std::int64_t{0}, locale);
    std::string text;
    for (const auto& t : totals) {
        if (!text.empty()) text += " + ";
        text += moneyText(t.currency, t.amount, locale);
    }
    return text;
}

std::string firstCharacters(std::string_view text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i = std::min(text.size(), i + len);
        ++count;
    }
    return std::string(text.substr(0, i));
}

RevenueSeries buildRevenueSeries(std::span<const billing::Session> sessions,
                                 std::span<const billing::Package> packages, int year,
                                 const std::array<std::string_view, 12>& monthNames) {
    RevenueSeries series;
    series.year = year;
    // amounts[month][currency index]
    std::array<std::vector<std::int64_t>, 12> amounts;
    auto add = [&](std::string_view currency, int month, std::int64_t amount) {
        std::size_t i = currencyIndex(series.currencies, currency);
        auto& m = amounts[static_cast<std::size_t>(month - 1)];
        if (m.size() <= i) m.resize(i + 1, 0);
        m[i] += amount;
    };
    for (const auto& s : sessions) {
        if (s.session_date.year != year) continue;
        std::int64_t r = itemRevenue(s);
        if (r != 0) add(billing::shownCurrency(s.currency), s.session_date.month, r);
    }
    for (const auto& p : packages)
        if (p.purchased_at.year == year) add(billing::shownCurrency(p.currency), p.purchased_at.month, itemRevenue(p));

    series.annualTotals.assign(series.currencies.size(), 0);
    for (std::size_t t = 0; t < 12; ++t) {
        auto& month = series.months[t];
        month.label = firstCharacters(monthNames[t], 3);
        for (std::size_t i = 0; i < series.currencies.size(); ++i) {
            std::int64_t v = i < amounts[t].size() ? amounts[t][i] : 0;
            month.byCurrency.push_back({series.currencies[i], v});
            month.total += v;
            series.annualTotals[i] += v;
        }
    }
    return series;
}

double targetFromSetting(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || text.empty() || !std::isfinite(v) || v < 0) return 0;
    (void)end;  // a number followed by other text reads as its number ("1000 $")
    return v;
}

PracticeHealth computePracticeHealth(std::span<const billing::Session> sessions,
                                     std::span<const billing::Package> packages,
                                     std::span<const std::string> activeClientIds, double target,
                                     std::string_view targetCurrency, std::int64_t nowMs) {
    PracticeHealth h;
    h.currency = targetCurrency.empty() ? "$" : std::string(targetCurrency);
    h.target = std::isfinite(target) && target > 0 ? target : 0;
    const std::string_view c = h.currency;

    // The current UTC month, [monthStart, monthEnd) in ms.
    const std::int64_t dayMs = 86'400'000;
    const std::int64_t today = nowMs >= 0 ? nowMs / dayMs : -((-nowMs + dayMs - 1) / dayMs);
    const store::CalendarDate now = store::CalendarDate::fromDaysSinceEpoch(today);
    const std::int64_t monthStart = store::CalendarDate{now.year, now.month, 1}.utcMillis();
    const std::int64_t monthEnd = (now.month == 12 ? store::CalendarDate{now.year + 1, 1, 1}
                                                   : store::CalendarDate{now.year, now.month + 1, 1})
                                      .utcMillis();
    auto inMonth = [&](const store::CalendarDate& d) {
        std::int64_t ms = d.utcMillis();
        return ms >= monthStart && ms < monthEnd;
    };

    double month = 0;
    struct ClientFigures {
        std::int64_t latestMs = std::numeric_limits<std::int64_t>::min();
        double sum = 0;
        std::int64_t count = 0;
    };
    std::unordered_map<std::string_view, ClientFigures> byClient;
    double sum = 0;
    std::int64_t count = 0;
    for (const auto& s : sessions) {
        const bool inC = billing::shownCurrency(s.currency) == c;
        if (inC && inMonth(s.session_date)) month += static_cast<double>(itemRevenue(s));
        auto& f = byClient[s.client_id];
        f.latestMs = std::max(f.latestMs, s.session_date.utcMillis());
        // The average paid session: logged, paid sessions only (what an
        // appointment was booked at is not yet earned).
        if (inC && itemRevenue(s) > 0) {
            sum += static_cast<double>(s.fee);
            ++count;
            f.sum += static_cast<double>(s.fee);
            ++f.count;
        }
    }
    for (const auto& p : packages)
        if (billing::shownCurrency(p.currency) == c && inMonth(p.purchased_at)) month += static_cast<double>(p.price);

    h.monthRevenue = roundMoney(month);
    h.avgSessionValue = count > 0 ? roundMoney(sum / static_cast<double>(count)) : 0;
    h.remaining = roundMoney(std::max(0.0, h.target - h.monthRevenue));
    h.sessionsToGoal = h.remaining > 0 && h.avgSessionValue > 0
                           ? static_cast<std::int64_t>(std::ceil(h.remaining / h.avgSessionValue))
                           : 0;
    h.pct = h.target > 0 ? roundMoney(h.monthRevenue / h.target * 100) : 0;

    double atRisk = 0;
    for (const auto& id : activeClientIds) {
        auto it = byClient.find(id);
        if (it == byClient.end()) continue;  // never seen: not dormant
        const auto& f = it->second;
        if (nowMs - f.latestMs <= kDormancyMs) continue;
        ++h.dormantCount;
        atRisk += f.count > 0 ? f.sum / static_cast<double>(f.count) : h.avgSessionValue;
    }
    h.dormantAtRisk = roundMoney(atRisk);
    return h;
}

}  // namespace sl::practice
