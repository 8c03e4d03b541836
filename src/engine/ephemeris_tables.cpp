#include "engine/ephemeris_tables.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/angles.hpp"

// Layout written by tools/ephemeris_tables: a 16-byte header ("SLEPH001",
// int32 bodies, int32 samples), then per body in table order its longitudes
// and then its latitudes as little-endian int32 ten-thousandths of a degree.
extern "C" const unsigned char sl_ephemeris_blob[];
extern "C" const unsigned char sl_ephemeris_blob_end[];

namespace sl::engine {
namespace {

constexpr std::array<std::string_view, 14> kTableKeys{
    "Sun",   "Mercury", "Venus",  "Mars", "Jupiter", "Saturn", "Uranus",
    "Neptune", "Pluto", "Chiron", "Ceres", "Pallas", "Juno", "Vesta"};
constexpr int kPlanetTableCount = 9;

struct Tables {
    std::array<BodySeries, kTableKeys.size()> series{};
    Tables() {
        const unsigned char* p = sl_ephemeris_blob;
        std::int32_t bodies = 0, samples = 0;
        std::memcpy(&bodies, p + 8, 4);
        std::memcpy(&samples, p + 12, 4);
        const auto expected = 16 + static_cast<std::size_t>(bodies) * samples * 8;
        if (std::memcmp(p, "SLEPH001", 8) != 0 || bodies != static_cast<int>(kTableKeys.size()) ||
            samples != kTableSamples ||
            static_cast<std::size_t>(sl_ephemeris_blob_end - sl_ephemeris_blob) != expected)
            std::abort();  // the build embedded a blob of another layout
        const auto* data = reinterpret_cast<const std::int32_t*>(p + 16);
        for (std::size_t b = 0; b < kTableKeys.size(); ++b) {
            series[b].lon = data + b * 2 * samples;
            series[b].lat = data + (b * 2 + 1) * samples;
            series[b].n = samples;
            series[b].stepDays = 1.0;
        }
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

}  // namespace sl::engine
