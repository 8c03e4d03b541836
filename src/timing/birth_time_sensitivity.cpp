/*
 * Finds which chart readings change when the birth instant is shifted by whole minutes, and at
 * which minute. The entry point checks its input, then sends one shared Sampler through two walks,
 * backward and forward from offset 0, and sorts what they found. The Sampler turns an offset into
 * a Signature, a map of readings taken from a freshly computed chart, and caches it. Each walk
 * compares Signatures a stride apart and bisects between them for every reading that differs.
 */
#include "timing/birth_time_sensitivity.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "engine/chart.hpp"
#include "engine/houses.hpp"
#include "engine/patterns.hpp"
#include "timing/profection.hpp"

namespace sl::timing {
namespace {

// The readings compared between minutes, one entry per thing that can
// change; the key orders the kinds as the result lists them.
struct Reading {
    std::string what, subject, value;
};
using Signature = std::map<std::string, Reading>;

constexpr const char* kKindOrder[] = {"ascendant-sign", "mc-sign", "house", "moon-sign",
                                      "aspect", "pattern", "lord-of-year"};

int kindRank(std::string_view what) {
    // The bound and the fallback rank both equal the length of kKindOrder, so adding a kind means
    // raising both.
    for (int i = 0; i < 7; ++i)
        if (what == kKindOrder[i]) return i;
    return 7;
}

// The rank comes first so that a Signature iterates by kind: key("house", "Mars") gives "2|Mars".
// This relies on ranks being single digits, since the keys compare as text.
std::string key(std::string_view what, std::string_view subject) {
    return std::to_string(kindRank(what)) + "|" + std::string(subject);
}

void put(Signature& s, std::string_view what, std::string subject, std::string value) {
    s[key(what, subject)] = Reading{std::string(what), std::move(subject), std::move(value)};
}

class Sampler {
public:
    explicit Sampler(const SensitivityInput& in) : m_in(in) {}

    // The returned reference stays valid while later minutes are added, because inserting into a
    // std::map does not move its existing elements. walk depends on this when it holds one sample
    // and asks for others.
    const Signature& at(int minute) {
        auto it = m_cache.find(minute);
        if (it != m_cache.end()) return it->second;
        return m_cache.emplace(minute, compute(minute)).first->second;
    }

private:
    Signature compute(int minute) const {
        const engine::UtcMs t = m_in.birth + minute * 60000.0;
        const engine::Chart c = engine::computeChart(t, m_in.latitude, m_in.longitude, m_in.houseSystem);
        Signature s;
        // Each sign spans 30 degrees: 95 / 30 floors to 3, Cancer. The remainder folds exactly 360
        // back to Aries.
        const int ascSign = static_cast<int>(std::floor(c.angles.ascendant / 30.0)) % 12;
        const int mcSign = static_cast<int>(std::floor(c.angles.mc / 30.0)) % 12;
        put(s, "ascendant-sign", "Ascendant", std::string(signName(ascSign)));
        put(s, "mc-sign", "Midheaven", std::string(signName(mcSign)));
        for (const auto& p : c.planets)
            put(s, "house", p.key, std::to_string(engine::houseOf(p.longitude, c.cusps)));
        for (const auto& p : c.planets)
            if (p.key == "Moon") put(s, "moon-sign", "Moon", std::string(signName(p.sign)));
        // Aspects among the bodies, each unordered pair once.
        for (std::size_t i = 0; i < c.planets.size(); ++i) {
            for (std::size_t j = i + 1; j < c.planets.size(); ++j) {
                const auto* def = engine::matchAspect(c.planets[i].longitude, c.planets[j].longitude, m_in.aspects);
                if (def) put(s, "aspect", c.planets[i].key + " " + std::string(def->key) + " " + c.planets[j].key, "present");
            }
        }
        for (const auto& pat : engine::findPatterns(c.planets, m_in.aspects)) {
            std::string subject = pat.kind + ":";
            for (std::size_t i = 0; i < pat.bodies.size(); ++i) subject += (i ? ", " : " ") + pat.bodies[i];
            put(s, "pattern", std::move(subject), "present");
        }
        // The shifted instant is passed as the birth, so this reading can change in two ways: the
        // Ascendant enters another sign, or the birth crosses UTC midnight and the age at
        // profectionAt drops or rises by a year.
        const Profection pr = computeProfection(c.angles.ascendant, t, m_in.profectionAt);
        put(s, "lord-of-year", "Lord of the Year", std::string(pr.timeLord));
        return s;
    }

