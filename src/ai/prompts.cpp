#include "ai/prompts.hpp"

#include "i18n/languages.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sl::ai {
namespace {

// Data lines whose value is empty are left out: add(label, value) does that.
struct Lines {
    std::vector<std::string> lines;
    void add(std::string_view label, std::string_view value) {
        if (!value.empty()) lines.push_back(std::string(label) + std::string(value));
    }
    void raw(std::string line) { lines.push_back(std::move(line)); }
    std::string joined() const {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) out += '\n';
            out += lines[i];
        }
        return out;
    }
};

std::string join(const std::vector<std::string>& items, std::string_view sep, std::size_t max = SIZE_MAX) {
    std::string out;
    const std::size_t n = std::min(items.size(), max);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// Session topics that were entered (an empty topic is left out).
std::vector<std::string> nonEmpty(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const auto& t : items)
        if (!t.empty()) out.push_back(t);
    return out;
}

std::string alertsText(const std::vector<AlertLine>& alerts, std::size_t max = SIZE_MAX) {
    std::vector<std::string> parts;
    for (const auto& a : alerts) parts.push_back(a.transitName + " — " + a.targetDate);
    return join(parts, "; ", max);
}

std::string quoted(std::string_view notes) { return "\"\"\"\n" + std::string(notes) + "\n\"\"\""; }

// The first n characters (code points) of UTF-8 text.
std::string firstChars(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += std::min(len, s.size() - i);
        ++count;
    }
    return std::string(s.substr(0, i));
}

std::string userText(const Lines& l, std::string_view task) { return l.joined() + "\n\n" + std::string(task); }

std::string withPreamble(std::string_view sentence) { return std::string(kPreamble) + "\n" + std::string(sentence); }

std::string fill(std::string_view text, std::string_view lang) {
    std::string out(text);
    const std::string name(responseLanguage(lang));
    for (std::size_t p = out.find("{Language}"); p != std::string::npos; p = out.find("{Language}", p + name.size()))
        out.replace(p, 10, name);
    return out;
}

std::string oneDecimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

const std::string_view kPreamble =
    "You are an expert analytical assistant for a professional consulting astrologer. You assist the astrologer, "
    "not the client directly. You blend psychological depth with precise Western astrological knowledge. Reason "
    "ONLY from the data you are given — never fabricate chart placements, aspects, or transits that are not "
    "provided. Be concrete and specific to THIS client; avoid generic horoscope platitudes, filler, and flattery. "
    "When astrological timing is given, reference the specific transit by name and date.";

std::string_view responseLanguage(std::string_view code) { return i18n::aiLanguageName(code); }

std::string_view analysisColumn(AnalysisKind k) {
    switch (k) {
        case AnalysisKind::Summary: return "summary";
        case AnalysisKind::Suggestions: return "suggestions";
        case AnalysisKind::Comments: return "comments";
    }
    return "summary";
}

