#include "interchange/aaf.hpp"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace sl::interchange {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool unknown(std::string_view s) { return s.empty() || s == "*"; }

std::vector<std::string_view> splitFields(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t c = s.find(',', start);
        out.push_back(trim(s.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start)));
        if (c == std::string_view::npos) return out;
        start = c + 1;
    }
}

std::optional<int> digits(std::string_view s) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

// "MM" or "MM:SS" after the direction letter; "" is zero.
std::optional<int> minutesSeconds(std::string_view s) {
    if (s.empty()) return 0;
    const std::size_t colon = s.find(':');
    auto m = digits(s.substr(0, colon));
    if (!m || *m >= 60) return std::nullopt;
    int sec = 0;
    if (colon != std::string_view::npos) {
        auto ss = digits(s.substr(colon + 1));
        if (!ss || *ss >= 60) return std::nullopt;
        sec = *ss;
    }
    return *m * 60 + sec;
}

std::string clean(std::string_view s) {
    std::string out;
    // The format allows "#" only where a chunk begins, and no commas inside fields.
    for (char c : s) out.push_back(c == ',' || c == '#' || c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
    std::string r(trim(out));
    return r.empty() ? "*" : r;
}

}  // namespace

std::optional<double> parseAafAngle(std::string_view text, char positive, char negative) {
    text = trim(text);
    std::size_t at = std::string_view::npos;
    int sign = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c == positive || c == negative) {
            at = i;
            sign = c == positive ? 1 : -1;
            break;
        }
    }
    if (at == std::string_view::npos) return std::nullopt;
    auto deg = digits(text.substr(0, at));
    auto ms = minutesSeconds(text.substr(at + 1));
    if (!deg || !ms) return std::nullopt;
    const double v = sign * (*deg + *ms / 3600.0);
    const double limit = positive == 'n' ? 90 : 180;
    if (std::abs(v) > limit) return std::nullopt;
    return v;
}

std::optional<int> parseAafOffset(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    // A plain number of hours, east positive ("1", "-5", "5.5").
    {
        double h = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), h);
        if (ec == std::errc() && end == text.data() + text.size() && std::abs(h) <= 15)
            return static_cast<int>(std::lround(h * 3600));
    }
    std::size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    auto hours = digits(text.substr(0, i));
    if (!hours || *hours > 15) return std::nullopt;
    if (i < text.size() && (text[i] == 'h' || text[i] == 'H')) ++i;
    if (i >= text.size()) return std::nullopt;
    const char dir = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (dir != 'e' && dir != 'w') return std::nullopt;
    auto ms = minutesSeconds(text.substr(i + 1));
    if (!ms) return std::nullopt;
    const int total = *hours * 3600 + *ms;
    return dir == 'e' ? total : -total;
}

std::string formatAafAngle(double degrees, char positive, char negative) {
    const char dir = degrees < 0 ? negative : positive;
    long total = std::lround(std::abs(degrees) * 3600.0);
    const long d = total / 3600, m = (total / 60) % 60, s = total % 60;
    return s ? fmt::format("{}{}{:02}:{:02}", d, dir, m, s) : fmt::format("{}{}{:02}", d, dir, m);
}

std::string formatAafOffset(int seconds) {
    const char dir = seconds < 0 ? 'w' : 'e';
    const int a = std::abs(seconds);
    const int h = a / 3600, m = (a / 60) % 60, s = a % 60;
    return s ? fmt::format("{}h{}{:02}:{:02}", h, dir, m, s) : fmt::format("{}h{}{:02}", h, dir, m);
}

double julianDayFromUtcMs(double ms) { return ms / 86400000.0 + 2440587.5; }
double utcMsFromJulianDay(double jd) { return (jd - 2440587.5) * 86400000.0; }

bool looksLikeAaf(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.starts_with("#:")) continue;
        return line.starts_with("#A93:");
    }
    return false;
}

