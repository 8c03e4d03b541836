#include "atlas/atlas.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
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

std::expected<Atlas, std::string> Atlas::parse(std::string table) {
    auto a = index(table);
    if (!a) return a;
    // The index keeps offsets, so the moved copy serves it unchanged; the
    // views of zone and region names are re-pointed at it.
    const char* before = table.data();
    a->m_owned = std::move(table);
    a->m_text = a->m_owned;
    auto rebase = [&](std::string_view v) {
        return std::string_view(a->m_owned.data() + (v.data() - before), v.size());
    };
    for (auto& z : a->m_zones) z = rebase(z);
    for (auto& r : a->m_regions)
        if (!r.empty()) r = rebase(r);
    return a;
}

std::expected<Atlas, std::string> Atlas::index(std::string_view table) {
    Atlas a;
    a.m_text = table;
    a.m_regions.push_back({});
    const char* base = table.data();
    auto offsetOf = [&](std::string_view v) { return static_cast<std::uint32_t>(v.data() - base); };
    std::size_t lineNo = 0;
    std::size_t expected = 0;
    std::string_view rest = table;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        ++lineNo;
        if (line.empty()) continue;
        const auto f = splitTabs(line);
        auto fail = [&](std::string_view what) {
            return std::unexpected("atlas table line " + std::to_string(lineNo) + ": " + std::string(what));
        };
        if (lineNo == 1) {
            if (f.size() != 2 || f[0] != "starledger-atlas 1" || !number(f[1], expected))
                return fail("not an atlas table");
            a.m_rows.reserve(expected);
        } else if (f[0] == "Z" && f.size() == 2) {
            a.m_zones.push_back(f[1]);
        } else if (f[0] == "R" && f.size() == 2) {
            a.m_regions.push_back(f[1]);
        } else if (f[0] == "P" && f.size() == 9) {
            Row r{};
            int region = -1, zone = -1;
            long lat = 0, lon = 0;
            if (!number(f[4], region) || !number(f[5], lat) || !number(f[6], lon) || !number(f[7], zone) ||
                !number(f[8], r.population))
                return fail("bad number");
            if (region < -1 || region + 1 >= static_cast<int>(a.m_regions.size()) || zone < 0 ||
                zone >= static_cast<int>(a.m_zones.size()))
                return fail("index out of range");
            if (lat < -9000000 || lat > 9000000 || lon < -18000000 || lon > 18000000)
                return fail("coordinates out of range");
            if (f[1].empty() || f[1].size() > 0xFFFF || f[2].size() > 0xFFFF) return fail("bad name");
            if (f[3].size() != 2) return fail("bad country code");
            r.name = offsetOf(f[1]);
            r.nameLength = static_cast<std::uint16_t>(f[1].size());
            r.alternates = offsetOf(f[2]);
            r.alternatesLength = static_cast<std::uint16_t>(f[2].size());
            r.region = static_cast<std::uint16_t>(region + 1);
            r.zone = static_cast<std::uint16_t>(zone);
            r.latitude = static_cast<std::int32_t>(lat);
            r.longitude = static_cast<std::int32_t>(lon);
            r.country[0] = f[3][0];
            r.country[1] = f[3][1];
            a.m_rows.push_back(r);
        } else {
            return fail("unknown line");
        }
    }
    if (lineNo == 0) return std::unexpected("empty atlas table");
    if (a.m_rows.size() != expected) return std::unexpected("atlas table is cut short");
    if (a.m_zones.size() > 0xFFFF || a.m_regions.size() > 0xFFFF) return std::unexpected("atlas table too large");

    // Index: every name and alternate from its start and from each later word.
    std::unordered_map<std::string, std::uint32_t> regionSlot, countrySlot;
    a.m_foldedPlaces.push_back("");
    a.m_regionOf.reserve(a.m_rows.size());
    a.m_countryOf.reserve(a.m_rows.size());
    a.m_keys.reserve(a.m_rows.size() * 3 / 2);
    auto slot = [&](std::unordered_map<std::string, std::uint32_t>& slots, const std::string& key, auto folded) {
        auto [it, fresh] = slots.try_emplace(key, 0u);
        if (fresh) {
            it->second = static_cast<std::uint32_t>(a.m_foldedPlaces.size());
            a.m_foldedPlaces.push_back(folded());
        }
        return it->second;
    };
    for (std::uint32_t i = 0; i < a.m_rows.size(); ++i) {
        const Row& r = a.m_rows[i];
        const std::string region(a.m_regions[r.region]);
        const std::string code(r.country, 2);
        a.m_regionOf.push_back(region.empty() ? 0u : slot(regionSlot, region, [&] { return foldForSearch(region); }));
        a.m_countryOf.push_back(slot(countrySlot, code, [&] {
            return foldForSearch(code) + " " + foldForSearch(countryName(code));
        }));

        auto addName = [&](std::string_view name) {
            const std::string folded = foldForSearch(name);
            if (folded.empty()) return;
            const auto at = static_cast<std::uint32_t>(a.m_folded.size());
            a.m_folded += folded;
            a.m_keys.push_back({at, static_cast<std::uint32_t>(folded.size()), 0u, i});
            for (std::size_t s = folded.find(' '); s != std::string::npos; s = folded.find(' ', s + 1))
                a.m_keys.push_back({at + static_cast<std::uint32_t>(s + 1),
                                    static_cast<std::uint32_t>(folded.size() - s - 1), 1u, i});
        };
        addName(a.text(r.name, r.nameLength));
        std::string_view alts = a.text(r.alternates, r.alternatesLength);
        while (!alts.empty()) {
            const std::size_t bar = alts.find('|');
            addName(alts.substr(0, bar));
            alts.remove_prefix(bar == std::string_view::npos ? alts.size() : bar + 1);
        }
    }
    a.m_folded.shrink_to_fit();
    std::sort(a.m_keys.begin(), a.m_keys.end(), [&](const Key& x, const Key& y) {
        const int c = a.keyText(x).compare(a.keyText(y));
        return c != 0 ? c < 0 : x.place < y.place;
    });
    return a;
}

