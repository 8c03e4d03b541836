#pragma once
// Transit alert scanner: for one client, the instants in a window at which a
// transiting body makes an exact major aspect to a natal body (or returns to
// its own natal place), as alert labels with the UTC calendar date.
//
// Angles are degrees, geocentric apparent ecliptic of date, tropical zodiac;
// instants are UTC milliseconds since 1970-01-01T00:00:00Z (engine::UtcMs).
//
// Every function that needs positions comes twice: a template taking the
// position source (any callable double(engine::Body, engine::UtcMs) giving the
// longitude in [0, 360)), and a plain overload that uses the ephemeris
// library (engine::tropicalLongitude). The position source of a multi-threaded
// scan must be safe to call from several threads at once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/angles.hpp"
#include "engine/body.hpp"
#include "engine/instant.hpp"

namespace sl::timing {

struct AlertAspect {
    int degrees;
    std::string_view symbol;  // UTF-8, as written into alert labels
    std::string_view key;
};

// The aspects scanned, in scan order.
inline constexpr std::array<AlertAspect, 5> ASPECTS{{
    {0, "\u260C", "conjunction"},
    {60, "\u26B9", "sextile"},
    {90, "\u25A1", "square"},
    {120, "\u25B3", "trine"},
    {180, "\u260D", "opposition"},
}};

// One scan row: a transiting body against natal bodies with a set of aspects.
struct ScanRow {
    engine::Body transiting;
    std::array<engine::Body, 2> natal;
    int natalCount;
    std::array<int, 5> aspects;  // degrees
    int aspectCount;

    std::span<const engine::Body> natalBodies() const { return {natal.data(), std::size_t(natalCount)}; }
    bool scans(int degrees) const {
        return std::find(aspects.begin(), aspects.begin() + aspectCount, degrees) !=
               aspects.begin() + aspectCount;
    }
};

// The scan configuration. Its order is the order in which hits are produced,
// and with it which of two hits within 12 days survives. The Moon never
// transits (it moves too fast for a months-ahead warning); the outer three
// have no sextile.
inline constexpr std::array<ScanRow, 9> CONFIG{{
    {engine::Body::Sun, {engine::Body::Sun}, 1, {0}, 1},
    {engine::Body::Mars, {engine::Body::Mars, engine::Body::Sun}, 2, {0}, 1},
    {engine::Body::Jupiter, {engine::Body::Jupiter}, 1, {0}, 1},
    {engine::Body::Jupiter, {engine::Body::Sun, engine::Body::Moon}, 2, {0, 60, 90, 120, 180}, 5},
    {engine::Body::Saturn, {engine::Body::Saturn}, 1, {0}, 1},
    {engine::Body::Saturn, {engine::Body::Sun, engine::Body::Moon}, 2, {0, 60, 90, 120, 180}, 5},
    {engine::Body::Uranus, {engine::Body::Sun, engine::Body::Moon}, 2, {0, 90, 120, 180}, 4},
    {engine::Body::Neptune, {engine::Body::Sun, engine::Body::Moon}, 2, {0, 90, 120, 180}, 4},
    {engine::Body::Pluto, {engine::Body::Sun, engine::Body::Moon}, 2, {0, 90, 120, 180}, 4},
}};

// The natal longitudes computed per client.
inline constexpr std::array<engine::Body, 5> NATAL_BODIES{
    engine::Body::Sun, engine::Body::Moon, engine::Body::Mars, engine::Body::Jupiter,
    engine::Body::Saturn};

// The distinct transiting bodies of CONFIG in order of first appearance: the
// series of a transit table.
inline constexpr std::array<engine::Body, 7> TRANSIT_BODIES{
    engine::Body::Sun,    engine::Body::Mars,    engine::Body::Jupiter, engine::Body::Saturn,
    engine::Body::Uranus, engine::Body::Neptune, engine::Body::Pluto};

// The scan window: 30 days back and 180 days ahead of "now".
inline constexpr double kWindowBackMs = 2'592'000'000.0;
inline constexpr int kWindowDays = 210;
// Two hits of one label closer than this (in day numbers) are one alert.
inline constexpr std::int64_t kDuplicateDays = 12;
// A crossing needs both wrapped differences below this: it rejects the jump
// of the wrapped difference from +180 to -180, which is no crossing.
inline constexpr double kCrossingGuardDeg = 40.0;
// Halvings of the one-day bracket: leaves about 5.15 ms.
inline constexpr int kHalvings = 24;

// Body -> natal longitude; a body missing from the map is skipped by the scan.
using NatalLongitudes = std::map<engine::Body, double>;

struct TransitTable {
    engine::UtcMs start = 0;  // instant of sample 0
    int days = 0;             // one-day intervals; each series has days + 1 samples
    // One series per TRANSIT_BODIES entry (same index); sample n is taken at
    // start + n * kDayMs.
    std::array<std::vector<double>, TRANSIT_BODIES.size()> lon;

