#include "app/birth_options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::app {

namespace eng = sl::engine;

std::optional<double> parseNumber(std::string_view s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool validTime(std::string_view t) {
    if (t.size() != 5 && t.size() != 8) return false;
    auto two = [&](std::size_t at, int max) {
        if (!std::isdigit(static_cast<unsigned char>(t[at])) || !std::isdigit(static_cast<unsigned char>(t[at + 1])))
            return false;
        return (t[at] - '0') * 10 + (t[at + 1] - '0') <= max;
    };
    if (t[2] != ':' || !two(0, 23) || !two(3, 59)) return false;
    return t.size() == 5 || (t[5] == ':' && two(6, 59));
}

bool readBirthOption(std::string_view opt, std::string_view val, BirthArgs& b) {
    if (opt == "--date") {
        if (!eng::parseCivilDate(val)) throw UsageError{"malformed date \"" + std::string(val) + "\" (expected YYYY-MM-DD)"};
        b.date = val;
    } else if (opt == "--time") {
        if (!validTime(val)) throw UsageError{"malformed time \"" + std::string(val) + "\" (expected HH:MM or HH:MM:SS)"};
        b.time = std::string(val);
    } else if (opt == "--tz") {
        if (!eng::isKnownZone(val)) throw UsageError{"unknown time zone \"" + std::string(val) + "\""};
        b.zone = val;
    } else if (opt == "--lat") {
        b.lat = parseNumber(val);
        if (!b.lat || *b.lat < -90 || *b.lat > 90) throw UsageError{"latitude must be a number from -90 to 90"};
    } else if (opt == "--lon") {
        b.lon = parseNumber(val);
        if (!b.lon || *b.lon < -180 || *b.lon > 180) throw UsageError{"longitude must be a number from -180 to 180"};
    } else {
        return false;
    }
    return true;
}

void requireDate(const BirthArgs& b) {
    if (b.date.empty()) throw UsageError{"--date is required"};
}

void requireLatLonTogether(const BirthArgs& b) {
    if (b.lat.has_value() != b.lon.has_value()) throw UsageError{"--lat and --lon go together"};
}

namespace detail {

void skipName(std::string_view name, int& argc, char**& argv) {
    if (argc > 0 && std::string_view(argv[0]) == name) {
        --argc;
        ++argv;
    }
}

int usageAnswer(std::string_view name, const char* usage, const UsageError& e) {
    if (e.message.empty()) {  // --help
        std::cout << usage << "\n";
        return 0;
    }
    std::cerr << "starledger " << name << ": " << e.message << "\n" << usage << "\n";
    return 2;
}

bool startEphemeris(std::string_view name) {
    if (auto ok = eng::initEphemeris(); !ok) {
        std::cerr << "starledger " << name << ": " << ok.error() << "\n";
        return false;
    }
    return true;
}

int failure(std::string_view name, const std::exception& e) {
    std::cerr << "starledger " << name << ": " << e.what() << "\n";
    return 1;
}

}  // namespace detail
}  // namespace sl::app