AiRequest sessionAnalysisRequest(AnalysisKind kind, const SessionAnalysisInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    if (!in.birthDate.empty()) {
        std::string birth = in.birthDate;
        if (!in.birthTime.empty()) birth += " " + in.birthTime;
        if (!in.birthPlace.empty()) birth += ", " + in.birthPlace;
        l.add("BIRTH DATA: ", birth);
    }
    l.add("SESSION DATE: ", in.sessionDate);
    l.add("SESSION TOPIC: ", in.topic);
    l.add("ACTIVE / UPCOMING TRANSITS (precisely computed — treat as accurate, do not invent others): ",
          alertsText(in.alerts));
    l.add("PRIOR SESSION TOPICS: ", join(nonEmpty(in.priorTopics), "; ", 12));
    l.add("ASTROLOGER'S PLANNED NEXT FOCUS: ", in.nextFocus);
    l.raw("SESSION NOTES:\n" + quoted(in.notes));

    std::string_view task;
    GenerationPreset preset;
    switch (kind) {
        case AnalysisKind::Summary:
            task = "TASK: Write a strictly objective, factual summary of the session notes above. Do NOT add any "
                   "interpretation, advice, correction, or astrological additions of your own. Capture only what "
                   "was actually discussed, in a tight, well-structured form. Output only the summary.";
            preset = {0.2, 0.9, 1024};
            break;
        case AnalysisKind::Suggestions:
            task = "TASK: Produce a highly personalized roadmap with two clearly labelled sections, \"Next 1 Month\" "
                   "and \"Next 3 Months\". For each horizon give concrete, specific actions for BOTH the astrologer "
                   "(what to prepare, track, or raise next session) and the client (practical steps). Ground every "
                   "item in this client's actual situation and the listed transits — cite the transit by name/date "
                   "where relevant. After each item add a short \"Why:\" line. No generic advice.";
            preset = {0.7, 0.95, 2048};
            break;
        case AnalysisKind::Comments:
            task = "TASK: Give a deep, critical commentary on the astrologer–client interaction. Note what was "
                   "handled well and why it was accurate; then identify which of the client's questions or issues "
                   "were left unaddressed, avoided, or fell flat, and the likely psychological or relational reasons "
                   "(e.g. how a partner relationship may be a driving factor). Connect observations to the "
                   "chart/transits where relevant. Offer niche, constructive, non-obvious insights.";
            preset = {0.6, 0.95, 2048};
            break;
    }
    return {withPreamble(fill("Always write your entire response in {Language}, using clear plain text suitable for "
                              "pasting into notes (no markdown headings).",
                              lang)),
            userText(l, task), preset};
}

AiRequest emailDraftRequest(const EmailDraftInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    l.add("BIRTH DATA: ", in.birthLine);
    if (in.transit)
        l.raw("KEY TRANSIT (precisely computed — cite by name and exact date): " + in.transit->first + " — " +
              in.transit->second);
    if (in.profection)
        l.add("ANNUAL PROFECTION (current year-lord — weave in if it strengthens the timing): ", *in.profection);
    if (in.package)
        l.raw("SESSION PACKAGE (remaining prepaid sessions — gently encourage booking the next one): " +
              std::to_string(in.package->first) + "-session package, " + std::to_string(in.package->second) +
              " of " + std::to_string(in.package->first) + " remaining");
    if (in.appointment)
        l.add("UPCOMING APPOINTMENT (already booked — this email is a warm confirmation/reminder, NOT a cold "
              "re-invite): ",
              *in.appointment);
    l.add("OFFER TO WEAVE IN NATURALLY: ", in.offer);
    l.raw("ASTROLOGER (sign the email with this name): " +
          (trimmed(in.astrologerName).empty() ? std::string("the astrologer") : trimmed(in.astrologerName)));
    const std::string system = fill(
        "You are a professional consulting astrologer writing a warm, personal re-engagement email to a PAST "
        "client, inviting them back for a session. Write the entire email in {Language}. OUTPUT FORMAT, exactly: a "
        "first line 'SUBJECT: <subject>', then one blank line, then the email body. The body should: greet the "
        "client by first name; reference their chart and the key transit by name and exact date; explain briefly "
        "why this timing matters for them; weave in the offer if one is given; warmly invite them to book a "
        "session; and sign off with the astrologer's name. If an UPCOMING APPOINTMENT is given, frame the email "
        "as a warm confirmation and reminder of that booked session rather than a fresh invitation. If a SESSION "
        "PACKAGE with remaining sessions is given, gently encourage using or renewing it. If an ANNUAL PROFECTION "
        "is given, you may reference the activated house and Lord of the Year to ground the timing. Be warm, "
        "personal and specific — never salesy, generic, or full of horoscope platitudes. Keep it to roughly "
        "110–170 words. Reason ONLY from the data provided; never invent chart placements or transits.",
        lang);
    return {system, l.joined(), {0.75, 0.95, 1024}};
}

