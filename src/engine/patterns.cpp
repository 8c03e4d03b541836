#include "engine/patterns.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/angles.hpp"

namespace sl::engine {
namespace {

enum : int { kConj = 0, kSext = 1, kSq = 2, kTri = 3, kOpp = 4, kQnt = 7, kSesq = 8 };

struct Search {
    std::span<const ChartPoint> p;
    std::vector<int> rel;  // n x n aspect index, -1 none
    std::size_t n;
    std::vector<ChartPattern> out;

    int r(std::size_t i, std::size_t j) const { return rel[i * n + j]; }
    bool is(std::size_t i, std::size_t j, int aspect) const { return r(i, j) == aspect; }

    ChartPattern make(std::string_view kind, std::initializer_list<std::size_t> idx) const {
        ChartPattern c;
        c.kind = kind;
        for (std::size_t i : idx) c.bodies.push_back(p[i].key);
        return c;
    }
};

// The three ways to split a quadruple into two pairs (a c | d u).
struct Split {
    std::size_t a, c, d, u;
};
std::array<Split, 3> splitsOf(std::size_t e, std::size_t t, std::size_t n, std::size_t r) {
    return {{{e, t, n, r}, {e, n, t, r}, {e, r, t, n}}};
}

}  // namespace

int patternRank(std::string_view kind) {
    for (std::size_t i = 0; i < kPatternKinds.size(); ++i)
        if (kPatternKinds[i].kind == kind) return static_cast<int>(i);
    return static_cast<int>(kPatternKinds.size());
}

std::vector<ChartPattern> findPatterns(std::span<const ChartPoint> points, const AspectSettings& settings) {
    const ResolvedOrbs orbs = resolveOrbs(settings);
    Search s{points, {}, points.size(), {}};
    const std::size_t n = s.n;
    s.rel.assign(n * n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) s.rel[i * n + j] = matchAspectIndex(points[i].longitude, points[j].longitude, orbs);

    // Grand Cross.
    std::vector<std::array<std::size_t, 4>> crosses;
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t)
            for (std::size_t m = t + 1; m < n; ++m)
                for (std::size_t r = m + 1; r < n; ++r)
                    for (const Split& sp : splitsOf(e, t, m, r)) {
                        if (s.is(sp.a, sp.c, kOpp) && s.is(sp.d, sp.u, kOpp) && s.is(sp.a, sp.d, kSq) &&
                            s.is(sp.a, sp.u, kSq) && s.is(sp.c, sp.d, kSq) && s.is(sp.c, sp.u, kSq)) {
                            s.out.push_back(s.make("grand-cross", {e, t, m, r}));
                            crosses.push_back({e, t, m, r});
                            break;
                        }
                    }
    auto inCross = [&](std::size_t a, std::size_t b, std::size_t c) {
        for (const auto& q : crosses) {
            auto has = [&](std::size_t x) { return std::find(q.begin(), q.end(), x) != q.end(); };
            if (has(a) && has(b) && has(c)) return true;
        }
        return false;
    };