    // Held by reference, so the input must outlive the Sampler.
    const SensitivityInput& m_in;
    std::map<int, Signature> m_cache;
};

// An absent key reads as an empty string, which lets walk treat appearing and vanishing like any
// other change of value.
std::string valueOf(const Signature& s, const std::string& k) {
    auto it = s.find(k);
    if (it == s.end()) return {};
    return it->second.what == "aspect" || it->second.what == "pattern" ? "present" : it->second.value;
}

// Walks from the recorded minute outward in `dir` (+1 / −1) and reports every
// reading that differs between neighbouring whole minutes. Samples are taken
// every kStride minutes; between two samples that differ, each differing
// reading is located to the minute by bisection. A reading that changes and
// changes back inside one stride is not seen: nothing of the above moves that
// fast (cusps ≈ 1° per 4 minutes, the Moon ≈ 0.5° per hour).
void walk(Sampler& sampler, int window, int dir, std::vector<SensitivityChange>& out, engine::UtcMs birth) {
    constexpr int kStride = 4;
    int prev = 0;
    while (prev * dir < window) {
        // The last step is cut to the window edge: a window of 15 samples 0, 4, 8, 12 and 15.
        const int next = dir > 0 ? std::min(prev + kStride, window) : std::max(prev - kStride, -window);
        const Signature a = sampler.at(prev);
        const Signature& b = sampler.at(next);
        std::vector<std::string> keys;
        for (const auto& [k, r] : a)
            if (valueOf(b, k) != valueOf(a, k)) keys.push_back(k);
        // Only keys missing from `a` are added here; the loop above has already taken those in
        // both or only in `a`, so no key is listed twice.
        for (const auto& [k, r] : b)
            if (!a.contains(k)) keys.push_back(k);
        for (const auto& k : keys) {
            const std::string before = valueOf(a, k);
            int lo = prev, hi = next;  // lo reads `before`, hi does not
            // With lo 4, hi 8 and a change at 7, mid 6 still reads `before` and becomes lo, then
            // mid 7 becomes hi and the loop ends. The same arithmetic works for negative offsets,
            // as the halved difference keeps its sign.
            while (std::abs(hi - lo) > 1) {
                const int mid = lo + (hi - lo) / 2;
                if (valueOf(sampler.at(mid), k) == before) lo = mid;
                else hi = mid;
            }
            const Signature& h = sampler.at(hi);
            // A key absent from `a` has an empty `before`, and hi reads something else, so `h`
            // must contain it.
            const Reading& r = a.contains(k) ? a.at(k) : h.at(k);
            SensitivityChange c;
            c.what = r.what;
            c.subject = r.subject;
            const bool presence = r.what == "aspect" || r.what == "pattern";
            c.from = presence ? (a.contains(k) ? "present" : "absent") : before;
            c.to = presence ? (h.contains(k) ? "present" : "absent") : valueOf(h, k);
            c.minutes = hi;
            c.at = birth + hi * 60000.0;
            out.push_back(std::move(c));
        }
        prev = next;
    }
}

}  // namespace

std::vector<SensitivityChange> birthTimeSensitivity(const SensitivityInput& in) {
    if (in.windowMinutes < 1 || in.windowMinutes > 720)
        throw std::invalid_argument("birth-time window must be 1 to 720 minutes");
    if (!std::isfinite(in.birth)) throw std::invalid_argument("birth instant is not a finite number");
    Sampler sampler(in);
    std::vector<SensitivityChange> out;
    walk(sampler, in.windowMinutes, -1, out, in.birth);
    walk(sampler, in.windowMinutes, +1, out, in.birth);
    // Offsets -3, 3 and -4 come out in that order. The sort is stable, so changes of one kind at
    // the same minute keep the order in which walk found them.
    std::stable_sort(out.begin(), out.end(), [](const SensitivityChange& x, const SensitivityChange& y) {
        const int dx = std::abs(x.minutes), dy = std::abs(y.minutes);
        if (dx != dy) return dx < dy;
        if (x.minutes != y.minutes) return x.minutes < y.minutes;
        return kindRank(x.what) < kindRank(y.what);
    });
    return out;
}

}  // namespace sl::timing
