#include "store/preferences.hpp"

#include "store/diag_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace sl::store {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string trim(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

template <std::size_t N>
bool oneOf(std::string_view v, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

std::optional<json> parseJson(const PreferenceEntries& entries, std::string_view key) {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    json j = json::parse(it->second, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

const std::string* text(const PreferenceEntries& entries, std::string_view key) {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

// The truth test the stored settings were written against: false, 0, NaN,
// "", null and a missing value are false; everything else is true.
bool truthy(const json& j) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number()) {
        double d = j.get<double>();
        return d != 0 && !std::isnan(d);
    }
    if (j.is_string()) return !j.get_ref<const std::string&>().empty();
    return !j.is_null();
}

std::string textOf(const json& obj, const char* field) {
    auto it = obj.find(field);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The aspect table's keys with their default orbs (degrees) and whether the
// aspect is major, in table order (the chart engine holds the full table).
struct AspectDefault {
    const char* key;
    double orb;
    bool major;
};
constexpr AspectDefault kAspects[] = {
    {"conjunction", 8, true},  {"sextile", 5, true},      {"square", 6, true},
    {"trine", 7, true},        {"opposition", 8, true},   {"semisextile", 2, false},
    {"semisquare", 2, false},  {"quintile", 2, false},    {"sesquiquadrate", 2, false},
    {"quincunx", 3, false},
};

}  // namespace

AspectOrbs defaultAspectOrbs() {
    AspectOrbs orbs;
    for (const auto& a : kAspects) orbs[a.key] = AspectOrb{a.orb, a.major};
    return orbs;
}

Preferences parsePreferences(const PreferenceEntries& entries) {
    Preferences p;

    if (auto v = text(entries, prefkey::lang); v && oneOf(*v, kLanguageCodes)) p.lang = *v;
    if (auto v = text(entries, prefkey::geminiModel); v && !v->empty()) p.geminiModel = *v;
    if (auto v = text(entries, prefkey::astrologerName); v && !v->empty()) p.astrologerName = *v;

    if (auto j = parseJson(entries, prefkey::taxConfig); j && j->is_object()) {
        TaxConfig& t = p.taxConfig;
        t.enabled = j->contains("enabled") && truthy((*j)["enabled"]);
        t.mode = textOf(*j, "mode") == "inclusive" ? "inclusive" : "exclusive";
        if (auto c = j->find("components"); c != j->end() && c->is_array()) t.components = *c;
        t.taxNumber = textOf(*j, "taxNumber");
        t.businessAddress = textOf(*j, "businessAddress");
    }

    if (auto j = parseJson(entries, prefkey::monthlyTarget); j && j->is_object()) {
        MonthlyTarget& m = p.monthlyTarget;
        if (auto a = j->find("amount"); a != j->end() && a->is_number()) m.amount = a->get<double>();
        if (auto c = textOf(*j, "currency"); !c.empty()) m.currency = c;
    }

    if (auto v = text(entries, prefkey::houseSystem); v && oneOf(*v, kHouseSystems)) p.houseSystem = *v;
    if (auto v = text(entries, prefkey::geocoder); v && (*v == "atlas" || *v == "online")) p.geocoder = *v;
    if (auto v = text(entries, prefkey::aiSendUnseen); v && (*v == "true" || *v == "false")) p.aiSendUnseen = *v == "true";
    if (auto v = text(entries, prefkey::aiLeaveNamesOut); v && (*v == "true" || *v == "false"))
        p.aiLeaveNamesOut = *v == "true";

    if (auto j = parseJson(entries, prefkey::aspectOrbs); j && j->is_object()) {
        for (const auto& a : kAspects) {
            auto e = j->find(a.key);
            if (e == j->end() || !e->is_object()) continue;  // keeps the default entry
            AspectOrb entry;
            entry.enabled = e->contains("enabled") && truthy((*e)["enabled"]);
            if (auto o = e->find("orb"); o != e->end() && o->is_number()) {
                double orb = o->get<double>();
                if (orb >= 0 && orb <= 15) entry.orb = orb;  // outside the panel's range: default orb
            }
            p.aspectOrbs[a.key] = entry;
        }
    }

    if (auto j = parseJson(entries, prefkey::dismissedOps); j && j->is_object()) {
        for (const auto& [key, value] : j->items())
            if (value.is_string()) p.dismissedOps[key] = value.get<std::string>();
    }
    return p;
}

std::string encodeTaxConfig(const TaxConfig& tax) {
    json j = {{"enabled", tax.enabled},
              {"mode", tax.mode == "inclusive" ? "inclusive" : "exclusive"},
              {"components", tax.components.is_array() ? tax.components : json::array()}};
    if (auto n = trim(tax.taxNumber); !n.empty()) j["taxNumber"] = n;
    if (auto a = trim(tax.businessAddress); !a.empty()) j["businessAddress"] = a;
    return j.dump();
}

std::string encodeAspectOrbs(const AspectOrbs& orbs) {
    json j = json::object();
    for (const auto& [key, e] : orbs) {
        json entry = {{"enabled", e.enabled}};
        if (e.orb) entry["orb"] = *e.orb;
        j[key] = entry;
    }
    return j.dump();
}

std::string encodeDismissedOps(const DismissedOps& ops) { return json(ops).dump(); }

std::int64_t parseLeadingInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::strchr(" \t\n\r\f\v", s[i]) && s[i] != '\0') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        if (v < 100'000'000'000'000'000) v = v * 10 + (s[i] - '0');  // saturates far beyond any target
    }
    if (!any) return 0;
    return negative ? -v : v;
}

