#include "outreach/referrals.hpp"

#include "i18n/collation.hpp"
#include "store/text_fold.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace sl::outreach {

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string normaliseReferral(std::string_view text) {
    const std::string lower = store::lowerCase(store::trimView(text));
    std::string out;
    out.reserve(lower.size());
    bool blank = false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(lower[i]);
        // U+00A0 (C2 A0) counts as white space, as trimming does.
        const bool nbsp = c == 0xC2 && i + 1 < lower.size() && static_cast<unsigned char>(lower[i + 1]) == 0xA0;
        if (isBlank(c) || nbsp) {
            if (nbsp) ++i;
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

ReferralSummary summariseReferrals(const std::vector<OutreachClient>& clients, std::string_view lang) {
    ReferralSummary out;
    const i18n::Collator collate(lang);

    std::map<std::string, std::size_t> sourceOf;
    std::vector<std::string> normalisedNames;
    normalisedNames.reserve(clients.size());
    for (const auto& c : clients) normalisedNames.push_back(normaliseReferral(c.name));

    std::map<std::size_t, std::size_t> referrerSlot;  // client index → referrers index
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto& c = clients[i];
        const std::string source = normaliseReferral(c.referralSource);
        if (source.empty()) continue;
        ++out.withSource;
        auto [it, added] = sourceOf.emplace(source, out.sources.size());
        if (added) out.sources.push_back({store::trimmed(c.referralSource), 0, {}});
        ReferralSource& s = out.sources[it->second];
        ++s.count;
        s.names.push_back(c.name);

        std::size_t best = clients.size();
        std::size_t bestLength = 0;
        for (std::size_t r = 0; r < clients.size(); ++r) {
            if (r == i) continue;
            const std::string& name = normalisedNames[r];
            const std::size_t length = store::codePointCount(name);
            if (length < 3) continue;
            if (source.find(name) == std::string::npos) continue;
            if (length > bestLength) {
                best = r;
                bestLength = length;
            }
        }
        if (best == clients.size()) continue;
        auto [slot, fresh] = referrerSlot.emplace(best, out.referrers.size());
        if (fresh) out.referrers.push_back({clients[best].id, clients[best].name, {}});
        out.referrers[slot->second].referred.push_back(c.name);
    }

    std::stable_sort(out.sources.begin(), out.sources.end(), [&](const ReferralSource& a, const ReferralSource& b) {
        if (a.count != b.count) return a.count > b.count;
        return collate.compare(a.text, b.text) < 0;
    });
    std::stable_sort(out.referrers.begin(), out.referrers.end(), [&](const Referrer& a, const Referrer& b) {
        if (a.referred.size() != b.referred.size()) return a.referred.size() > b.referred.size();
        return collate.compare(a.name, b.name) < 0;
    });
    return out;
}

int sourceBarPercent(int count, int withSource) {
    if (withSource <= 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(count) / withSource * 100.0));
}

}  // namespace sl::outreach