AafFile parseAaf(std::string_view text) {
    AafFile out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    // Chunks: a line starting with '#' in the first column opens one; other
    // lines continue the open chunk.
    struct Chunk {
        int line;
        std::string id, data;
    };
    std::vector<Chunk> chunks;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("#:")) continue;
        if (line.starts_with("#")) {
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                out.problems.push_back({lineNo, "a chunk line without a colon"});
                continue;
            }
            chunks.push_back({lineNo, std::string(line.substr(1, colon - 1)), std::string(line.substr(colon + 1))});
        } else if (!trim(line).empty()) {
            if (chunks.empty()) {
                out.problems.push_back({lineNo, "text before the first record"});
                continue;
            }
            // A continued #COM keeps its line break; other chunks join.
            chunks.back().data += chunks.back().id == "COM" ? "\n" : "";
            chunks.back().data += std::string(trim(line));
        }
    }

    AafRecord* current = nullptr;
    bool currentBad = false;
    for (const Chunk& c : chunks) {
        if (c.id == "A93") {
            if (current && currentBad) out.records.pop_back();
            currentBad = false;
            const auto f = splitFields(c.data);
            if (f.size() < 7) {
                out.problems.push_back({c.line, fmt::format("#A93 has {} fields, 7 expected", f.size())});
                current = nullptr;
                continue;
            }
            AafRecord r;
            r.line = c.line;
            auto keep = [](std::string_view v) { return unknown(v) ? std::string() : std::string(v); };
            r.name = keep(f[0]);
            r.firstName = keep(f[1]);
            r.sex = keep(f[2]);
            r.date = keep(f[3]);
            r.time = keep(f[4]);
            r.place = keep(f[5]);
            r.country = keep(f[6]);
            if (r.name.empty() && r.firstName.empty()) {
                out.problems.push_back({c.line, "the record has no name"});
                current = nullptr;
                continue;
            }
            out.records.push_back(std::move(r));
            current = &out.records.back();
        } else if (!current) {
            // Chunks of a record that could not be read, or before any record.
            continue;
        } else if (c.id == "B93") {
            const auto f = splitFields(c.data);
            if (f.size() < 5) {
                out.problems.push_back({c.line, fmt::format("#B93 has {} fields, 5 expected", f.size())});
                currentBad = true;
                continue;
            }
            auto bad = [&](std::string_view what) {
                out.problems.push_back({c.line, std::string(what)});
                currentBad = true;
            };
            if (!unknown(f[0])) {
                double jd = 0;
                const auto [end, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), jd);
                if (ec != std::errc() || end != f[0].data() + f[0].size() || !std::isfinite(jd)) {
                    bad("#B93: the Julian day is not a number");
                    continue;
                }
                current->julianDayUt = jd;
            }
            if (!unknown(f[1])) {
                current->latitude = parseAafAngle(f[1], 'n', 's');
                if (!current->latitude) {
                    bad("#B93: the latitude is not like 47n22");
                    continue;
                }
            }
            if (!unknown(f[2])) {
                current->longitude = parseAafAngle(f[2], 'e', 'w');
                if (!current->longitude) {
                    bad("#B93: the longitude is not like 8e33");
                    continue;
                }
            }
            if (!unknown(f[3])) {
                current->zoneSeconds = parseAafOffset(f[3]);
                if (!current->zoneSeconds) {
                    bad("#B93: the zone offset is not like 1he00");
                    continue;
                }
            }
            current->zoneNote = unknown(f[4]) ? "" : std::string(f[4]);
            if (auto h = digits(f[4]); h && *h <= 2) current->summerSeconds = *h * 3600;
        } else if (c.id == "COM") {
            if (!current->comment.empty()) current->comment += "\n";
            current->comment += std::string(trim(c.data));
        } else if (c.id == "SRC") {
            current->source = std::string(trim(c.data));
        }
        // Other chunks (#ZNAM, #LPOS, #HPOS …) are derived data: not needed.
    }
    if (current && currentBad) out.records.pop_back();
    return out;
}

std::string writeAafRecord(const AafRecord& r) {
    std::string out = fmt::format("#A93:{},{},{},{},{},{},{}\n", clean(r.name), clean(r.firstName),
                                  clean(r.sex), clean(r.date), clean(r.time), clean(r.place), clean(r.country));
    const bool any = r.julianDayUt || r.latitude || r.longitude || r.zoneSeconds;
    if (any) {
        out += "#B93:";
        out += r.julianDayUt ? fmt::format("{:.6f}", *r.julianDayUt) : "*";
        out += ",";
        out += r.latitude ? formatAafAngle(*r.latitude, 'n', 's') : "*";
        out += ",";
        out += r.longitude ? formatAafAngle(*r.longitude, 'e', 'w') : "*";
        out += ",";
        out += r.zoneSeconds ? formatAafOffset(*r.zoneSeconds) : "*";
        out += ",";
        out += r.summerSeconds ? std::to_string(*r.summerSeconds / 3600) : "*";
        out += "\n";
    }
    if (!r.comment.empty()) {
        std::string c;
        for (char ch : r.comment) c.push_back(ch == '\r' ? ' ' : ch);
        // A continuation line must not open a chunk.
        std::string safe;
        for (std::size_t i = 0; i < c.size(); ++i) {
            safe.push_back(c[i]);
            if (c[i] == '\n' && i + 1 < c.size() && c[i + 1] == '#') safe.push_back(' ');
        }
        out += "#COM:" + safe + "\n";
    }
    if (!r.source.empty()) out += "#SRC:" + clean(r.source) + "\n";
    return out;
}

}  // namespace sl::interchange