    const std::vector<double>& series(engine::Body body) const;
};

struct AlertHit {
    std::string transit_name;  // alert label
    std::string target_date;   // "YYYY-MM-DD", UTC calendar date of the exact instant

    bool operator==(const AlertHit&) const = default;
};

// "Solar Return" / "<Body> Return" for a conjunction of a body with itself,
// otherwise "Transit <Body> <symbol> Natal <Body>". Both forms of an aspect
// (waxing and waning) share one label.
std::string label(engine::Body transiting, engine::Body natal, int degrees, std::string_view symbol);

// The UTC calendar date "YYYY-MM-DD" of an instant. A fractional millisecond
// is cut toward zero first, as an ECMAScript Date does with its time value.
std::string utcDate(engine::UtcMs t);
// Whole days since 1970-01-01 of utcDate(t) (negative before).
std::int64_t utcDayOf(engine::UtcMs t);
// "YYYY-MM-DD" of a day count since 1970-01-01.
std::string dateOfDay(std::int64_t daysSinceEpoch);
// The day number of an instant: t / kDayMs rounded half up (so the same for
// any instant within 12 hours of a UTC midnight).
std::int64_t dayNumber(engine::UtcMs t);

namespace detail {

inline int sign(double x) { return (x > 0) - (x < 0); }

// One bracket found by the sampling step, with what the scan needs to turn it
// into a hit.
struct Crossing {
    std::uint8_t row;       // index into CONFIG
    std::uint8_t natal;     // index into CONFIG[row].natalBodies()
    std::uint8_t aspect;    // index into ASPECTS
    std::uint8_t series;    // index into TRANSIT_BODIES
    int interval;           // l: the bracket is [start + l day, start + (l + 1) day]
    double natalLon;        // N
    double target;          // T
    double fStart;          // wrap180(lon[l] - N - T)
};

std::size_t seriesIndex(engine::Body body);

// For each series of a transit table, the arc of the zodiac that the body
// sweeps during each run of kChunkDays intervals (all samples of the run,
// unwrapped step by step), widened by a margin far above rounding. An
// interval holds a crossing only when the target angle lies on the short arc
// between its two samples (the wrapped differences change sign and are both
// below 40°), so a run whose arc misses the target holds none: the bulk scan
// skips it without changing any result.
inline constexpr int kChunkDays = 8;

class CrossingIndex {
public:
    explicit CrossingIndex(const TransitTable& table);
    // May interval run `chunk` of series `series` hold a crossing of the
    // longitude `aim` (any value; taken modulo 360)?
    bool mayCross(std::size_t series, std::size_t chunk, double aim) const {
        return holds(m_arcs[series][chunk], aim);
    }
    // May any interval of the series hold one? (The slow bodies sweep a few
    // degrees in the whole window: most targets are ruled out at once.)
    bool mayCrossAnywhere(std::size_t series, double aim) const { return holds(m_whole[series], aim); }
    std::size_t chunks() const { return m_chunks; }

private:
    struct Arc {
        double from;   // degrees, [0, 360)
        double width;  // degrees counter-clockwise from `from`
    };
    static bool holds(const Arc& a, double aim) {
        if (a.width >= 360.0) return true;
        double u = aim - a.from;
        u -= 360.0 * std::floor(u / 360.0);
        return u <= a.width || u >= 360.0 - 1e-9;
    }
    static Arc sweep(const std::vector<double>& lon, int first, int last);

