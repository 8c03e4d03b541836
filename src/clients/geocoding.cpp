/*
 * Turns place names into coordinates, time zone and country by asking an HTTP search service that
 * answers in JSON. The interactive search and the one-result lookup both run through the local
 * search(), which builds the address, makes a blocking GET and parses the answer. Failures are
 * logged there; callers further out see an empty list or no place. Parsed entries are filtered
 * before anyone receives them, partly against the system's time zone files. Apart from the
 * one-time curl setup, no state is kept between calls.
 */
#include "clients/geocoding.hpp"

#include "store/diag_log.hpp"
#include "store/text_fold.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace sl::store {

namespace {

constexpr std::string_view kLogLabel = "Geocoding failed:";
// A search answer is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxAnswerBytes = 2 * 1024 * 1024;

// curl's global setup has to come before the first handle. call_once makes threads that arrive
// together wait until it is done.
void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string urlEncode(std::string_view text) {
    // RFC 3986 unreserved characters stay; everything else, UTF-8 bytes
    // included, becomes %XX (what curl_easy_escape does, without a handle).
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // In the worst case every byte becomes three characters. For example "ü" is the bytes C3 BC
    // and turns into "%C3%BC", and a space into "%20".
    out.reserve(text.size() * 3);
    // The bytes must be unsigned: as a signed char, a byte of 0x80 or more would be negative and c
    // >> 4 would index before the hex table.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The receiving buffer shared by httpGet and onBody. The flag lets httpGet tell a stop at the size
// limit from a network failure, since curl reports both as a failed transfer.
struct Body {
    std::string data;
    bool tooLarge = false;
};

// curl calls this once per piece of the answer, and the piece has no terminating zero, so the
// length must be passed along. Returning anything but n makes curl stop with a write error.
std::size_t onBody(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * nmemb;
    // Tested before appending, so the buffer never grows past the limit, even by one piece.
    if (body->data.size() + n > kMaxAnswerBytes) {
        body->tooLarge = true;
        return 0;  // aborts the transfer
    }
    body->data.append(ptr, n);
    return n;
}

// GET `url`; the body of a 2xx answer, or an error text.
std::optional<std::string> httpGet(const std::string& url, long timeoutMs, std::string& error) {
    ensureCurlGlobal();
    // The unique_ptr frees the handle on every return path below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        error = "could not create an HTTP handle";
        return std::nullopt;
    }
    Body body;
    char curlError[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // Only web addresses: the base address comes from the environment, and a
    // file:// or other scheme has no business here.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 3xx answer ends the transfer and then fails the status check
    // below.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Worker threads: no signals for the resolver's time-out.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Starledger");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // The buffer starts zeroed, so an empty one means curl wrote no detail; its general text
        // for the code is used then.
        if (body.tooLarge) error = "answer too large";
        else error = curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(rc));
        return std::nullopt;
    }
    long status = 0;
    // For curl a 404 or 500 is still a completed transfer, so the status has to be checked
    // separately.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        error = fmt::format("HTTP status {}", status);
        return std::nullopt;
    }
    return std::move(body.data);
}

// A missing, null or non-string value gives "", so a gap in a text field does not throw or reject
// the entry.
std::string textField(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// No value means the request or the parsing failed, which is logged here; an empty list means the
// service found nothing.
std::optional<std::vector<PlaceResult>> search(std::string_view name, int count, std::string_view language,
                                               const GeocodingOptions& options) {
    std::string error;
    auto body = httpGet(searchUrl(options, name, count, language), options.timeoutMs, error);
    if (!body) {
        logError(kLogLabel, error);
        return std::nullopt;
    }
    auto results = parseSearchAnswer(*body, &error);
    if (!results) logError(kLogLabel, error);
    return results;
}

}  // namespace

// Empty parts are skipped together with their separator: with no admin1, "Oslo" and "Norway" give
// "Oslo, Norway".
std::string PlaceResult::label() const {
    std::string out;
    for (const std::string* part : {&name, &admin1, &country}) {
        if (part->empty()) continue;
        if (!out.empty()) out += ", ";
        out += *part;
    }
    return out;
}

// The values are matched by position, so their order must follow the members of ResolvedPlace.
ResolvedPlace PlaceResult::resolved() const {
    return ResolvedPlace{label(), latitude, longitude, timezone, country};
}

// An unset or empty variable leaves the default base address in place.
GeocodingOptions GeocodingOptions::fromEnvironment() {
    GeocodingOptions o;
    if (const char* url = std::getenv("STARLEDGER_GEOCODING_URL"); url && *url) o.baseUrl = url;
    return o;
}

std::string searchUrl(const GeocodingOptions& options, std::string_view name, int count,
                      std::string_view language) {
    // Trailing slashes are cut so that the path added below does not start with a double one.
    std::string_view base = options.baseUrl;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return fmt::format("{}/v1/search?name={}&count={}&language={}&format=json", base, urlEncode(name), count,
                       urlEncode(language));
}

