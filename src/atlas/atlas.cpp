#include "atlas/atlas.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

extern "C" const char sl_atlas_table[];
extern "C" const char sl_atlas_table_end[];

namespace sl::atlas {
namespace {

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

template <class T>
bool number(std::string_view s, T& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Does the folded narrowing text match a word start of the folded field?
bool matchesWordStart(std::string_view field, std::string_view narrow) {
    if (startsWith(field, narrow)) return true;
    for (std::size_t i = field.find(' '); i != std::string_view::npos; i = field.find(' ', i + 1))
        if (startsWith(field.substr(i + 1), narrow)) return true;
    return false;
}

}  // namespace

std::expected<Atlas, std::string> Atlas::parse(std::string_view table) {
    Atlas a;
    std::vector<std::string> zones, regions;
    std::size_t lineNo = 0;
    std::size_t expected = 0;
    while (!table.empty()) {
        const std::size_t nl = table.find('\n');
        const std::string_view line = table.substr(0, nl);
        table.remove_prefix(nl == std::string_view::npos ? table.size() : nl + 1);
        ++lineNo;
        if (line.empty()) continue;
        const auto f = splitTabs(line);
        auto fail = [&](std::string_view what) {
            return std::unexpected("atlas table line " + std::to_string(lineNo) + ": " + std::string(what));
        };
        if (lineNo == 1) {
            if (f.size() != 2 || f[0] != "starledger-atlas 1" || !number(f[1], expected))
                return fail("not an atlas table");
            a.m_places.reserve(expected);
        } else if (f[0] == "Z" && f.size() == 2) {
            zones.emplace_back(f[1]);
        } else if (f[0] == "R" && f.size() == 2) {
            regions.emplace_back(f[1]);
        } else if (f[0] == "P" && f.size() == 9) {
            Place p;
            p.name = std::string(f[1]);
            for (std::size_t s = 0; !f[2].empty();) {
                const std::size_t bar = f[2].find('|', s);
                p.alternates.emplace_back(f[2].substr(s, bar == std::string_view::npos ? bar : bar - s));
                if (bar == std::string_view::npos) break;
                s = bar + 1;
            }
            p.countryCode = std::string(f[3]);
            int region = -1, zone = -1;
            long lat = 0, lon = 0;
            if (!number(f[4], region) || !number(f[5], lat) || !number(f[6], lon) || !number(f[7], zone) ||
                !number(f[8], p.population))
                return fail("bad number");
            if (region >= static_cast<int>(regions.size()) || zone < 0 || zone >= static_cast<int>(zones.size()))
                return fail("index out of range");
            if (region >= 0) p.region = regions[static_cast<std::size_t>(region)];
            p.zone = zones[static_cast<std::size_t>(zone)];
            p.latitude = static_cast<double>(lat) / 1e5;
            p.longitude = static_cast<double>(lon) / 1e5;
            if (p.latitude < -90 || p.latitude > 90 || p.longitude < -180 || p.longitude > 180)
                return fail("coordinates out of range");
            a.m_places.push_back(std::move(p));
        } else {
            return fail("unknown line");
        }
    }
    if (lineNo == 0) return std::unexpected("empty atlas table");
    if (a.m_places.size() != expected) return std::unexpected("atlas table is cut short");

    // Index: every name and alternate from its start and from each later word.
    std::unordered_map<std::string, std::string> foldedRegion, foldedCountry;
    a.m_foldedRegion.reserve(a.m_places.size());
    a.m_foldedCountry.reserve(a.m_places.size());
    a.m_keys.reserve(a.m_places.size() * 2);
    for (std::uint32_t i = 0; i < a.m_places.size(); ++i) {
        const Place& p = a.m_places[i];
        auto& r = foldedRegion[p.region];
        if (r.empty() && !p.region.empty()) r = foldForSearch(p.region);
        a.m_foldedRegion.push_back(r);
        auto& c = foldedCountry[p.countryCode];
        if (c.empty()) c = foldForSearch(p.countryCode) + " " + foldForSearch(countryName(p.countryCode));
        a.m_foldedCountry.push_back(c);

        auto addName = [&](std::string_view name) {
            const std::string folded = foldForSearch(name);
            if (folded.empty()) return;
            const auto base = static_cast<std::uint32_t>(a.m_folded.size());
            a.m_folded += folded;
            a.m_keys.push_back({base, static_cast<std::uint32_t>(folded.size()), i, false});
            for (std::size_t s = folded.find(' '); s != std::string::npos; s = folded.find(' ', s + 1))
                a.m_keys.push_back({base + static_cast<std::uint32_t>(s + 1),
                                    static_cast<std::uint32_t>(folded.size() - s - 1), i, true});
        };
        addName(p.name);
        for (const auto& alt : p.alternates) addName(alt);
    }
    std::sort(a.m_keys.begin(), a.m_keys.end(), [&](const Key& x, const Key& y) {
        const int c = a.keyText(x).compare(a.keyText(y));
        return c != 0 ? c < 0 : x.place < y.place;
    });
    return a;
}

namespace {
std::once_flag g_builtInOnce;
const Atlas* g_builtIn = nullptr;
}  // namespace

const Atlas& Atlas::builtIn() {
    std::call_once(g_builtInOnce, [] {
        auto parsed = parse(std::string_view(sl_atlas_table, static_cast<std::size_t>(sl_atlas_table_end - sl_atlas_table)));
        if (!parsed) std::abort();  // the build embedded a table of another layout
        g_builtIn = new Atlas(std::move(*parsed));
    });
    return *g_builtIn;
}

void Atlas::warm() { (void)builtIn(); }

std::vector<const Place*> Atlas::search(std::string_view text, std::size_t limit) const {
    std::vector<const Place*> out;
    const std::size_t comma = text.find(',');
    const std::string query = foldForSearch(text.substr(0, comma));
    std::vector<std::string> narrows;
    if (comma != std::string_view::npos) {
        std::string_view rest = text.substr(comma + 1);
        while (!rest.empty()) {
            const std::size_t c = rest.find(',');
            std::string n = foldForSearch(rest.substr(0, c));
            if (!n.empty()) narrows.push_back(std::move(n));
            rest.remove_prefix(c == std::string_view::npos ? rest.size() : c + 1);
        }
    }
    if (query.size() < 2 || limit == 0) return out;

    // Candidates: (matched on a later word, place index); best first.
    struct Hit {
        bool wordStart;
        std::uint32_t place;
        bool operator<(const Hit& o) const { return wordStart != o.wordStart ? !wordStart : place < o.place; }
    };
    std::vector<Hit> hits;
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), query,
                               [&](const Key& k, const std::string& q) { return keyText(k) < q; });
    for (; it != m_keys.end() && startsWith(keyText(*it), query); ++it) {
        const std::uint32_t i = it->place;
        bool keep = true;
        for (const auto& n : narrows)
            if (!matchesWordStart(m_foldedRegion[i], n) && !matchesWordStart(m_foldedCountry[i], n)) {
                keep = false;
                break;
            }
        if (keep) hits.push_back({it->wordStart, i});
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::uint32_t> seen;
    for (const Hit& h : hits) {
        if (std::find(seen.begin(), seen.end(), h.place) != seen.end()) continue;
        seen.push_back(h.place);
        out.push_back(&m_places[h.place]);
        if (out.size() == limit) break;
    }
    return out;
}

}  // namespace sl::atlas