void applyDraftAnswer(std::string_view answer, std::string& subject, std::string& body) {
    std::size_t i = 0;
    while (i < answer.size() && std::isspace(static_cast<unsigned char>(answer[i]))) ++i;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const std::string_view tag = "subject:";
    bool match = answer.size() - i >= tag.size();
    for (std::size_t k = 0; match && k < tag.size(); ++k) match = lower(answer[i + k]) == tag[k];
    if (match) {
        std::size_t s = i + tag.size();
        while (s < answer.size() && (answer[s] == ' ' || answer[s] == '\t')) ++s;
        const std::size_t nl = answer.find('\n', s);
        if (nl != std::string_view::npos) {
            subject = trimmed(answer.substr(s, nl - s));
            body = trimmed(answer.substr(nl + 1));
            return;
        }
    }
    body = trimmed(answer);
}

AiRequest briefRequest(const BriefInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    l.add("UPCOMING SESSION: ", in.appointmentDate + (in.appointmentTime.empty() ? "" : " at " + in.appointmentTime));
    l.add("PLANNED FOCUS (set at last session): ", in.plannedFocus);
    l.add("RECENT SESSION TOPICS: ", join(nonEmpty(in.recentTopics), "; ", 8));
    if (!in.lastNotes.empty()) l.raw("LAST SESSION NOTES:\n" + quoted(firstChars(in.lastNotes, 1200)));
    l.add("ACTIVE / UPCOMING TRANSITS (precisely computed — treat as accurate): ", alertsText(in.alerts));
    l.add("CURRENT ANNUAL PROFECTION: ", in.profection);
    const std::string system = fill(
        "You are an expert astrologer's assistant preparing a private briefing for the astrologer just before a "
        "client session. Write the entire brief in {Language}, in plain text with short labelled lines (no markdown "
        "headings). Be concrete and specific to this client; reason ONLY from the history and transits given — "
        "never invent placements, sessions, or transits that are not provided.",
        lang);
    return {system,
            userText(l,
                     "TASK: Write a concise pre-session brief for the astrologer to read right before this "
                     "appointment. Cover, in this order and clearly separated by short labelled lines: WHERE WE LEFT "
                     "OFF (the open threads and the planned focus); WHAT'S ACTIVE NOW (the current transits and "
                     "profection year, cited by name and date); and TALKING POINTS (2–4 specific questions or themes "
                     "to raise this session). Keep it scannable and brief — the astrologer is skimming it in the last "
                     "minute before the client arrives."),
            {0.5, 0.95, 1536}};
}

AiRequest talkingPointsRequest(const TalkingPointsInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    l.add("OPPORTUNITY (cite by name and date): ", in.targetDate.empty() ? in.title : in.title + " — " + in.targetDate);
    l.add("CURRENT PROFECTION: ", in.profection);
    l.add("RECENT SESSION TOPICS: ", join(nonEmpty(in.recentTopics), "; ", 8));
    l.add("PLANNED FOCUS (last session): ", in.plannedFocus);
    return {withPreamble(fill("Always write your entire response in {Language} as a short numbered list (1., 2., …), "
                              "no other prose. Reason ONLY from the data given — do not invent placements or "
                              "transits.",
                              lang)),
            userText(l,
                     "TASK: Produce a short agenda of 3–5 concrete talking points or questions the astrologer can "
                     "raise when reaching out about this opportunity or in the session it leads to. Anchor each "
                     "point to the named transit/return and date and to what you know of this client. Output a "
                     "tight numbered list, each item one or two sentences — nothing else."),
            {0.6, 0.95, 1024}};
}