    std::size_t m_chunks = 0;
    std::array<std::vector<Arc>, TRANSIT_BODIES.size()> m_arcs;
    std::array<Arc, TRANSIT_BODIES.size()> m_whole{};
};

// Calls visit(const Crossing&) for every bracket of one client in scan order:
// CONFIG rows, natal bodies of the row, aspects, target angles A then 360 - A,
// intervals. With an index, runs of intervals that cannot hold a crossing are
// skipped (same brackets, same order).
template <class Visit>
void forEachCrossing(const NatalLongitudes& natal, const TransitTable& table, Visit&& visit,
                     const CrossingIndex* index = nullptr) {
    for (std::size_t r = 0; r < CONFIG.size(); ++r) {
        const ScanRow& row = CONFIG[r];
        const std::size_t s = seriesIndex(row.transiting);
        const std::vector<double>& lon = table.lon[s];
        const auto natalBodies = row.natalBodies();
        for (std::size_t nb = 0; nb < natalBodies.size(); ++nb) {
            auto found = natal.find(natalBodies[nb]);
            if (found == natal.end()) continue;
            const double n = found->second;
            for (std::size_t a = 0; a < ASPECTS.size(); ++a) {
                const int deg = ASPECTS[a].degrees;
                if (!row.scans(deg)) continue;
                double targets[2] = {double(deg), 360.0 - deg};
                const int targetCount = (deg == 0 || deg == 180) ? 1 : 2;
                for (int ti = 0; ti < targetCount; ++ti) {
                    const double t = targets[ti];
                    auto scanIntervals = [&](int from, int to) {
                        double c = engine::wrap180(lon[from] - n - t);
                        for (int l = from; l < to; ++l) {
                            const double p = engine::wrap180(lon[l + 1] - n - t);
                            if (sign(c) != sign(p) && std::fabs(c) < kCrossingGuardDeg &&
                                std::fabs(p) < kCrossingGuardDeg) {
                                visit(Crossing{std::uint8_t(r), std::uint8_t(nb), std::uint8_t(a),
                                               std::uint8_t(s), l, n, t, c});
                            }
                            c = p;
                        }
                    };
                    if (!index) {
                        scanIntervals(0, table.days);
                        continue;
                    }
                    if (!index->mayCrossAnywhere(s, n + t)) continue;
                    for (std::size_t k = 0; k < index->chunks(); ++k)
                        if (index->mayCross(s, k, n + t))
                            scanIntervals(int(k) * kChunkDays, std::min(int(k + 1) * kChunkDays, table.days));
                }
            }
        }
    }
}

// What a hit needs of its exact instant: the day number (for the 12-day rule)
// and the UTC day of the target date.
struct HitDay {
    std::int64_t dayNumber;
    std::int64_t utcDay;
};

inline HitDay hitDayOf(engine::UtcMs exact) { return {dayNumber(exact), utcDayOf(exact)}; }

// Keeps a hit unless a kept hit of the same label lies within 12 days.
class DuplicateFilter {
public:
    bool keep(const std::string& label, std::int64_t day) {
        auto& days = m_days[label];
        for (std::int64_t d : days)
            if (std::llabs(d - day) <= kDuplicateDays) return false;
        days.push_back(day);
        return true;
    }

private:
    std::unordered_map<std::string, std::vector<std::int64_t>> m_days;
};

std::string labelOf(const Crossing& c);

// Every label the configuration can produce, numbered: labelId(c) is the same
// number for crossings with the same label text.
int labelId(const Crossing& c);
int labelCount();
const std::string& labelText(int id);

// The 12-day rule by label number, reusable from client to client.
class DuplicateFilterById {
public:
    void reset() {
        if (m_days.size() != std::size_t(labelCount())) m_days.resize(std::size_t(labelCount()));
        for (auto& d : m_days) d.clear();
    }
    bool keep(int label, std::int64_t day) {
        auto& days = m_days[std::size_t(label)];
        for (std::int64_t d : days)
            if (std::llabs(d - day) <= kDuplicateDays) return false;
        days.push_back(day);
        return true;
    }

private:
    std::vector<std::vector<std::int64_t>> m_days;
};

}  // namespace detail

// ---- the scan steps -------------------------------------------------------

template <class Positions>
NatalLongitudes natalLongitudes(engine::UtcMs birth, Positions&& positions) {
    NatalLongitudes out;
    for (engine::Body b : NATAL_BODIES) out.emplace(b, positions(b, birth));
    return out;
}

template <class Positions>
TransitTable buildTransitTable(engine::UtcMs start, int days, Positions&& positions) {
    TransitTable table;
    table.start = start;
    table.days = days;
    for (std::size_t s = 0; s < TRANSIT_BODIES.size(); ++s) {
        auto& series = table.lon[s];
        series.reserve(std::size_t(days) + 1);
        // Sample by sample in date order: the ephemeris reads its file
        // segments sequentially.
        for (int n = 0; n <= days; ++n) series.push_back(positions(TRANSIT_BODIES[s], start + n * engine::kDayMs));
    }
    return table;
}

// The exact instant in [from, to] at which wrap180(lon(body) - natal - angle)
// changes sign: exactly 24 halvings, positions recomputed at every step.
template <class Positions>
engine::UtcMs bisect(engine::Body body, double natal, double angle, engine::UtcMs from, engine::UtcMs to,
                     Positions&& positions) {
    auto f = [&](engine::UtcMs t) { return engine::wrap180(positions(body, t) - natal - angle); };
    double lo = from, hi = to, fLo = f(lo);
    for (int i = 0; i < kHalvings; ++i) {
        const double mid = (lo + hi) / 2;
        const double fMid = f(mid);
        if (detail::sign(fMid) == detail::sign(fLo)) {
            lo = mid;
            fLo = fMid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

// The hits of one client in scan order, with the 12-day de-duplication.
template <class Positions>
std::vector<AlertHit> findClientAspects(const NatalLongitudes& natal, const TransitTable& table,
                                        Positions&& positions) {
    std::vector<AlertHit> hits;
    detail::DuplicateFilter filter;
    detail::forEachCrossing(natal, table, [&](const detail::Crossing& c) {
        const engine::UtcMs from = table.start + c.interval * engine::kDayMs;
        const engine::Body body = TRANSIT_BODIES[c.series];
        const engine::UtcMs exact = bisect(body, c.natalLon, c.target, from, from + engine::kDayMs, positions);
        std::string name = detail::labelOf(c);
        if (filter.keep(name, dayNumber(exact))) hits.push_back({std::move(name), utcDate(exact)});
    });
    return hits;
}

// ---- the bulk scan --------------------------------------------------------

namespace detail {

// Resolves one bracket to its hit day with the same halvings as bisect(), but
// stops as soon as the remaining bracket lies inside one half of a UTC day:
// the exact instant bisect() returns lies strictly inside every bracket of the
// sequence (the last one is ~5.15 ms wide and the result is its middle), so
// from then on its UTC date and its rounded day number are fixed. `at` gives
// the longitude of the transiting body at an instant; the value at the
// bracket start is the table sample, fStart.
template <class At>
HitDay resolveCrossing(const Crossing& c, engine::UtcMs from, At&& at) {
    constexpr double kHalfDay = engine::kDayMs / 2;
    double lo = from, hi = from + engine::kDayMs, fLo = c.fStart;
    for (int i = 0;; ++i) {
        if (lo > 0) {
            // The half-day [j * 12 h, (j + 1) * 12 h] holding lo, with exact
            // comparisons (the products are whole numbers well below 2^53).
            double j = std::floor(lo / kHalfDay);
            while (j * kHalfDay > lo) j -= 1;
            while ((j + 1) * kHalfDay <= lo) j += 1;
            if (hi <= (j + 1) * kHalfDay) {
                const auto half = static_cast<std::int64_t>(j);
                const std::int64_t day = half / 2;  // half >= 0 since lo > 0
                return {(half & 1) ? day + 1 : day, day};
            }
        }
        if (i == kHalvings) break;
        const double mid = (lo + hi) / 2;
        const double fMid = engine::wrap180(at(mid) - c.natalLon - c.target);
        if (sign(fMid) == sign(fLo)) {
            lo = mid;
            fLo = fMid;
        } else {
            hi = mid;
        }
    }
    return hitDayOf((lo + hi) / 2);
}

// Resolves the brackets [begin, end) that all share one transiting body and
// one interval, remembering each instant's position: brackets of different
// clients in one interval start with the same halvings.
template <class Positions>
void resolveGroup(const TransitTable& table, const Crossing* const* begin, const Crossing* const* end,
                  HitDay* out, Positions& positions) {
    if (begin == end) return;
    const Crossing& first = **begin;
    const engine::Body body = TRANSIT_BODIES[first.series];
    const engine::UtcMs from = table.start + first.interval * engine::kDayMs;
    std::vector<std::pair<double, double>> memo;  // instant -> longitude; few entries
    auto at = [&](double t) {
        for (const auto& [instant, lon] : memo)
            if (instant == t) return lon;
        const double lon = positions(body, t);
        memo.emplace_back(t, lon);
        return lon;
    };
    for (auto it = begin; it != end; ++it, ++out) *out = resolveCrossing(**it, from, at);
}

// Runs fn(0) … fn(threads - 1), fn(0) on the calling thread. Every thread is
// joined before this returns (also when starting one fails); the first
// exception of any of them is then rethrown.
template <class Fn>
void runOnThreads(int threads, Fn&& fn) {
    if (threads <= 1) {
        fn(0);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
    {
        std::vector<std::jthread> pool;  // declared after `errors`: joined before it goes
        pool.reserve(std::size_t(threads) - 1);
        for (int t = 1; t < threads; ++t)
            pool.emplace_back([&, t] {
                try {
                    fn(t);
                } catch (...) {
                    errors[std::size_t(t)] = std::current_exception();
                }
            });
        try {
            fn(0);
        } catch (...) {
            errors[0] = std::current_exception();
        }
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace detail

struct ScanOptions {
    int threads = 2;
};

// The hits of many clients at once: result[i] equals
// findClientAspects(natal[i], table) for every i, computed in an order that
// suits the ephemeris:
//   1. the brackets of all clients, grouped by transiting body and interval,
//      resolved in date order with shared positions (resolveCrossing);
//   2. the labels and the 12-day rule per client in scan order.
// Step 1 runs on `threads` threads; an exception on any thread is rethrown
// here after all threads have ended.
template <class Positions>
std::vector<std::vector<AlertHit>> scanNatals(std::span<const NatalLongitudes> natal, const TransitTable& table,
                                              Positions&& positions, ScanOptions options = {}) {
    const std::size_t n = natal.size();
    const int threads = std::max(1, std::min<int>(options.threads, int(n)));

    const detail::CrossingIndex index(table);
    std::vector<std::vector<detail::Crossing>> crossings(n);
    detail::runOnThreads(threads, [&](int t) {
        for (std::size_t i = n * std::size_t(t) / std::size_t(threads); i < n * std::size_t(t + 1) / std::size_t(threads); ++i)
            detail::forEachCrossing(
                natal[i], table, [&](const detail::Crossing& c) { crossings[i].push_back(c); }, &index);
    });

    // Group by (body, interval), body by body in date order.
    const std::size_t groupCount = TRANSIT_BODIES.size() * std::size_t(std::max(table.days, 0));
    auto groupOf = [&](const detail::Crossing& c) {
        return std::size_t(c.series) * std::size_t(table.days) + std::size_t(c.interval);
    };
    std::vector<std::size_t> groupStart(groupCount + 1, 0);
    for (const auto& list : crossings)
        for (const auto& c : list) ++groupStart[groupOf(c) + 1];
    for (std::size_t g = 0; g < groupCount; ++g) groupStart[g + 1] += groupStart[g];
    const std::size_t total = groupStart[groupCount];
    std::vector<const detail::Crossing*> sorted(total);
    std::vector<std::size_t> slotOf;  // crossing, in client and scan order -> its slot in `sorted`
    slotOf.reserve(total);
    {
        std::vector<std::size_t> fill(groupStart.begin(), groupStart.end() - 1);
        for (const auto& list : crossings)
            for (const auto& c : list) {
                const std::size_t slot = fill[groupOf(c)]++;
                sorted[slot] = &c;
                slotOf.push_back(slot);
            }
    }

    // Each thread takes a run of whole groups holding about its share of the
    // brackets.
    std::vector<detail::HitDay> days(total);
    std::vector<std::size_t> groupSplit(std::size_t(threads) + 1, groupCount);
    groupSplit[0] = 0;
    for (std::size_t t = 1; t < std::size_t(threads); ++t) {
        const std::size_t want = total * t / std::size_t(threads);
        const auto at = std::lower_bound(groupStart.begin(), groupStart.end() - 1, want);
        groupSplit[t] = std::max(std::size_t(at - groupStart.begin()), groupSplit[t - 1]);
    }
    detail::runOnThreads(threads, [&](int t) {
        for (std::size_t g = groupSplit[std::size_t(t)]; g < groupSplit[std::size_t(t) + 1]; ++g)
            detail::resolveGroup(table, sorted.data() + groupStart[g], sorted.data() + groupStart[g + 1],
                                 days.data() + groupStart[g], positions);
    });

    // Labels and the 12-day rule, in each client's scan order.
    std::vector<std::size_t> firstSlot(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) firstSlot[i + 1] = firstSlot[i] + crossings[i].size();
    std::vector<std::vector<AlertHit>> result(n);
    detail::runOnThreads(threads, [&](int t) {
        detail::DuplicateFilterById filter;
        for (std::size_t i = n * std::size_t(t) / std::size_t(threads); i < n * std::size_t(t + 1) / std::size_t(threads); ++i) {
            filter.reset();
            std::size_t next = firstSlot[i];
            for (const auto& c : crossings[i]) {
                const detail::HitDay& d = days[slotOf[next++]];
                const int id = detail::labelId(c);
                if (filter.keep(id, d.dayNumber)) result[i].push_back({detail::labelText(id), dateOfDay(d.utcDay)});
            }
        }
    });
    return result;
}

// Natal longitudes of many births, computed in date order (the ephemeris
// reads its file segments sequentially; a jump of decades costs ten times
// more), each of `threads` threads taking a contiguous run of that order.
// The result is in the order of `births`.
// `failures` (optional): instead of ending the run, a birth whose positions
// cannot be computed (an instant outside the ephemeris, not a number) gets no
// longitudes, so the scan finds nothing for it, and the reason in
// (*failures)[i]; the entries of the others stay empty.
template <class Positions>
std::vector<NatalLongitudes> natalLongitudesOf(std::span<const engine::UtcMs> births, Positions&& positions,
                                               ScanOptions options = {},
                                               std::vector<std::string>* failures = nullptr) {
    const std::size_t n = births.size();
    if (failures) failures->assign(n, std::string());
    const int threads = std::max(1, std::min<int>(options.threads, int(n)));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return births[a] < births[b]; });
    std::vector<NatalLongitudes> natal(n);
    detail::runOnThreads(threads, [&](int t) {
        for (std::size_t k = n * std::size_t(t) / std::size_t(threads); k < n * std::size_t(t + 1) / std::size_t(threads); ++k) {
            const std::size_t i = order[k];
            if (!failures) {
                natal[i] = natalLongitudes(births[i], positions);
                continue;
            }
            try {
                natal[i] = natalLongitudes(births[i], positions);
            } catch (const std::exception& e) {
                natal[i].clear();  // each thread writes only its own entries
                (*failures)[i] = e.what()[0] ? e.what() : "positions not computable";
            }
        }
    });
    return natal;
}

// scanNatals(natalLongitudesOf(births)): result[i] equals
// findClientAspects(natalLongitudes(births[i]), table).
// `failures`: see natalLongitudesOf.
template <class Positions>
std::vector<std::vector<AlertHit>> scanClients(std::span<const engine::UtcMs> births, const TransitTable& table,
                                               Positions&& positions, ScanOptions options = {},
                                               std::vector<std::string>* failures = nullptr) {
    const auto natal = natalLongitudesOf(births, positions, options, failures);
    return scanNatals(natal, table, positions, options);
}

// ---- with the ephemeris library -------------------------------------------

NatalLongitudes natalLongitudes(engine::UtcMs birth);
TransitTable buildTransitTable(engine::UtcMs start, int days);
engine::UtcMs bisect(engine::Body body, double natal, double angle, engine::UtcMs from, engine::UtcMs to);
std::vector<AlertHit> findClientAspects(const NatalLongitudes& natal, const TransitTable& table);
std::vector<std::vector<AlertHit>> scanClients(std::span<const engine::UtcMs> births, const TransitTable& table,
                                               ScanOptions options = {},
                                               std::vector<std::string>* failures = nullptr);

// The table of the scan window that starts 30 days before `now`.
TransitTable windowTable(engine::UtcMs now);

}  // namespace sl::timing
