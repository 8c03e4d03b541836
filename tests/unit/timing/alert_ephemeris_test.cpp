// The bulk scan with Swiss Ephemeris positions against a second, deliberately
// plain implementation of the scan rules written here: one thread, clients in
// the given order, every bracket halved 24 times, its own tables of bodies,
// aspects and labels, dates through std::chrono. The two must produce the same
// hit lists, client by client.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "timing/alert_scanner.hpp"

namespace sl::timing {

void PrintTo(const AlertHit& h, std::ostream* os);

namespace {

using engine::Body;

constexpr double kDay = 86400000.0;

struct PlainRow {
    const char* body;
    std::vector<const char*> natal;
    std::vector<int> aspects;
};

const std::vector<PlainRow>& plainConfig() {
    static const std::vector<PlainRow> rows{
        {"Sun", {"Sun"}, {0}},
        {"Mars", {"Mars", "Sun"}, {0}},
        {"Jupiter", {"Jupiter"}, {0}},
        {"Jupiter", {"Sun", "Moon"}, {0, 60, 90, 120, 180}},
        {"Saturn", {"Saturn"}, {0}},
        {"Saturn", {"Sun", "Moon"}, {0, 60, 90, 120, 180}},
        {"Uranus", {"Sun", "Moon"}, {0, 90, 120, 180}},
        {"Neptune", {"Sun", "Moon"}, {0, 90, 120, 180}},
        {"Pluto", {"Sun", "Moon"}, {0, 90, 120, 180}},
    };
    return rows;
}

Body bodyNamed(const std::string& name) {
    static const std::map<std::string, Body> bodies{
        {"Sun", Body::Sun},         {"Moon", Body::Moon},     {"Mars", Body::Mars},
        {"Jupiter", Body::Jupiter}, {"Saturn", Body::Saturn}, {"Uranus", Body::Uranus},
        {"Neptune", Body::Neptune}, {"Pluto", Body::Pluto}};
    return bodies.at(name);
}

std::string symbolOf(int degrees) {
    switch (degrees) {
        case 0: return "☌";
        case 60: return "⚹";
        case 90: return "□";
        case 120: return "△";
        default: return "☍";
    }
}

std::string plainLabel(const std::string& body, const std::string& natal, int degrees) {
    if (degrees == 0 && body == natal) return body == "Sun" ? "Solar Return" : body + " Return";
    return "Transit " + body + " " + symbolOf(degrees) + " Natal " + natal;
}

std::string plainDate(double ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(static_cast<long long>(std::trunc(ms)))};
    const year_month_day ymd{floor<days>(t)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return buf;
}

int sgn(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

std::vector<AlertHit> plainScan(double birth, double now) {
    const double start = now - 30 * kDay;
    const int days = 210;
    std::map<std::string, double> natal;
    for (const char* b : {"Sun", "Moon", "Mars", "Jupiter", "Saturn"})
        natal[b] = engine::tropicalLongitude(bodyNamed(b), birth);

    std::vector<AlertHit> hits;
    std::map<std::string, std::vector<long long>> seen;
    for (const PlainRow& row : plainConfig()) {
        const Body body = bodyNamed(row.body);
        std::vector<double> lon;
        for (int i = 0; i <= days; ++i) lon.push_back(engine::tropicalLongitude(body, start + i * kDay));
        for (const char* nb : row.natal) {
            const double n = natal.at(nb);
            for (int deg : {0, 60, 90, 120, 180}) {
                bool scanned = false;
                for (int a : row.aspects) scanned = scanned || a == deg;
                if (!scanned) continue;
                std::vector<double> targets{double(deg)};
                if (deg != 0 && deg != 180) targets.push_back(360.0 - deg);
                for (double t : targets) {
                    for (int l = 0; l < days; ++l) {
                        const double c = engine::wrap180(lon[l] - n - t);
                        const double p = engine::wrap180(lon[l + 1] - n - t);
                        if (sgn(c) == sgn(p) || std::fabs(c) >= 40 || std::fabs(p) >= 40) continue;
                        double lo = start + l * kDay, hi = lo + kDay;
                        double fLo = engine::wrap180(engine::tropicalLongitude(body, lo) - n - t);
                        for (int k = 0; k < 24; ++k) {
                            const double mid = (lo + hi) / 2;
                            const double fMid = engine::wrap180(engine::tropicalLongitude(body, mid) - n - t);
                            if (sgn(fMid) == sgn(fLo)) {
                                lo = mid;
                                fLo = fMid;
                            } else {
                                hi = mid;
                            }
                        }
                        const double exact = (lo + hi) / 2;
                        const std::string name = plainLabel(row.body, nb, deg);
                        const auto d = static_cast<long long>(std::floor(exact / kDay + 0.5));
                        bool near = false;
                        for (long long k : seen[name]) near = near || std::llabs(k - d) <= 12;
                        if (near) continue;
                        seen[name].push_back(d);
                        hits.push_back({name, plainDate(exact)});
                    }
                }
            }
        }
    }
    return hits;
}

std::uint32_t lowbias32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

TEST(AlertEphemerisScan, BulkScanEqualsPlainScanClientByClient) {
    // Births spread over 1940-01-01T00:00Z + 0 .. 34,714,080 minutes.
    std::vector<double> births;
    for (std::uint32_t i = 0; i < 40; ++i)
        births.push_back(-946771200000.0 + double(lowbias32(i + 0x9E3779B9U) % 34714080U) * 60000.0);
    // "now" at UTC midnight (2026-12-15T00:00:00Z) and at an odd time of day
    // (2026-06-03T17:23:41.517Z), where brackets straddle midnight and noon.
    for (double now : {1797292800000.0, 1780507421517.0}) {
        const auto bulk = scanClients(births, windowTable(now), ScanOptions{2});
        ASSERT_EQ(bulk.size(), births.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < births.size(); ++i) {
            const auto plain = plainScan(births[i], now);
            EXPECT_EQ(bulk[i], plain) << "client " << i << " now " << now;
            total += plain.size();
        }
        EXPECT_GT(total, 2 * births.size()) << "now " << now;
    }
}

}  // namespace
}  // namespace sl::timing
