#pragma once
// A body or point of a chart, and the ten chart bodies at an instant.
#include <array>
#include <string>
#include <string_view>

#include "engine/body.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

struct ChartPoint {
    std::string key;    // "Sun" ... "Pluto", or another point's key ("Earth", ...)
    std::string glyph;  // one character, UTF-8, without U+FE0E
    double longitude = 0;  // degrees [0, 360), ecliptic of date
    int sign = 0;          // 0 = Aries ... 11 = Pisces
    double degInSign = 0;  // [0, 30), not rounded
    bool retro = false;
};

// longitude folded into [0, 360), sign and degInSign derived, retro false.
ChartPoint makePoint(std::string_view key, std::string_view glyph, double longitude);

using BodyPositions = std::array<ChartPoint, kChartBodyCount>;

// The ten bodies Sun ... Pluto in body order at the instant.
// Longitude: Sun and Mercury ... Pluto from the built-in daily tables when
// the instant lies in 1900-01-01T00:00Z .. 2100-01-01T00:00Z, else (and the
// Moon always) from the library (tropicalLongitude).
// retro (never for Sun and Moon): the library longitude 12 h later is behind
// the one 12 h earlier, wrap180(lon(t + 12 h) - lon(t - 12 h)) < 0. Inside
// the tables' span that answer comes from the build-time crossing table
// (tableRetrograde: the library's answer except within 1 ms of a station's
// crossing) without a library call; outside it the library is asked.
// Allocates nothing beyond the result (keys fit the small-string buffer).
// Throws EphemerisError only when the library data cannot serve the instant,
// std::invalid_argument for a non-finite instant (an unparsed birth date).
BodyPositions bodyPositions(UtcMs t);

// The library's retrograde test alone (both positions from the library).
bool libraryRetrograde(Body body, UtcMs t);

}  // namespace sl::engine