AiRequest journeyRequest(const JourneyInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    auto event = [](const JourneyEvent& e) {
        return e.date + " — " + e.title + (e.detail.empty() ? "" : " (" + e.detail + ")");
    };
    if (!in.past.empty()) {
        l.raw("PAST (sessions + sky), oldest first:");
        for (const auto& e : in.past) l.raw(event(e));
    }
    if (!in.future.empty()) {
        l.raw("UPCOMING (sky), soonest first:");
        for (const auto& e : in.future) l.raw(event(e));
    }
    return {withPreamble(fill("Always write your entire response in {Language}, in clear plain text with short "
                              "paragraphs (no markdown). Reason ONLY from the events given — do not invent sessions "
                              "or transits.",
                              lang)),
            userText(l,
                     "TASK: Write the story of this client's journey in flowing paragraphs (no headings, no lists): "
                     "how the work you did together developed against what the sky was doing at the time, the "
                     "throughline across sessions, and what the upcoming returns and transits set up next. Connect "
                     "the sessions to the dated sky events where they align. Be specific to these events — never "
                     "generic."),
            {0.6, 0.95, 1536}};
}

AiRequest coachingRequest(const CoachingInput& in, std::string_view lang) {
    Lines l;
    const std::string& c = in.currency;
    l.raw("MONTHLY GOAL: " + c + in.target + ". So far this month: " + c + in.monthRevenue + ". Remaining: " + c +
          in.remaining + ".");
    l.raw("Average pay-as-you-go session value: " + c + in.average +
          ". Sessions still needed to hit goal: " + std::to_string(in.sessionsToGoal) + ".");
    if (!in.dormantNames.empty())
        l.raw("DORMANT CLIENTS (no session in 120+ days), reactivation candidates: " + join(in.dormantNames, ", ", 12) +
              ".");
    if (!in.revenueAtRisk.empty() && in.revenueAtRisk != "0")
        l.raw("Estimated repeat revenue at risk from dormant clients: " + c + in.revenueAtRisk + ".");
    return {withPreamble(fill("You are coaching the astrologer about their own practice (a business view, not a "
                              "chart). Always write your entire response in {Language}, plain text. Reason ONLY from "
                              "the numbers and names given — do not invent clients or figures.",
                              lang)),
            userText(l,
                     "TASK: Coach the astrologer on hitting this month's revenue goal. Give a short, prioritised, "
                     "practical plan: how many sessions/packages close the gap, and — naming the dormant clients "
                     "listed — who to reactivate first with a one-line angle for each. Be concrete and encouraging, "
                     "not generic. A few short sentences or a tight list."),
            {0.5, 0.95, 1024}};
}

AiRequest nextFocusRequest(const NextFocusInput& in, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", in.clientName);
    l.add("SESSION TOPIC: ", in.topic);
    l.add("UPCOMING TRANSITS: ", alertsText(in.alerts, 6));
    l.raw("SESSION NOTES:\n" + quoted(in.notes));
    return {withPreamble(fill("Always answer in {Language}. Output only the single focus line, nothing else.", lang)),
            userText(l,
                     "TASK: Propose ONE concise 'next session focus' — a single sentence or short phrase naming the "
                     "most useful thing to revisit or prepare for next time, grounded in the note and any upcoming "
                     "transit. Output ONLY that line, with no preamble, label, or quotation marks."),
            {0.4, 0.9, 256}};
}

