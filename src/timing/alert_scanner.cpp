/*
 * Holds the non-template half of the scanner: date arithmetic, label text, the arcs that let the
 * bulk scan skip runs of days, and overloads that bind the scan templates to the ephemeris
 * library. Instants become day counts first and calendar text last, so duplicates can be judged on
 * plain integers. A crossing carries only indices, which select a number in a label table built
 * once and then only read. A CrossingIndex describes the table it was built from and must be used
 * with that same table.
 */
#include "timing/alert_scanner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/ephemeris.hpp"

namespace sl::timing {

namespace {

// The key becomes part of the stored alert name, and storeHits recognises existing rows by that
// name, so changing a key makes old alerts look new.
std::string_view bodyName(engine::Body body) {
    for (const auto& def : engine::kBodies)
        if (def.body == body) return def.key;
    throw std::invalid_argument("alert scanner: body without a name");
}

double libraryLongitude(engine::Body body, engine::UtcMs t) { return engine::tropicalLongitude(body, t); }

// Civil date from days since 1970-01-01, proleptic Gregorian (H. Hinnant,
// "chrono-Compatible Low-Level Date Algorithms", civil_from_days).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01, so that a leap day falls at the end of a year. Day 0 gives era 4,
    // yoe 369, doy 306 and mp 10, hence 1970-01-01.
    z += 719468;
    // Division truncates toward zero; the shift by 146096 makes it round down for negative days.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

const std::vector<double>& TransitTable::series(engine::Body body) const {
    return lon[detail::seriesIndex(body)];
}

std::string label(engine::Body transiting, engine::Body natal, int degrees, std::string_view symbol) {
    if (degrees == 0 && transiting == natal)
        return transiting == engine::Body::Sun ? std::string("Solar Return")
                                               : fmt::format("{} Return", bodyName(transiting));
    return fmt::format("Transit {} {} Natal {}", bodyName(transiting), symbol, bodyName(natal));
}

std::int64_t utcDayOf(engine::UtcMs t) {
    const auto ms = static_cast<std::int64_t>(std::trunc(t));
    constexpr std::int64_t day = 86'400'000;
    // Rounds down before 1970 as well: -1 ms gives day -1, and so does exactly -86,400,000 ms.
    return ms >= 0 ? ms / day : -((-ms + day - 1) / day);
}

std::string dateOfDay(std::int64_t daysSinceEpoch) {
    std::int64_t y;
    unsigned m, d;
    civilFromDays(daysSinceEpoch, y, m, d);
    // The padding keeps years 0 to 9999 at ten characters, the length storeHits insists on.
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::string utcDate(engine::UtcMs t) { return dateOfDay(utcDayOf(t)); }

std::int64_t dayNumber(engine::UtcMs t) {
    // Half up, also for negative values (ECMAScript Math.round).
    const double x = t / engine::kDayMs;
    const double f = std::floor(x);
    return static_cast<std::int64_t>(x - f >= 0.5 ? f + 1 : f);
}

namespace detail {

std::size_t seriesIndex(engine::Body body) {
    for (std::size_t s = 0; s < TRANSIT_BODIES.size(); ++s)
        if (TRANSIT_BODIES[s] == body) return s;
    throw std::invalid_argument("alert scanner: body is not a transiting body");
}

CrossingIndex::Arc CrossingIndex::sweep(const std::vector<double>& lon, int first, int last) {
    // Far above the rounding of a few hundred sums of degrees (~1e-11), far
    // below any motion that matters.
    constexpr double kMargin = 1e-6;
    double offset = 0, lo = 0, hi = 0;
    for (int i = first; i < last; ++i) {
        // Adding wrapped steps keeps the path continuous across 0°: samples 359, 1, 2 give offsets
        // 2 and 3, an arc of 3° from 359°. Backward motion lowers `lo` instead.
        offset += engine::wrap180(lon[std::size_t(i) + 1] - lon[std::size_t(i)]);
        lo = std::min(lo, offset);
        hi = std::max(hi, offset);
    }
    return {engine::norm360(lon[std::size_t(first)] + lo - kMargin), hi - lo + 2 * kMargin};
}

CrossingIndex::CrossingIndex(const TransitTable& table) {
    const int days = std::max(table.days, 0);
    // Rounds up so that a short last run is kept: 210 days make 27 runs, the last with two
    // intervals.
    m_chunks = std::size_t((days + kChunkDays - 1) / kChunkDays);
    for (std::size_t s = 0; s < TRANSIT_BODIES.size(); ++s) {
        const auto& lon = table.lon[s];
        m_whole[s] = sweep(lon, 0, days);
        m_arcs[s].reserve(m_chunks);
        for (std::size_t k = 0; k < m_chunks; ++k) {
            const int first = int(k) * kChunkDays;
            // Neighbouring runs share their boundary sample, so no interval falls between two
            // arcs.
            m_arcs[s].push_back(sweep(lon, first, std::min(first + kChunkDays, days)));
        }
    }
}

namespace {

struct LabelTable {
    // id[row][natal][aspect], -1 where the row does not scan the aspect.
    std::array<std::array<std::array<int, ASPECTS.size()>, 2>, CONFIG.size()> id;
    std::vector<std::string> text;

    LabelTable() {
        for (std::size_t r = 0; r < CONFIG.size(); ++r)
            for (std::size_t nb = 0; nb < 2; ++nb)
                for (std::size_t a = 0; a < ASPECTS.size(); ++a) {
                    int& slot = id[r][nb][a];
                    slot = -1;
                    // A row with one natal body leaves its second array entry unset by the
                    // configuration, so natalCount must be checked before that entry is used.
                    if (int(nb) >= CONFIG[r].natalCount || !CONFIG[r].scans(ASPECTS[a].degrees)) continue;
                    std::string t = label(CONFIG[r].transiting, CONFIG[r].natal[nb], ASPECTS[a].degrees,
                                          ASPECTS[a].symbol);
                    auto same = std::find(text.begin(), text.end(), t);
                    // Equal texts must share one number, because the 12-day rule compares numbers
                    // only. For a new text this is the index it is about to get, taken before
                    // push_back can invalidate the iterator.
                    slot = int(same - text.begin());
                    if (same == text.end()) text.push_back(std::move(t));
                }
    }
};

const LabelTable& labelTable() {
    // Initialisation of a local static is thread-safe, which matters because the scan threads may
    // arrive here together.
    static const LabelTable table;
    return table;
}

}  // namespace

int labelId(const Crossing& c) { return labelTable().id[c.row][c.natal][c.aspect]; }
int labelCount() { return int(labelTable().text.size()); }
const std::string& labelText(int id) { return labelTable().text[std::size_t(id)]; }

std::string labelOf(const Crossing& c) {
    const ScanRow& row = CONFIG[c.row];
    const AlertAspect& aspect = ASPECTS[c.aspect];
    return label(row.transiting, row.natal[c.natal], aspect.degrees, aspect.symbol);
}

}  // namespace detail

NatalLongitudes natalLongitudes(engine::UtcMs birth) { return natalLongitudes(birth, libraryLongitude); }

TransitTable buildTransitTable(engine::UtcMs start, int days) {
    return buildTransitTable(start, days, libraryLongitude);
}

// The bracket is not checked: without a sign change every halving raises the lower end and the
// result lands just short of `to`. A bracket wider than a day also gives a proportionally coarser
// result.
engine::UtcMs bisect(engine::Body body, double natal, double angle, engine::UtcMs from, engine::UtcMs to) {
    return bisect(body, natal, angle, from, to, libraryLongitude);
}

std::vector<AlertHit> findClientAspects(const NatalLongitudes& natal, const TransitTable& table) {
    return findClientAspects(natal, table, libraryLongitude);
}

std::vector<std::vector<AlertHit>> scanClients(std::span<const engine::UtcMs> births, const TransitTable& table,
                                               ScanOptions options, std::vector<std::string>* failures) {
    return scanClients(births, table, libraryLongitude, options, failures);
}

// Samples fall at the time of day of `now`, not at midnight, so an interval can span two UTC dates
// and its number alone does not give the target date.
TransitTable windowTable(engine::UtcMs now) { return buildTransitTable(now - kWindowBackMs, kWindowDays); }

}  // namespace sl::timing
