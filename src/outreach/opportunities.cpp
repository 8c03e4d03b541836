#include "outreach/opportunities.hpp"

#include "store/text_fold.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace sl::outreach {

std::string_view tierName(Tier t) {
    switch (t) {
        case Tier::High: return "high";
        case Tier::Med: return "med";
        case Tier::Low: return "low";
    }
    return "low";
}

std::string_view tierColour(Tier t) {
    switch (t) {
        case Tier::High: return "#C0573E";
        case Tier::Med: return "#C99A75";
        case Tier::Low: return "#8FA398";
    }
    return kNoTierColour;
}

namespace {

// Values by client id; the keys view the ids inside the inputs.
std::unordered_map<std::string_view, ClientValue> valuesByClient(const std::vector<OutreachSession>& sessions,
                                                                 const std::vector<OutreachPackage>& packages) {
    struct Tally {
        double ltv = 0;
        // symbol → count, in the order first counted (a tie keeps the earlier)
        std::vector<std::pair<std::string_view, int>> counts;
        void count(std::string_view currency) {
            const std::string_view symbol = currency.empty() ? std::string_view("$") : currency;
            for (auto& [s, n] : counts)
                if (s == symbol) {
                    ++n;
                    return;
                }
            counts.emplace_back(symbol, 1);
        }
    };
    std::unordered_map<std::string_view, Tally> tallies;
    tallies.reserve(packages.size() + sessions.size() / 4 + 16);
    for (const auto& s : sessions) {
        Tally& t = tallies[s.clientId];
        // Lifetime value counts what was earned: not a package's sessions
        // (the package's price counts) and not appointments.
        if (!s.fromPackage && !s.appointment && s.fee) t.ltv += static_cast<double>(*s.fee);
        t.count(s.currency);
    }
    for (const auto& p : packages) {
        Tally& t = tallies[p.clientId];
        t.ltv += p.price;
        t.count(p.currency);
    }
    std::unordered_map<std::string_view, ClientValue> out;
    out.reserve(tallies.size());
    for (auto& [id, t] : tallies) {
        ClientValue v;
        v.ltv = t.ltv;
        int best = 0;
        for (const auto& [symbol, n] : t.counts)
            if (n > best) {
                best = n;
                v.currency = std::string(symbol);
            }
        out.emplace(id, std::move(v));
    }
    return out;
}

}  // namespace

SessionFacts sessionFacts(const std::vector<OutreachSession>& sessions, const std::vector<OutreachPackage>& packages) {
    SessionFacts f;
    f.values = valuesByClient(sessions, packages);
    f.latest.reserve(f.values.size());
    for (const auto& s : sessions) f.latest.emplace(s.clientId, &s);  // emplace keeps the first
    return f;
}

std::map<std::string, ClientValue, std::less<>> lifetimeValues(const std::vector<OutreachSession>& sessions,
                                                               const std::vector<OutreachPackage>& packages) {
    std::map<std::string, ClientValue, std::less<>> out;
    for (auto& [id, v] : valuesByClient(sessions, packages)) out.emplace(std::string(id), std::move(v));
    return out;
}