std::optional<Place> Atlas::nearest(double latitude, double longitude) const {
    if (m_rows.empty()) return std::nullopt;
    // Haversine on the unit sphere; a linear pass (135,000 rows, well under a
    // millisecond) is enough for imports, which ask once per record.
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double lat1 = latitude * kRad, lon1 = longitude * kRad, cos1 = std::cos(lat1);
    std::size_t best = 0;
    double bestH = 10;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const double lat2 = m_rows[i].latitude / 1e5 * kRad, lon2 = m_rows[i].longitude / 1e5 * kRad;
        const double sdlat = std::sin((lat2 - lat1) / 2), sdlon = std::sin((lon2 - lon1) / 2);
        const double h = sdlat * sdlat + cos1 * std::cos(lat2) * sdlon * sdlon;
        if (h < bestH) {
            bestH = h;
            best = i;
        }
    }
    return place(best);
}

Place Atlas::place(std::size_t i) const {
    const Row& r = m_rows.at(i);
    Place p;
    p.name = std::string(text(r.name, r.nameLength));
    std::string_view alts = text(r.alternates, r.alternatesLength);
    while (!alts.empty()) {
        const std::size_t bar = alts.find('|');
        p.alternates.emplace_back(alts.substr(0, bar));
        alts.remove_prefix(bar == std::string_view::npos ? alts.size() : bar + 1);
    }
    p.region = std::string(m_regions[r.region]);
    p.countryCode = std::string(r.country, 2);
    p.latitude = static_cast<double>(r.latitude) / 1e5;
    p.longitude = static_cast<double>(r.longitude) / 1e5;
    p.zone = std::string(m_zones[r.zone]);
    p.population = r.population;
    return p;
}

namespace {
std::once_flag g_builtInOnce;
const Atlas* g_builtIn = nullptr;
}  // namespace

const Atlas& Atlas::builtIn() {
    std::call_once(g_builtInOnce, [] {
        auto parsed = index(std::string_view(sl_atlas_table, static_cast<std::size_t>(sl_atlas_table_end - sl_atlas_table)));
        if (!parsed) std::abort();  // the build embedded a table of another layout
        g_builtIn = new Atlas(std::move(*parsed));
    });
    return *g_builtIn;
}

void Atlas::warm() { (void)builtIn(); }

std::vector<Place> Atlas::search(std::string_view typed, std::size_t limit) const {
    return find(typed, limit, false);
}

std::vector<Place> Atlas::searchWholeName(std::string_view typed, std::size_t limit) const {
    return find(typed, limit, true);
}

std::vector<Place> Atlas::find(std::string_view typed, std::size_t limit, bool wholeName) const {
    std::vector<Place> out;
    const std::size_t comma = typed.find(',');
    const std::string query = foldForSearch(typed.substr(0, comma));
    std::vector<std::string> narrows;
    if (comma != std::string_view::npos) {
        std::string_view rest = typed.substr(comma + 1);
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
        if (wholeName && (it->wordStart || it->length != query.size())) continue;
        bool keep = true;
        for (const auto& n : narrows)
            if (!matchesWordStart(m_foldedPlaces[m_regionOf[i]], n) &&
                !matchesWordStart(m_foldedPlaces[m_countryOf[i]], n)) {
                keep = false;
                break;
            }
        if (keep) hits.push_back({it->wordStart != 0, i});
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::uint32_t> seen;
    for (const Hit& h : hits) {
        if (std::find(seen.begin(), seen.end(), h.place) != seen.end()) continue;
        seen.push_back(h.place);
        out.push_back(place(h.place));
        if (out.size() == limit) break;
    }
    return out;
}

}  // namespace sl::atlas
