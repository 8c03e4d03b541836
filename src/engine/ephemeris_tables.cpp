#include "engine/ephemeris_tables.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/angles.hpp"

// Layout written by tools/ephemeris_tables: a 16-byte header ("SLEPH002",
// int32 bodies, int32 samples), then per body in table order its longitudes
// and then its latitudes as little-endian int32 ten-thousandths of a degree;
// then the crossing section: "SLRETRO1", int32 bodies (Mercury ... Pluto),
// int32 0, and per body int32 retroAtStart, int32 count, int64 at[count].
// Every part starts 8-byte aligned (the blob itself is 16-byte aligned).
extern "C" const unsigned char sl_ephemeris_blob[];
extern "C" const unsigned char sl_ephemeris_blob_end[];

namespace sl::engine {
namespace {

constexpr std::array<std::string_view, 14> kTableKeys{
    "Sun",   "Mercury", "Venus",  "Mars", "Jupiter", "Saturn", "Uranus",
    "Neptune", "Pluto", "Chiron", "Ceres", "Pallas", "Juno", "Vesta"};
constexpr int kPlanetTableCount = 9;
constexpr int kRetroBodies = 8;  // Mercury ... Pluto, in body order

std::int32_t readInt32(const unsigned char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Tables {
    std::array<BodySeries, kTableKeys.size()> series{};
    std::array<RetroCrossings, kRetroBodies> crossings{};
    Tables() {
        const unsigned char* p = sl_ephemeris_blob;
        const unsigned char* end = sl_ephemeris_blob_end;
        const std::int32_t bodies = readInt32(p + 8), samples = readInt32(p + 12);
        if (std::memcmp(p, "SLEPH002", 8) != 0 || bodies != static_cast<int>(kTableKeys.size()) ||
            samples != kTableSamples)
            std::abort();  // the build embedded a blob of another layout
        const auto* data = reinterpret_cast<const std::int32_t*>(p + 16);
        for (std::size_t b = 0; b < kTableKeys.size(); ++b) {
            series[b].lon = data + b * 2 * samples;
            series[b].lat = data + (b * 2 + 1) * samples;
            series[b].n = samples;
            series[b].stepDays = 1.0;
        }
        p += 16 + static_cast<std::size_t>(bodies) * samples * 8;
        if (end - p < 16 || std::memcmp(p, "SLRETRO1", 8) != 0 || readInt32(p + 8) != kRetroBodies)
            std::abort();
        p += 16;
        for (RetroCrossings& c : crossings) {
            if (end - p < 8) std::abort();
            c.retroAtStart = readInt32(p) != 0;
            c.count = readInt32(p + 4);
            p += 8;
            if (c.count < 0 || end - p < static_cast<std::ptrdiff_t>(c.count) * 8) std::abort();
            c.at = reinterpret_cast<const std::int64_t*>(p);
            p += static_cast<std::size_t>(c.count) * 8;
        }
        if (p != end) std::abort();
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

double unwrapNear(double a, double ref) {
    while (a - ref > 180.0) a -= 360.0;
    while (a - ref < -180.0) a += 360.0;
    return a;
}

}  // namespace

double catmullRom(double p0, double p1, double p2, double p3, double u) {
    const double u2 = u * u;
    const double u3 = u2 * u;
    return 0.5 * (2.0 * p1 + (-p0 + p2) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u2 +
                  (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * u3);
}

std::optional<TableSample> tableLookup(const BodySeries& s, UtcMs t) {
    const double stepMs = kDayMs * s.stepDays;
    const double x = (t - kTableEpochMs) / stepMs;
    if (!(x >= 0.0) || x > static_cast<double>(s.n - 1)) return std::nullopt;
    const long i = static_cast<long>(std::floor(x));
    const double u = x - static_cast<double>(i);
    const long last = s.n - 1;
    // Between the first two and the last two samples the spline would need a
    // sample beyond the table; a clamped (repeated) end sample bends it by
    // arc-minutes (the Sun 4.5', Mercury 5-7' on the first and last day).
    // The library serves those instants instead. On a sample the spline is
    // the sample itself, whatever its neighbours.
    if (u != 0.0 && (i < 1 || i + 2 > last)) return std::nullopt;
    auto clamp = [last](long k) { return k < 0 ? 0 : (k > last ? last : k); };
    constexpr double kScale = 1e-4;
    const double p1 = s.lon[clamp(i)] * kScale;
    const double p0 = unwrapNear(s.lon[clamp(i - 1)] * kScale, p1);
    const double p2 = unwrapNear(s.lon[clamp(i + 1)] * kScale, p1);
    const double p3 = unwrapNear(s.lon[clamp(i + 2)] * kScale, p1);
    const double lon = norm360(catmullRom(p0, p1, p2, p3, u));
    const double lat = catmullRom(s.lat[clamp(i - 1)] * kScale, s.lat[clamp(i)] * kScale,
                                  s.lat[clamp(i + 1)] * kScale, s.lat[clamp(i + 2)] * kScale, u);
    return TableSample{lon, lat};
}

const BodySeries* planetSeries(std::string_view key) {
    for (int b = 0; b < kPlanetTableCount; ++b)
        if (kTableKeys[b] == key) return &tables().series[b];
    return nullptr;
}

const BodySeries* asteroidSeries(std::string_view key) {
    for (std::size_t b = kPlanetTableCount; b < kTableKeys.size(); ++b)
        if (kTableKeys[b] == key) return &tables().series[b];
    return nullptr;
}

const RetroCrossings* retroCrossings(Body body) {
    const int i = static_cast<int>(body) - static_cast<int>(Body::Mercury);
    if (i < 0 || i >= kRetroBodies) return nullptr;
    return &tables().crossings[static_cast<std::size_t>(i)];
}

std::optional<bool> tableRetrograde(Body body, UtcMs t) {
    if (!(t >= kTableEpochMs && t <= kTableEndMs)) return std::nullopt;
    const RetroCrossings* c = retroCrossings(body);
    if (c == nullptr) return std::nullopt;
    // Number of crossings at or before t (upper bound).
    const std::int64_t* first = c->at;
    int n = c->count;
    while (n > 0) {
        const int half = n / 2;
        if (static_cast<double>(first[half]) <= t) {
            first += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    const bool flipped = ((first - c->at) & 1) != 0;
    return c->retroAtStart != flipped;
}

}  // namespace sl::engine
