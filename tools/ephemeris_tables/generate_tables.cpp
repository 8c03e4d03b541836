// Build-time generator of the two built-in daily ephemeris tables.
//
// For every day 1900-01-01 .. 2100-01-01 at 00:00 UT (73050 samples) it asks
// Swiss Ephemeris (swe_calc_ut, default flags: apparent geocentric position,
// true ecliptic and equinox of date) for Sun, Mercury ... Pluto and for
// Chiron, Ceres, Pallas, Juno, Vesta, rounds longitude and latitude to four
// decimals and writes them as int32 ten-thousandths of a degree:
//   "SLEPH001", int32 bodies (14), int32 samples (73050),
//   then per body: lon[samples], lat[samples]   (little-endian)
// A result that did not come from the Swiss Ephemeris files (the library's
// Moshier fallback) fails the build.
//
// Usage: ephemeris_tables_gen <ephemeris dir> <output file>
#include <swephexp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 73050;
constexpr double kJdEpoch = 2415020.5;  // 1900-01-01T00:00:00 UT

struct Entry {
    int ipl;
    const char* name;
};
constexpr Entry kBodies[] = {
    {SE_SUN, "Sun"},         {SE_MERCURY, "Mercury"}, {SE_VENUS, "Venus"},
    {SE_MARS, "Mars"},       {SE_JUPITER, "Jupiter"}, {SE_SATURN, "Saturn"},
    {SE_URANUS, "Uranus"},   {SE_NEPTUNE, "Neptune"}, {SE_PLUTO, "Pluto"},
    {SE_CHIRON, "Chiron"},   {SE_CERES, "Ceres"},     {SE_PALLAS, "Pallas"},
    {SE_JUNO, "Juno"},       {SE_VESTA, "Vesta"},
};
constexpr int kBodyCount = sizeof kBodies / sizeof kBodies[0];

std::int32_t fixed4(double deg, bool isLongitude) {
    auto v = static_cast<std::int32_t>(std::llround(deg * 10000.0));
    if (isLongitude && v >= 3600000) v -= 3600000;
    if (isLongitude && v < 0) v += 3600000;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <ephemeris dir> <output file>\n", argv[0]);
        return 2;
    }
    swe_set_ephe_path(argv[1]);
    std::vector<std::int32_t> data(static_cast<std::size_t>(kBodyCount) * 2 * kSamples);
    // Body by body, days in order: each body's file segments load once.
    for (int b = 0; b < kBodyCount; ++b) {
        std::int32_t* lon = data.data() + static_cast<std::size_t>(b) * 2 * kSamples;
        std::int32_t* lat = lon + kSamples;
        for (int k = 0; k < kSamples; ++k) {
            double xx[6];
            char serr[AS_MAXCH] = {0};
            const int32 ret = swe_calc_ut(kJdEpoch + k, kBodies[b].ipl, SEFLG_SWIEPH, xx, serr);
            if (ret < 0 || (ret & SEFLG_SWIEPH) == 0) {
                std::fprintf(stderr, "%s day %d: Swiss Ephemeris files in %s not usable: %s\n",
                             kBodies[b].name, k, argv[1], serr);
                return 1;
            }
            lon[k] = fixed4(xx[0], true);
            lat[k] = fixed4(xx[1], false);
        }
    }
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        std::perror(tmp.c_str());
        return 1;
    }
    const std::int32_t header[2] = {kBodyCount, kSamples};
    bool ok = std::fwrite("SLEPH001", 1, 8, f) == 8 && std::fwrite(header, 4, 2, f) == 2 &&
              std::fwrite(data.data(), 4, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    swe_close();
    return 0;
}
