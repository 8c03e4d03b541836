#pragma once
// Birthplace resolution through the Open-Meteo geocoding search
// (GET <base>/v1/search?name=…&count=…&language=…&format=json).
//
// What leaves the machine: only the place text and a language code. No client
// name, birth date or other record data is ever part of a request.
//
// The base address is a setting: STARLEDGER_GEOCODING_URL (for example
// "http://127.0.0.1:8080" in tests), default the public service. Every
// request has a short overall time-out so a dead service never holds up the
// interface; a failure of any kind means "no results" and one line
// "Geocoding failed: …" in the diagnostic log.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

// A place picked in the search (or found by the silent lookup, then with an
// empty label). Degrees, north and east positive; timezone is an IANA name or
// "" when the service gave none; country may be "".
struct ResolvedPlace {
    std::string label;
    double latitude = 0;
    double longitude = 0;
    std::string timezone;
    std::string country;

    bool operator==(const ResolvedPlace&) const = default;
};

// One entry of a search answer that carries numeric coordinates.
struct PlaceResult {
    std::string name;
    std::string admin1;       // region, may be ""
    std::string country;      // may be ""
    std::string countryCode;  // ISO 3166-1 alpha-2 as given, may be ""
    double latitude = 0;
    double longitude = 0;
    std::string timezone;     // may be ""
    std::optional<std::int64_t> population;

    // name, admin1 and country, the empty ones left out, joined by ", ".
    std::string label() const;
    ResolvedPlace resolved() const;
};

struct GeocodingOptions {
    // Scheme, host and port (and an optional path prefix); "/v1/search" is
    // appended. A trailing slash is ignored.
    std::string baseUrl = "https://geocoding-api.open-meteo.com";
    // Whole request, connection included.
    long timeoutMs = 5000;

    // baseUrl from STARLEDGER_GEOCODING_URL when set and not empty.
    static GeocodingOptions fromEnvironment();
};

// The full request address for a search (exposed for tests): `name` and
// `language` are URL-encoded.
std::string searchUrl(const GeocodingOptions& options, std::string_view name, int count,
                      std::string_view language);

// Parses a search answer body; keeps the entries whose latitude and longitude
// are JSON numbers within -90…90 and -180…180 degrees and whose time zone is
// empty or a name the system's tzdata knows, in the service's order. A body
// that is not the expected JSON object gives an error text.
std::optional<std::vector<PlaceResult>> parseSearchAnswer(std::string_view body, std::string* error = nullptr);

// True for an IANA zone name whose file is in /usr/share/zoneinfo.
bool knownZoneName(std::string_view zone);

// The interactive search behind the birthplace field: `text` trimmed, at most
// `count` results. Texts shorter than two characters send nothing. Failure:
// empty list, logged.
std::vector<PlaceResult> searchPlaces(std::string_view text, std::string_view language,
                                      const GeocodingOptions& options = GeocodingOptions::fromEnvironment(),
                                      int count = 8);

// The silent one-result lookup: the text before the first comma, trimmed,
// asked for one result in English. None when the text is empty, the service
// fails or answers without a usable first result. The label is left empty.
std::optional<ResolvedPlace> lookupPlace(std::string_view placeText,
                                         const GeocodingOptions& options = GeocodingOptions::fromEnvironment());

// How record code reaches the lookup (tests and the workspace may pass their
// own; the default reads the environment at each call).
using PlaceLookup = std::function<std::optional<ResolvedPlace>(std::string_view placeText)>;
PlaceLookup defaultPlaceLookup();

// The flag of a two-letter country code as its two regional-indicator
// symbols ("TR" → 🇹🇷); a globe 🌐 when the code is missing or not two
// ASCII letters.
std::string flagEmoji(std::string_view countryCode);

}  // namespace sl::store