bool knownZoneName(std::string_view zone) {
    // An IANA name ("Europe/Istanbul", "America/Argentina/Buenos_Aires",
    // "Etc/GMT+3"): letters, digits and "_+-" in parts joined by '/', no part
    // starting with '.', so the check below cannot leave the zone folder.
    if (zone.empty() || zone.size() > 64 || zone.front() == '/') return false;
    // Starting from '/' treats the beginning like the start of a part. An empty part, as in
    // "A//B", is refused in the loop, and a trailing '/' after it.
    char prev = '/';
    for (char c : zone) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '+' || c == '-' || c == '/';
        if (!ok || (c == '/' && prev == '/')) return false;
        prev = c;
    }
    if (prev == '/') return false;
    // The engine reads zones from the system's tzdata folder: a name is
    // known exactly when its file is there.
    std::error_code ec;
    // A folder such as "America" passes the character check but is not a regular file, so it is
    // not a zone. The error_code form returns false on a file system error instead of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path("/usr/share/zoneinfo") / std::string(zone), ec);
}

// A body that is unusable as a whole gives no value and a reason in `error`, which may be null. A
// single bad entry is only skipped, and the remaining ones are still returned.
std::optional<std::vector<PlaceResult>> parseSearchAnswer(std::string_view body, std::string* error) {
    // With exceptions off, malformed JSON yields a discarded value, which the next line tests.
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error) *error = "the answer is not a JSON object";
        return std::nullopt;
    }
    std::vector<PlaceResult> out;
    // The service leaves "results" out entirely when nothing matched.
    auto it = doc.find("results");
    if (it == doc.end() || it->is_null()) return out;
    if (!it->is_array()) {
        if (error) *error = "\"results\" is not a list";
        return std::nullopt;
    }
    for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        auto lat = entry.find("latitude");
        auto lon = entry.find("longitude");
        // Both coordinates are required and must be numbers, not numeric strings; the other fields
        // may be missing.
        if (lat == entry.end() || !lat->is_number() || lon == entry.end() || !lon->is_number()) continue;
        PlaceResult r;
        r.name = textField(entry, "name");
        r.admin1 = textField(entry, "admin1");
        r.country = textField(entry, "country");
        r.countryCode = textField(entry, "country_code");
        r.timezone = textField(entry, "timezone");
        r.latitude = lat->get<double>();
        r.longitude = lon->get<double>();
        // A place off the globe or in a zone the chart engine does not know
        // would give a wrong chart without a word: such entries are dropped.
        if (!(r.latitude >= -90 && r.latitude <= 90) || !(r.longitude >= -180 && r.longitude <= 180)) continue;
        // An entry without any zone is kept, so callers can receive a place whose timezone is
        // empty.
        if (!r.timezone.empty() && !knownZoneName(r.timezone)) continue;
        if (auto pop = entry.find("population"); pop != entry.end() && pop->is_number())
            r.population = static_cast<std::int64_t>(pop->get<double>());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<PlaceResult> searchPlaces(std::string_view text, std::string_view language,
                                      const GeocodingOptions& options, int count) {
    std::string_view name = trimView(text);
    // Counted in characters, not bytes: a lone "İ" is two bytes but one code point, so it sends no
    // request.
    if (codePointCount(name) < 2) return {};
    auto results = search(name, count, language, options);
    // A failed request and a search without matches look the same to the caller; only the log
    // tells them apart.
    return results ? std::move(*results) : std::vector<PlaceResult>{};
}

std::optional<ResolvedPlace> lookupPlace(std::string_view placeText, const GeocodingOptions& options) {
    // Only the part before the first comma is sent: "Izmir, Turkey" asks for "Izmir". Without a
    // comma, find returns npos and substr keeps the whole text.
    std::string_view name = placeText.substr(0, placeText.find(','));
    name = trimView(name);
    if (name.empty()) return std::nullopt;
    auto results = search(name, 1, "en", options);
    if (!results || results->empty()) return std::nullopt;
    ResolvedPlace p = results->front().resolved();
    // The label is emptied, so the caller gets coordinates, zone and country but not the service's
    // wording of the place.
    p.label.clear();
    return p;
}

PlaceLookup defaultPlaceLookup() {
    // The environment is read on every lookup, not when the function object is made, and the
    // lambda captures nothing that could expire.
    return [](std::string_view text) { return lookupPlace(text, GeocodingOptions::fromEnvironment()); };
}

// A flag is two regional indicator letters in a row: "tr" gives U+1F1F9 and U+1F1F7. Anything but
// two ASCII letters gives the globe sign instead.
std::string flagEmoji(std::string_view code) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (code.size() != 2 || !letter(code[0]) || !letter(code[1])) return "\xF0\x9F\x8C\x90";  // U+1F310
    std::string out;
    for (char c : code) {
        // Regional indicator A is U+1F1E6; UTF-8 F0 9F 87 A6..BF.
        unsigned upper = static_cast<unsigned>((c >= 'a' ? c - 'a' : c - 'A'));
        unsigned cp = 0x1F1E6 + upper;
        // All 26 indicators, U+1F1E6 to U+1F1FF, need four bytes in UTF-8, so no shorter form is
        // handled. For T the bytes are F0 9F 87 B9.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

}  // namespace sl::store