std::string cleanSuggestion(std::string_view answer) {
    std::string_view s = answer;
    if (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
    if (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
    return trimmed(s);
}

// ── Chart interpretations ───────────────────────────────────────────────
namespace {
constexpr std::string_view kFocusSentence =
    "Always write your entire response in {Language}, as a tight paragraph of plain text (no markdown, no headings, "
    "no lists). Be specific and psychologically grounded; reason only from the placement/aspect given — do not bring "
    "in other chart factors you were not told about.";
constexpr GenerationPreset kChartPreset{0.6, 0.95, 1024};

Lines chartLines(const ChartContext& c) {
    Lines l;
    l.add("CLIENT: ", c.clientName);
    l.add("PARTNER: ", c.partnerName);
    l.add("CHART: ", c.chartKind);
    return l;
}
}  // namespace

AiRequest placementRequest(const ChartContext& c, const PlacementInput& p, std::string_view lang) {
    Lines l = chartLines(c);
    std::string line = "PLACEMENT TO INTERPRET: ";
    if (p.partner) line += "partner's ";
    else if (p.transiting) line += "transiting ";
    line += p.name + " in " + p.sign + " at " + std::to_string(p.degree) + "°";
    if (p.retrograde) line += " retrograde";
    if (p.house) line += ", in house " + std::to_string(*p.house);
    if (!p.dignity.empty()) line += ", essential dignity: " + p.dignity;
    line += ".";
    l.raw(line);
    std::string task =
        "TASK: Interpret THIS ONE placement for this client. Cover what the body represents, how the sign colours "
        "it, what the house shows about the life area";
    if (!p.dignity.empty()) task += ", and what the essential dignity says about its strength";
    if (p.retrograde) task += ", plus the introspective quality of its retrograde motion";
    task += ". 3–5 sentences.";
    return {withPreamble(fill(kFocusSentence, lang)), userText(l, task), kChartPreset};
}

AiRequest aspectRequest(const ChartContext& c, const AspectInput& a, std::string_view lang) {
    Lines l = chartLines(c);
    // In a comparison of two people the outer ring is the partner's chart,
    // not the sky of a later day.
    auto owner = [](bool partner, bool transiting) { return partner ? "partner's " : transiting ? "transiting " : ""; };
    l.raw("ASPECT TO INTERPRET: " + std::string(owner(a.aPartner, a.aTransiting)) + a.a + " in " + a.signA + " " +
          (a.aspectKey.empty() ? "aspect" : a.aspectKey) + " " + owner(a.bPartner, a.bTransiting) + a.b + " in " +
          a.signB + " (orb " + oneDecimal(a.aspectKey.empty() || a.aspectKey == "aspect" ? 0.0 : a.orb) + "°).");
    return {withPreamble(fill(kFocusSentence, lang)),
            userText(l,
                     "TASK: Interpret THIS ONE aspect for this client. Explain what the two bodies signify together, "
                     "how this particular aspect (its nature — easy/hard/uniting) plays out psychologically and "
                     "practically, and note that a tight orb means it is strongly expressed. 3–5 sentences."),
            kChartPreset};
}

AiRequest synthesisRequest(const ChartContext& c, const SynthesisInput& s, std::string_view lang) {
    Lines l = chartLines(c);
    l.add("ANGLES: ", s.angles);
    if (!s.placements.empty()) {
        l.raw("PLACEMENTS:");
        for (const auto& p : s.placements) l.raw("  " + p);
    }
    l.add("MAJOR ASPECTS: ", join(s.aspects, "; ", 14));
    l.add("SECT: ", s.sect);
    l.add("BALANCE: ", s.balance);
    l.add("CHART SHAPE: ", s.shape);
    l.add("CURRENT ANNUAL PROFECTION: ", s.profection);
    std::string task =
        "TASK: Write a cohesive whole-chart synthesis for this client, in flowing paragraphs (no headings, no "
        "lists). Move from (1) the core identity and temperament (Sun/Moon/Ascendant, sect, elemental balance and "
        "chart shape), to (2) the dominant themes and the central tension or growth edge shown by the tightest "
        "aspects and any strong/challenged dignities, to (3) what is being activated NOW — the current profection "
        "year, its house theme and the Lord of the Year given where that ruler sits natally. Integrate the factors "
        "into one reading rather than listing them; be specific to THIS chart, never generic.";
    if (!s.framing.empty()) task += "\n\nIMPORTANT FRAMING: " + s.framing;
    return {withPreamble(fill("Always write your entire response in {Language}, in clear plain text with short "
                              "paragraphs (no markdown headings or bullet lists). Synthesize across the supplied "
                              "factors; reason ONLY from the placements and layers given — never invent positions, "
                              "aspects or transits not listed.",
                              lang)),
            userText(l, task), {0.6, 0.95, 2048}};
}

std::string framingComposite() {
    return "This is a COMPOSITE chart — the midpoint chart of two people, representing the relationship itself as a "
           "single entity. Interpret it as the character, purpose, strengths and challenges of the RELATIONSHIP, not "
           "of one individual. A composite has no profection year, so ignore that step.";
}
std::string framingRelocation() {
    return "This is a RELOCATION chart — the same birth moment recast for a different city, so the planets are "
           "unchanged but the Ascendant, Midheaven and houses are re-set for that place. Interpret how being there "
           "shifts the angular emphasis and house placements (which areas of life are activated), not the natal "
           "identity itself. The annual profection and time-lord techniques belong to the birthplace, so skip them.";
}
std::string framingDraconic() {
    return "This is a DRACONIC chart — the natal chart re-zeroed so the Moon's North Node sits at 0° Aries (the "
           "'soul chart'). Interpret the soul/karmic layer it describes and how it recolours the person's identity. "
           "Do NOT reference houses, sect or annual profection — they are not used in draconic work; read the sign "
           "placements and aspects only.";
}
std::string framingHeliocentric() {
    return "This is a HELIOCENTRIC chart — the planets as seen from the Sun (Earth is included, the Moon is not). It "
           "has NO houses, Ascendant/MC, sect or profection. Interpret the heliocentric/archetypal layer: the "
           "planets' pure orbital relationships and the themes of will and purpose they describe.";
}
std::string englishOrdinal(int n) {
    const int last2 = std::abs(n) % 100, last = std::abs(n) % 10;
    const char* suffix = (last2 >= 11 && last2 <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

std::string framingHarmonic(int n) {
    const std::string N = std::to_string(n), Nth = englishOrdinal(n);
    return "This is the " + Nth + "-HARMONIC chart: every natal longitude multiplied by " + N +
           ", so the natal chart's " + Nth +
           "-harmonic aspects appear here as conjunctions. Interpret the theme of THIS harmonic number and the "
           "tight conjunctions/aspects within it. Houses, sect and profection do not apply.";
}

AiRequest profectionRequest(const ChartContext& c, const ProfectionInput& p, std::string_view lang) {
    Lines l;
    l.add("CLIENT: ", c.clientName);
    std::string line = "PROFECTION YEAR: age " + std::to_string(p.age) + ", profected to house " +
                       std::to_string(p.house) + " in " + p.sign + ", Lord of the Year is " + p.lord;
    if (!p.lordSign.empty()) line += ", natally in " + p.lordSign;
    if (p.lordHouse) line += " in house " + std::to_string(*p.lordHouse);
    line += ".";
    l.raw(line);
    return {withPreamble(fill("Always write your entire response in {Language}, as plain text (no markdown, no "
                              "headings, no lists). Reason only from the profection data given — do not invent other "
                              "chart factors.",
                              lang)),
            userText(l,
                     "TASK: Interpret THIS profection year for the client. Explain (1) the life themes activated by "
                     "the profected house and its sign, (2) why the Lord of the Year carries the year — and how its "
                     "natal sign and house colour what comes into focus, and (3) a concrete practical focus or "
                     "watch-point for the year ahead. 4–6 sentences, specific to this placement."),
            kChartPreset};
}

AiRequest panelRequest(const ChartContext& c, const PanelInput& p, std::string_view lang) {
    Lines l = chartLines(c);
    l.add("TECHNIQUE PANEL: ", p.title);
    for (const auto& line : p.lines) l.raw(line);
    std::string task = "TASK: Interpret this " + p.title + " reading for the client. ";
    if (!p.guidance.empty()) task += p.guidance + " ";
    task += "Explain what it means in practice and why it matters for this person; be specific to the data shown. "
            "3–6 sentences, no generic filler.";
    return {withPreamble(fill("Always write your entire response in {Language}, as plain text (no markdown, no "
                              "headings, no lists). Reason ONLY from the panel data given — do not invent other chart "
                              "factors you were not shown.",
                              lang)),
            userText(l, task), kChartPreset};
}

}  // namespace sl::ai