std::string encodeMonthlyTarget(std::string_view amountField, std::string_view currency) {
    return json{{"amount", parseLeadingInteger(amountField)}, {"currency", std::string(currency)}}.dump();
}

double clampOrb(std::string_view typed) {
    std::string s = trim(typed);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 15.0);
}

// ---- the file ------------------------------------------------------------------

std::expected<void, std::string> writeFileAtomically(const fs::path& path, std::string_view content) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());  // created 0600
    if (fd < 0) return std::unexpected(fmt::format("cannot write in {}: {}", dir.string(), std::strerror(errno)));
    auto fail = [&](const char* what) -> std::expected<void, std::string> {
        std::string err = fmt::format("{} {}: {}", what, tmpl, std::strerror(errno));
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return std::unexpected(err);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        fd = -1;
        return fail("cannot close");
    }
    fd = -1;
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("cannot replace the file with");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // makes the rename itself durable
        ::close(dfd);
    }
    return {};
}

namespace {

// Our own keys with text values; the service key never lives in the file.
void keepEntry(PreferenceEntries& entries, const std::string& key, const json& value) {
    if (!key.starts_with("starledger-") || key == prefkey::geminiApiKey || !value.is_string()) return;
    entries[key] = value.get<std::string>();
}

// `s` with every byte that does not begin a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len == 2) ok = b >= 0xC2;
        if (ok && len == 3) {
            const auto c1 = static_cast<unsigned char>(s[i + 1]);
            ok = !(b == 0xE0 && c1 < 0xA0) && !(b == 0xED && c1 >= 0xA0);
        }
        if (ok && len == 4) {
            const auto c1 = static_cast<unsigned char>(s[i + 1]);
            ok = b <= 0xF4 && !(b == 0xF0 && c1 < 0x90) && !(b == 0xF4 && c1 >= 0x90);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The end (one past the closing quote) of the JSON string starting at `at`,
// or npos when it is cut off.
std::size_t stringEnd(std::string_view s, std::size_t at) {
    for (std::size_t i = at + 1; i < s.size(); ++i) {
        if (s[i] == '\\') ++i;
        else if (s[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

}  // namespace

PreferenceEntries salvagePreferenceEntries(std::string_view raw) {
    const std::string text = validUtf8(raw);
    PreferenceEntries entries;
    json whole = json::parse(text, nullptr, false);
    if (whole.is_object()) {
        for (const auto& [key, value] : whole.items()) keepEntry(entries, key, value);
        return entries;
    }
    const std::string_view s(text);
    auto skip = [&](std::size_t i) {
        while (i < s.size() && std::strchr(" \t\r\n", s[i]) && s[i] != '\0') ++i;
        return i;
    };
    auto readString = [&](std::size_t& i) -> std::optional<std::string> {
        if (i >= s.size() || s[i] != '"') return std::nullopt;
        const auto end = stringEnd(s, i);
        if (end == std::string_view::npos) return std::nullopt;
        json j = json::parse(s.substr(i, end - i), nullptr, false);
        if (!j.is_string()) return std::nullopt;
        i = end;
        return j.get<std::string>();
    };
    std::size_t i = skip(0);
    if (i >= s.size() || s[i] != '{') return entries;
    for (i = skip(i + 1); i < s.size();) {
        auto key = readString(i);
        if (!key) break;
        i = skip(i);
        if (i >= s.size() || s[i] != ':') break;
        i = skip(i + 1);
        auto value = readString(i);
        if (!value) break;
        keepEntry(entries, *key, json(*value));
        i = skip(i);
        if (i >= s.size() || s[i] != ',') break;
        i = skip(i + 1);
    }
    return entries;
}

namespace {

// The local date as YYYY-MM-DD, for the name the unreadable file is kept under.
std::string localDateText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// The entries of the file; none when it does not exist. Whatever else is wrong
// (a folder in its place, no permission, not JSON) is an error saying why.
std::expected<PreferenceEntries, std::string> readPreferenceFile(const fs::path& path, std::string* content = nullptr) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return PreferenceEntries{};
    if (ec) return std::unexpected(ec.message());
    if (status.type() != fs::file_type::regular) return std::unexpected(std::string("not a regular file"));
    std::string text;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string(std::strerror(errno)));
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (in.bad()) return std::unexpected(std::string("read error"));
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) {
        if (content) *content = std::move(text);
        return std::unexpected(std::string("not a JSON object"));
    }
    PreferenceEntries entries;
    for (const auto& [key, value] : j.items()) keepEntry(entries, key, value);
    return entries;
}

}  // namespace

PreferenceStore::PreferenceStore(fs::path dataDir) : m_path(std::move(dataDir) / "preferences.json") {
    // The program starts with the defaults whatever is wrong with the file,
    // and says why.
    std::string content;
    auto entries = readPreferenceFile(m_path, &content);
    if (entries) {
        m_entries = std::move(*entries);
        return;
    }
    if (content.empty() && !fs::is_regular_file(m_path)) {
        logError("Preferences unreadable, using the defaults:", fmt::format("{}: {}", m_path.string(), entries.error()));
        return;
    }
    // A damaged file: kept as it was under a name of its own, never replaced.
    m_entries = salvagePreferenceEntries(content);
    const std::string base = m_path.string() + ".bad-" + localDateText();
    fs::path keptAs = base;
    std::error_code ec;
    for (int n = 2; fs::exists(keptAs, ec) && n < 1000; ++n) keptAs = base + "-" + std::to_string(n);
    if (auto copied = writeFileAtomically(keptAs, content); !copied) {
        // Without a copy the damaged file itself stays: nothing is written over it.
        logError("Preferences unreadable and could not be kept aside:", copied.error());
        m_readOnly = true;
    }
    m_recovery = Recovery{keptAs, m_entries.size()};
    logError("Preferences unreadable, what could be read is kept:",
             fmt::format("{}: {}; {} entries read; the file is kept as {}", m_path.string(), entries.error(),
                         m_entries.size(), keptAs.string()));
}

std::expected<void, std::string> PreferenceStore::write(
    const std::vector<std::pair<std::string_view, std::string>>& changes) {
    for (const auto& [key, value] : changes) {
        if (key == prefkey::geminiApiKey) continue;  // a secret: keyring only
        m_entries[std::string(key)] = value;
    }
    if (m_readOnly) return std::unexpected("the unreadable " + m_path.string() + " could not be kept aside, so it is not replaced");
    json j = json::object();
    for (const auto& [key, value] : m_entries) j[key] = value;
    // Invalid UTF-8 in a typed value is written as U+FFFD instead of
    // throwing: a setting never aborts the program.
    return writeFileAtomically(m_path, j.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

std::expected<void, std::string> PreferenceStore::storeLang(std::string_view code) {
    return write({{prefkey::lang, std::string(code)}});
}

std::expected<void, std::string> PreferenceStore::storeHouseSystem(std::string_view system) {
    return write({{prefkey::houseSystem, std::string(system)}});
}

std::expected<void, std::string> PreferenceStore::storeGeocoder(std::string_view geocoder) {
    return write({{prefkey::geocoder, std::string(geocoder)}});
}

std::expected<void, std::string> PreferenceStore::storeAiPrivacy(bool sendUnseen, bool leaveNamesOut) {
    return write({{prefkey::aiSendUnseen, sendUnseen ? "true" : "false"},
                  {prefkey::aiLeaveNamesOut, leaveNamesOut ? "true" : "false"}});
}

std::expected<void, std::string> PreferenceStore::storeAspectOrbs(const AspectOrbs& orbs) {
    return write({{prefkey::aspectOrbs, encodeAspectOrbs(orbs)}});
}

std::expected<void, std::string> PreferenceStore::storeDismissedOps(const DismissedOps& ops) {
    return write({{prefkey::dismissedOps, encodeDismissedOps(ops)}});
}

std::expected<void, std::string> PreferenceStore::storeSaved(
    std::string_view astrologerName, std::string_view houseSystem, std::string_view geminiModel,
    const TaxConfig& tax, std::string_view targetAmountField, std::string_view targetCurrency) {
    return write({{prefkey::astrologerName, trim(astrologerName)},
                  {prefkey::houseSystem, std::string(houseSystem)},
                  {prefkey::geminiModel, trim(geminiModel)},
                  {prefkey::taxConfig, encodeTaxConfig(tax)},
                  {prefkey::monthlyTarget, encodeMonthlyTarget(targetAmountField, targetCurrency)}});
}

}  // namespace sl::store