namespace {

// A body as alert names write it, in the English labels the scanner writes
// ("Saturn Return", "Transit Saturn □ Natal Moon") and in the Turkish forms
// older data may carry ("Satürn Dönüşü").
enum class NamedBody { None, Sun, Moon, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto, Node };

NamedBody bodyNamed(std::string_view w) {
    struct Name {
        std::string_view text;
        NamedBody body;
    };
    static constexpr Name kNames[] = {
        {"sun", NamedBody::Sun},          {"solar", NamedBody::Sun},          {"g\u00FCne\u015F", NamedBody::Sun},
        {"moon", NamedBody::Moon},        {"lunar", NamedBody::Moon},         {"ay", NamedBody::Moon},
        {"mars", NamedBody::Mars},        {"jupiter", NamedBody::Jupiter},    {"j\u00FCpiter", NamedBody::Jupiter},
        {"saturn", NamedBody::Saturn},    {"sat\u00FCrn", NamedBody::Saturn}, {"uranus", NamedBody::Uranus},
        {"uran\u00FCs", NamedBody::Uranus}, {"neptune", NamedBody::Neptune}, {"nept\u00FCn", NamedBody::Neptune},
        {"pluto", NamedBody::Pluto},      {"nodal", NamedBody::Node},         {"node", NamedBody::Node},
        {"north node", NamedBody::Node},  {"d\u00FC\u011F\u00FCm", NamedBody::Node},
        {"ay d\u00FC\u011F\u00FCm\u00FC", NamedBody::Node},
    };
    for (const auto& n : kNames)
        if (w == n.text) return n.body;
    return NamedBody::None;
}

// The letter written for a body's return to its own natal place; the other
// returns (the Moon's monthly one, say) get the general check-in.
int returnTemplate(NamedBody b) {
    switch (b) {
        case NamedBody::Saturn: return 0;
        case NamedBody::Jupiter: return 1;
        case NamedBody::Sun: return 3;
        case NamedBody::Mars: return 5;
        case NamedBody::Node: return 6;
        default: return kCheckInTemplate;
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool strip(std::string_view& s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

bool stripSuffix(std::string_view& s, std::string_view suffix) {
    if (!s.ends_with(suffix)) return false;
    s.remove_suffix(suffix.size());
    return true;
}

}  // namespace

int templateIndexFor(std::string_view transitName) {
    // Alert names are ASCII apart from the aspect symbol (three-byte UTF-8);
    // full Unicode folding (ICU) only when a two-byte character is present,
    // the range of the accented Latin letters the Turkish names use (Ü, Ş …).
    bool ascii = true;
    for (unsigned char c : transitName) ascii = ascii && !(c >= 0xC2 && c <= 0xDF);
    std::string folded;
    if (ascii) {
        folded.assign(transitName);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        folded = store::lowerCase(transitName);
    }
    std::string_view n = trimmed(folded);

    // "<Body> Return": the letter of that return.
    std::string_view body = n;
    if (stripSuffix(body, " return") || stripSuffix(body, " d\u00F6n\u00FC\u015F\u00FC"))
        return returnTemplate(bodyNamed(trimmed(body)));
    if (n == "uranus opposition" || n == "uran\u00FCs kar\u015F\u0131tl\u0131\u011F\u0131") return 2;

    // "Transit <Body> <symbol> Natal <Body>": only a planet's aspect to its
    // own natal place is one of the named cycles.
    std::string_view rest = n;
    if (!strip(rest, "transit ")) return kCheckInTemplate;
    const auto natalAt = rest.find(" natal ");
    if (natalAt == std::string_view::npos) return kCheckInTemplate;
    const NamedBody natal = bodyNamed(trimmed(rest.substr(natalAt + 7)));
    std::string_view head = rest.substr(0, natalAt);  // "<body> <symbol>"
    const auto space = head.rfind(' ');
    if (space == std::string_view::npos || natal == NamedBody::None) return kCheckInTemplate;
    const NamedBody transiting = bodyNamed(trimmed(head.substr(0, space)));
    const std::string_view symbol = head.substr(space + 1);
    if (transiting != natal) return kCheckInTemplate;
    if (symbol == "\u260C") return returnTemplate(natal);                                 // ☌
    if (symbol == "\u260D" && natal == NamedBody::Uranus) return 2;                       // ☍
    return kCheckInTemplate;
}

std::optional<store::CalendarDate> birthdayNear(std::string_view birthDate, const store::CalendarDate& near) {
    const auto birth = store::CalendarDate::parse(birthDate);
    if (!birth) return std::nullopt;
    std::optional<store::CalendarDate> best;
    std::int64_t bestGap = 0;
    for (int year = near.year - 1; year <= near.year + 1; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        store::CalendarDate d{year, birth->month, birth->day == 29 && birth->month == 2 && !leap ? 28 : birth->day};
        const std::int64_t gap = std::abs(d.daysSinceEpoch() - near.daysSinceEpoch());
        if (!best || gap < bestGap) best = d, bestGap = gap;
    }
    return best;
}

int daysUntil(const store::CalendarDate& date, std::int64_t nowMs) {
    const double diff = static_cast<double>(date.utcMillis() - nowMs) / static_cast<double>(kDayMs);
    return static_cast<int>(std::ceil(diff));
}

int daysSince(const store::CalendarDate& date, std::int64_t nowMs) {
    const double diff = static_cast<double>(nowMs - date.utcMillis()) / static_cast<double>(kDayMs);
    return static_cast<int>(std::floor(diff));
}

Tier transitTier(int daysRef) {
    if (daysRef <= 7) return Tier::High;
    if (daysRef <= 30) return Tier::Med;
    return Tier::Low;
}

// The value term is capped at 3000: a lifetime value of 5000 ranks like 3000.
double transitScore(int daysRef, double ltv) {
    return std::max(0.0, 210.0 - daysRef) + std::min(ltv, 3000.0) / 10.0;
}
double dormantScore(int days, double ltv) {
    return 60.0 + std::min(days, 365) / 4.0 + std::min(ltv, 3000.0) / 12.0;
}
double followupScore(int days, double ltv) {
    return 50.0 + std::min(days, 365) / 5.0 + std::min(ltv, 3000.0) / 15.0;
}

bool dismissedRecently(const DismissedOps& map, std::string_view key, std::int64_t nowMs) {
    auto it = map.find(std::string(key));
    if (it == map.end()) return false;
    auto date = store::CalendarDate::parse(it->second);
    if (!date) return false;
    return daysSince(*date, nowMs) < kDismissDays;
}

void recordDismissal(DismissedOps& map, const std::string& key, std::int64_t nowMs) {
    const std::int64_t day = nowMs >= 0 ? nowMs / kDayMs : -((-nowMs + kDayMs - 1) / kDayMs);
    map[key] = store::CalendarDate::fromDaysSinceEpoch(day).iso();
}

std::string firstCharacters(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) break;
            ++chars;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

std::vector<OpportunityGroup> buildOpportunities(const OpportunityInput& in) {
    static const std::vector<OutreachClient> kNoClients;
    static const std::vector<OutreachSession> kNoSessions;
    static const std::vector<OutreachPackage> kNoPackages;
    static const std::vector<OutreachAlert> kNoAlerts;
    static const DismissedOps kNoDismissed;
    const auto& clients = in.clients ? *in.clients : kNoClients;
    const auto& sessions = in.sessions ? *in.sessions : kNoSessions;
    const auto& packages = in.packages ? *in.packages : kNoPackages;
    const auto& alerts = in.alerts ? *in.alerts : kNoAlerts;
    const auto& dismissed = in.dismissed ? *in.dismissed : kNoDismissed;

    // 1. Values, client look-up and each client's latest session (the first
    //    of its rows in the list, which is newest first and holds appointments).
    SessionFacts ownFacts;
    if (!in.facts) ownFacts = sessionFacts(sessions, packages);
    const SessionFacts& facts = in.facts ? *in.facts : ownFacts;
    const auto& values = facts.values;
    const auto& latest = facts.latest;
    auto valueOf = [&](std::string_view id) -> const ClientValue* {
        auto it = values.find(id);
        return it == values.end() ? nullptr : &it->second;
    };
    std::unordered_map<std::string_view, const OutreachClient*> byId;
    byId.reserve(clients.size());
    for (const auto& c : clients) byId.emplace(c.id, &c);

    std::vector<Opportunity> items;
    items.reserve(alerts.size() + clients.size());

    // 2–3. Transit items, in list order.
    for (const auto& a : alerts) {
        Opportunity o;
        o.key = "transit-" + a.id;
        o.kind = OpportunityKind::Transit;
        o.clientId = a.clientId;
        if (auto it = byId.find(a.clientId); it != byId.end()) o.client = it->second;
        o.title = a.transitName;
        o.targetDate = a.targetDate;
        o.daysRef = daysUntil(a.targetDate, in.nowMs);
        o.alertId = a.id;
        o.status = a.status;
        o.contactedAtSet = a.contactedAtSet;
        o.templateIndex = templateIndexFor(a.transitName);
        if (const ClientValue* v = valueOf(a.clientId)) o.ltv = v->ltv;
        o.score = transitScore(o.daysRef, o.ltv);
        o.tier = transitTier(o.daysRef);
        if (o.isSolarReturn() && o.client) o.birthday = birthdayNear(o.client->birthDate, a.targetDate);
        if (o.isSolarReturn() && o.client && o.client->hasCoordinates() && in.profection) {
            try {
                o.profection = in.profection(*o.client, a.targetDate.utcMillis());
            } catch (...) {
                o.profection.reset();  // a failing computation leaves the line out
            }
        }
        items.push_back(std::move(o));
    }

    // 4. Dormant active clients.
    for (const auto& c : clients) {
        if (c.status != "active") continue;
        auto it = latest.find(c.id);
        if (it == latest.end()) continue;
        const int days = daysSince(it->second->date, in.nowMs);
        if (days < kDormantDays) continue;
        const std::string key = "dormant-" + c.id;
        if (dismissedRecently(dismissed, key, in.nowMs)) continue;
        Opportunity o;
        o.key = key;
        o.kind = OpportunityKind::Dormant;
        o.clientId = c.id;
        o.client = &c;
        o.title = in.dormantTitle;
        o.daysRef = days;
        o.templateIndex = kCheckInTemplate;
        if (const ClientValue* v = valueOf(c.id)) o.ltv = v->ltv;
        o.score = dormantScore(days, o.ltv);
        o.tier = days >= kDormantHighDays ? Tier::High : Tier::Med;
        items.push_back(std::move(o));
    }

    // 5. Planned follow-ups of any client.
    for (const auto& c : clients) {
        auto it = latest.find(c.id);
        if (it == latest.end()) continue;
        const OutreachSession& s = *it->second;
        const std::string focus = store::trimmed(s.nextFocus);
        if (focus.empty()) continue;
        const int days = daysSince(s.date, in.nowMs);
        if (days < kFollowupDays) continue;
        const std::string key = "followup-" + s.id;
        if (dismissedRecently(dismissed, key, in.nowMs)) continue;
        Opportunity o;
        o.key = key;
        o.kind = OpportunityKind::Followup;
        o.clientId = c.id;
        o.client = &c;
        o.title = in.followupPrefix + firstCharacters(focus, 60);
        o.daysRef = days;
        o.templateIndex = kCheckInTemplate;
        if (const ClientValue* v = valueOf(c.id)) o.ltv = v->ltv;
        o.score = followupScore(days, o.ltv);
        o.tier = Tier::Low;
        items.push_back(std::move(o));
    }

    // 6. By score, equal scores in the order built. Positions are sorted,
    //    not the items: each item is moved once, into its group.
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return items[a].score > items[b].score; });

    // 7. Groups in the order of each client's first item.
    struct Draft {
        std::vector<std::uint32_t> ups, pasts;
    };
    std::vector<OpportunityGroup> groups;
    std::vector<Draft> drafts;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    groupOf.reserve(clients.size() + 16);
    for (std::uint32_t i : order) {
        const Opportunity& o = items[i];
        auto [it, added] = groupOf.emplace(o.clientId, groups.size());
        if (added) {
            OpportunityGroup g;
            g.clientId = o.clientId;
            g.client = o.client;
            g.score = o.score;
            g.ltv = o.ltv;
            if (const ClientValue* v = valueOf(o.clientId)) g.currency = v->currency;
            groups.push_back(std::move(g));
            drafts.emplace_back();
        }
        OpportunityGroup& g = groups[it->second];
        g.score = std::max(g.score, o.score);
        g.ltv = std::max(g.ltv, o.ltv);
        if (!g.client) g.client = o.client;
        const bool past = o.kind == OpportunityKind::Transit && o.daysRef < 0;
        (past ? drafts[it->second].pasts : drafts[it->second].ups).push_back(i);
    }

    // 8. One transit per title: the nearest upcoming, the most recent past
    //    (a later item replaces the kept one only when strictly better).
    auto collapse = [&](std::vector<std::uint32_t>& list, bool upcoming) {
        std::vector<std::uint32_t> kept;
        kept.reserve(list.size());
        for (std::uint32_t i : list) {
            const Opportunity& o = items[i];
            bool merged = false;
            if (o.kind == OpportunityKind::Transit)
                for (auto& k : kept) {
                    const Opportunity& q = items[k];
                    if (q.kind != OpportunityKind::Transit || q.title != o.title) continue;
                    if (upcoming ? o.daysRef < q.daysRef : o.daysRef > q.daysRef) k = i;
                    merged = true;
                    break;
                }
            if (!merged) kept.push_back(i);
        }
        list = std::move(kept);
    };
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        Draft& d = drafts[gi];
        collapse(d.ups, true);
        collapse(d.pasts, false);
        std::stable_sort(d.ups.begin(), d.ups.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return items[a].daysRef < items[b].daysRef; });
        std::stable_sort(d.pasts.begin(), d.pasts.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return items[a].daysRef > items[b].daysRef; });
        OpportunityGroup& g = groups[gi];
        g.ups.reserve(d.ups.size());
        for (std::uint32_t i : d.ups) g.ups.push_back(std::move(items[i]));
        g.pasts.reserve(d.pasts.size());
        for (std::uint32_t i : d.pasts) g.pasts.push_back(std::move(items[i]));
    }

    // 9. Groups by score.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const OpportunityGroup& a, const OpportunityGroup& b) { return a.score > b.score; });
    return groups;
}

const Opportunity* findOpportunity(const std::vector<OpportunityGroup>& groups, std::string_view key) {
    for (const auto& g : groups) {
        for (const auto& o : g.ups)
            if (o.key == key) return &o;
        for (const auto& o : g.pasts)
            if (o.key == key) return &o;
    }
    return nullptr;
}

}  // namespace sl::outreach
