#pragma once
// Instants are UTC milliseconds since 1970-01-01T00:00:00Z, held as double
// (millisecond resolution; fractions only appear inside bisections).
namespace sl::engine {

using UtcMs = double;
inline constexpr double kDayMs = 86400000.0;
inline constexpr double kHourMs = 3600000.0;

}  // namespace sl::engine
