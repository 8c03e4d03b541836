#pragma once
// What the `chart` and `transits` commands share: the birth options
// (--date --time --tz --lat --lon), number and time reading, and the run of a
// subcommand that prints JSON (its --help, exit codes 0 / 1 / 2).
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sl::app {

// A refused command line; an empty message means --help.
struct UsageError {
    std::string message;
};

struct BirthArgs {
    std::string date;                 // YYYY-MM-DD (checked)
    std::optional<std::string> time;  // HH:MM or HH:MM:SS (checked)
    std::string zone;                 // IANA name; "" = the wall time is UTC
    std::optional<double> lat, lon;   // degrees, north and east positive
};

// A finite decimal number, the whole text; nullopt otherwise.
std::optional<double> parseNumber(std::string_view s);
// HH:MM or HH:MM:SS with real clock values.
bool validTime(std::string_view t);

// Reads `val` into `b` when `opt` is a birth option and returns true; false
// for any other option. A bad value throws UsageError.
bool readBirthOption(std::string_view opt, std::string_view val, BirthArgs& b);
// After the options: --date was given.
void requireDate(const BirthArgs& b);
// After the options: --lat and --lon come together or not at all.
void requireLatLonTogether(const BirthArgs& b);

namespace detail {
// Drops the subcommand's own name when argv starts with it.
void skipName(std::string_view name, int& argc, char**& argv);
// Prints the usage (exit 0 for --help) or the refusal with the usage (2).
int usageAnswer(std::string_view name, const char* usage, const UsageError& e);
// Starts the ephemeris; false (after saying why) when it cannot.
bool startEphemeris(std::string_view name);
int failure(std::string_view name, const std::exception& e);
}  // namespace detail

// Runs a subcommand named `name` ("chart"): argv may start with the name
// itself. `parse` reads the arguments, `build` makes the JSON that is
// printed. A UsageError is answered 2 with the usage text (0 for --help); a
// failure to start the ephemeris or any other error 1.
template <class Args, class Parse, class Build>
int runJsonCommand(std::string_view name, const char* usage, int argc, char** argv, Parse parse, Build build) {
    detail::skipName(name, argc, argv);
    Args args;
    try {
        args = parse(argc, argv);
    } catch (const UsageError& e) {
        return detail::usageAnswer(name, usage, e);
    }
    if (!detail::startEphemeris(name)) return 1;
    try {
        std::cout << build(args).dump(2) << "\n";
    } catch (const UsageError& e) {
        return detail::usageAnswer(name, usage, e);
    } catch (const std::exception& e) {
        return detail::failure(name, e);
    }
    return 0;
}

}  // namespace sl::app
