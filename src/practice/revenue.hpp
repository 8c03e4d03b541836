#pragma once
// Revenue, derived on demand from the sessions and packages of all clients
// (nothing of it is stored), and the practice-health figures. Pure: no I/O,
// no markup. Currencies are never converted or added across: every figure is
// per currency symbol.
#include "billing/records.hpp"
#include "money/money.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl::practice {

// What an item earns: a logged session its fee unless it draws down a
// package (then 0); a package its price, in the month of its purchase date.
// An appointment (booked, confirmed or no-show: `appt_status` set) has earned
// nothing yet -- it becomes revenue once it is marked as held, and never by
// being booked, so a booking and the session it turns into cannot count twice.
std::int64_t itemRevenue(const billing::Session& session);
std::int64_t itemRevenue(const billing::Package& package);

struct CurrencyAmount {
    std::string currency;  // the symbol, "$" for an empty stored one
    std::int64_t amount = 0;
};

// The currency symbol immediately followed by the amount with digit grouping
// in the number locale `numberLocale` ("" = the computer's): "$1,240".
std::string moneyText(std::string_view currency, std::int64_t amount, std::string_view numberLocale = {});
std::string moneyText(std::string_view currency, double amount, std::string_view numberLocale = {});

// This year's revenue per currency: sessions of the year with a revenue other
// than 0 (in list order, newest first as loaded), then packages purchased in
// the year (in load order); currencies in order of first appearance.
std::vector<CurrencyAmount> annualRevenue(std::span<const billing::Session> sessions,
                                          std::span<const billing::Package> packages, int year);

// The dashboard figure: "$1,240 + €300"; with no currency at all
// `emptyCurrency` followed by "0".
// The fees of the bookings (scheduled or confirmed) dated `today` or later,
// per currency in order of first appearance, grouped: "$240 + €90"; "" when
// there are none. Booked income is not revenue: it is shown apart.
std::string bookedAheadText(std::span<const billing::Session> bookings, store::CalendarDate today,
                            std::string_view numberLocale = {});

std::string annualRevenueText(std::span<const billing::Session> sessions, std::span<const billing::Package> packages,
                              int year, std::string_view emptyCurrency = "$", std::string_view numberLocale = {});

struct RevenueMonth {
    std::string label;                       // first three characters of the month's name
    std::vector<CurrencyAmount> byCurrency;  // one per series currency, in series order
    std::int64_t total = 0;                  // plain sum over currencies: empty or not
};

struct RevenueSeries {
    int year = 1970;
    std::array<RevenueMonth, 12> months;
    std::vector<std::string> currencies;  // in order of first appearance
    std::vector<std::int64_t> annualTotals;  // per currency, same order
};

// The monthly series of `year`. `monthNames` are the language's month names,
// January first; each label is the first three characters (code points).
// Sessions with revenue 0 add nothing; every package of the year adds its
// currency, even at price 0.
RevenueSeries buildRevenueSeries(std::span<const billing::Session> sessions,
                                 std::span<const billing::Package> packages, int year,
                                 const std::array<std::string_view, 12>& monthNames);

// The first n code points of a UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t n);

// Figures are rounded to cents with money::roundMoney.
struct PracticeHealth {
    std::string currency;     // the target currency c
    double target = 0;        // T
    double monthRevenue = 0;  // in c, this UTC month
    double pct = 0;           // of T, 0 without a target
    double remaining = 0;
    double avgSessionValue = 0;
    std::int64_t sessionsToGoal = 0;
    std::int64_t dormantCount = 0;
    double dormantAtRisk = 0;
};

// Clients not seen for longer than this are dormant: 120 days in ms.
inline constexpr std::int64_t kDormancyMs = 10'368'000'000;

// The target amount as the settings hold it: a readable number, negative or
// unreadable → 0.
double targetFromSetting(std::string_view text);

// `nowMs`: UTC milliseconds; the current month is the UTC month of now.
// `targetCurrency` "" counts as "$".
PracticeHealth computePracticeHealth(std::span<const billing::Session> sessions,
                                     std::span<const billing::Package> packages,
                                     std::span<const std::string> activeClientIds, double target,
                                     std::string_view targetCurrency, std::int64_t nowMs);

}  // namespace sl::practice