    // T-Square.
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t) {
            if (!s.is(e, t, kOpp)) continue;
            for (std::size_t m = 0; m < n; ++m) {
                if (m == e || m == t || !s.is(m, e, kSq) || !s.is(m, t, kSq) || inCross(e, t, m)) continue;
                ChartPattern c = s.make("t-square", {e, t, m});
                c.apex = points[m].key;
                s.out.push_back(std::move(c));
            }
        }

    // Thor's Hammer.
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t) {
            if (!s.is(e, t, kSq)) continue;
            for (std::size_t m = 0; m < n; ++m) {
                if (m == e || m == t || !s.is(m, e, kSesq) || !s.is(m, t, kSesq)) continue;
                ChartPattern c = s.make("thors-hammer", {e, t, m});
                c.apex = points[m].key;
                s.out.push_back(std::move(c));
            }
        }

    // Grand Quintile: five points each a quintile from the next in longitude order.
    if (n >= 5) {
        std::vector<double> lon(n);
        for (std::size_t i = 0; i < n; ++i) lon[i] = norm360(points[i].longitude);
        std::array<std::size_t, 5> idx{};
        for (idx[0] = 0; idx[0] < n; ++idx[0])
            for (idx[1] = idx[0] + 1; idx[1] < n; ++idx[1])
                for (idx[2] = idx[1] + 1; idx[2] < n; ++idx[2])
                    for (idx[3] = idx[2] + 1; idx[3] < n; ++idx[3])
                        for (idx[4] = idx[3] + 1; idx[4] < n; ++idx[4]) {
                            // Insertion sort by longitude (stable, no allocation).
                            auto byLon = idx;
                            for (std::size_t k = 1; k < 5; ++k)
                                for (std::size_t j = k; j > 0 && lon[byLon[j]] < lon[byLon[j - 1]]; --j)
                                    std::swap(byLon[j], byLon[j - 1]);
                            bool ok = true;
                            for (std::size_t k = 0; k < 5 && ok; ++k) ok = s.is(byLon[k], byLon[(k + 1) % 5], kQnt);
                            if (ok) s.out.push_back(s.make("grand-quintile", {idx[0], idx[1], idx[2], idx[3], idx[4]}));
                        }
    }

    // Trine triangles, then Kites (at most one per triangle) and Grand Trines.
    struct Triangle {
        std::size_t e, t, m;
        std::optional<int> element;
        bool used = false;
    };
    std::vector<Triangle> triangles;
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t)
            for (std::size_t m = t + 1; m < n; ++m)
                if (s.is(e, t, kTri) && s.is(t, m, kTri) && s.is(e, m, kTri)) {
                    const int el = signIndex(points[e].longitude) % 4;
                    const bool same = signIndex(points[t].longitude) % 4 == el && signIndex(points[m].longitude) % 4 == el;
                    triangles.push_back({e, t, m, same ? std::optional<int>(el) : std::nullopt});
                }
    for (Triangle& tri : triangles) {
        const std::array<std::size_t, 3> mem{tri.e, tri.t, tri.m};
        for (std::size_t r = 0; r < n && !tri.used; ++r) {
            if (r == tri.e || r == tri.t || r == tri.m) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t c = mem[k], h1 = mem[(k + 1) % 3], h2 = mem[(k + 2) % 3];
                if (s.is(r, c, kOpp) && s.is(r, h1, kSext) && s.is(r, h2, kSext)) {
                    ChartPattern kite = s.make("kite", {tri.e, tri.t, tri.m, r});
                    kite.apex = points[r].key;
                    kite.element = tri.element;
                    s.out.push_back(std::move(kite));
                    tri.used = true;
                    break;
                }
            }
        }
    }
    for (const Triangle& tri : triangles) {
        if (tri.used) continue;
        ChartPattern gt = s.make("grand-trine", {tri.e, tri.t, tri.m});
        gt.element = tri.element;
        s.out.push_back(std::move(gt));
    }

    // Mystic Rectangle.
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t)
            for (std::size_t m = t + 1; m < n; ++m)
                for (std::size_t r = m + 1; r < n; ++r)
                    for (const Split& sp : splitsOf(e, t, m, r)) {
                        if (!s.is(sp.a, sp.c, kOpp) || !s.is(sp.d, sp.u, kOpp)) continue;
                        const int s1 = s.r(sp.a, sp.d), s2 = s.r(sp.d, sp.c);
                        const int s3 = s.r(sp.c, sp.u), s4 = s.r(sp.u, sp.a);
                        if (s1 < 0 || s2 < 0 || s1 != s3 || s2 != s4) continue;
                        if (!((s1 == kSext && s2 == kTri) || (s1 == kTri && s2 == kSext))) continue;
                        s.out.push_back(s.make("mystic-rectangle", {e, t, m, r}));
                        break;
                    }

    // Cradle: an opposition bridged by three sextiles.
    std::set<std::array<std::size_t, 4>> cradles;
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t) {
            if (!s.is(e, t, kOpp)) continue;
            for (std::size_t m = 0; m < n; ++m) {
                if (m == e || m == t || !s.is(e, m, kSext)) continue;
                for (std::size_t r = 0; r < n; ++r) {
                    if (r == e || r == t || r == m || !s.is(m, r, kSext) || !s.is(r, t, kSext)) continue;
                    std::array<std::size_t, 4> key{e, m, r, t};
                    std::sort(key.begin(), key.end());
                    if (!cradles.insert(key).second) continue;
                    s.out.push_back(s.make("cradle", {e, m, r, t}));
                }
            }
        }

    // Yod: a sextile whose two ends both quincunx the apex within a fixed 3 deg.
    for (std::size_t e = 0; e < n; ++e)
        for (std::size_t t = e + 1; t < n; ++t) {
            if (!s.is(e, t, kSext)) continue;
            for (std::size_t r = 0; r < n; ++r) {
                if (r == e || r == t) continue;
                if (std::abs(separation(points[r].longitude, points[e].longitude) - 150.0) <= 3.0 &&
                    std::abs(separation(points[r].longitude, points[t].longitude) - 150.0) <= 3.0) {
                    ChartPattern y = s.make("yod", {e, t, r});
                    y.apex = points[r].key;
                    s.out.push_back(std::move(y));
                }
            }
        }

    // Stellium: three or more points in one sign; signs in order of first appearance.
    std::vector<int> signOrder;
    for (const ChartPoint& pt : points) {
        const int sg = signIndex(pt.longitude);
        if (std::find(signOrder.begin(), signOrder.end(), sg) == signOrder.end()) signOrder.push_back(sg);
    }
    for (int sg : signOrder) {
        ChartPattern st;
        st.kind = "stellium";
        for (const ChartPoint& pt : points)
            if (signIndex(pt.longitude) == sg) st.bodies.push_back(pt.key);
        if (st.bodies.size() >= 3) {
            st.sign = sg;
            s.out.push_back(std::move(st));
        }
    }

    std::stable_sort(s.out.begin(), s.out.end(), [](const ChartPattern& a, const ChartPattern& b) {
        return patternRank(a.kind) < patternRank(b.kind);
    });
    return std::move(s.out);
}

}  // namespace sl::engine
