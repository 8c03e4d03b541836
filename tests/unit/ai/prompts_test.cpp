// The texts each AI feature sends, from fixed inputs. Expected texts are the
// assistant's wording as the product defines it (labels, tasks, presets),
// written out here in full so any drift in a word shows.
#include "ai/prompts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sl::ai {
namespace {

SessionAnalysisInput session() {
    SessionAnalysisInput in;
    in.clientName = "Ayşe \"Ace\" Demir & Co";
    in.birthDate = "1990-06-15";
    in.birthTime = "14:30";
    in.birthPlace = "Istanbul, Turkey";
    in.sessionDate = "2026-12-01";
    in.topic = "Career";
    in.alerts = {{"Saturn Return", "2027-03-04"}, {"Jupiter Return", "2027-06-01"}};
    in.priorTopics = {"Love", "", "Money"};
    in.nextFocus = "Follow up on the move";
    in.notes = "Talked about <b>work</b>.";
    return in;
}

TEST(AiPrompts, SessionSummaryUserTextAndPreset) {
    const AiRequest r = sessionAnalysisRequest(AnalysisKind::Summary, session(), "de");
    EXPECT_EQ(r.user,
              "CLIENT: Ayşe \"Ace\" Demir & Co\n"
              "BIRTH DATA: 1990-06-15 14:30, Istanbul, Turkey\n"
              "SESSION DATE: 2026-12-01\n"
              "SESSION TOPIC: Career\n"
              "ACTIVE / UPCOMING TRANSITS (precisely computed — treat as accurate, do not invent others): Saturn "
              "Return — 2027-03-04; Jupiter Return — 2027-06-01\n"
              "PRIOR SESSION TOPICS: Love; Money\n"
              "ASTROLOGER'S PLANNED NEXT FOCUS: Follow up on the move\n"
              "SESSION NOTES:\n\"\"\"\nTalked about <b>work</b>.\n\"\"\"\n\n"
              "TASK: Write a strictly objective, factual summary of the session notes above. Do NOT add any "
              "interpretation, advice, correction, or astrological additions of your own. Capture only what was "
              "actually discussed, in a tight, well-structured form. Output only the summary.");
    EXPECT_EQ(r.system, std::string(kPreamble) +
                            "\nAlways write your entire response in German, using clear plain text suitable for "
                            "pasting into notes (no markdown headings).");
    EXPECT_DOUBLE_EQ(r.preset.temperature, 0.2);
    EXPECT_DOUBLE_EQ(r.preset.topP, 0.9);
    EXPECT_EQ(r.preset.maxOutputTokens, 1024);
}

TEST(AiPrompts, PresetsAndEmptyLinesLeftOut) {
    SessionAnalysisInput bare;
    bare.clientName = "A";
    bare.notes = "n";
    const AiRequest s = sessionAnalysisRequest(AnalysisKind::Suggestions, bare, "xx");
    EXPECT_EQ(s.user.substr(0, s.user.find("\n\nTASK")), "CLIENT: A\nSESSION NOTES:\n\"\"\"\nn\n\"\"\"");
    EXPECT_NE(s.system.find("in English,"), std::string::npos);  // unknown code → English
    EXPECT_EQ(s.preset.maxOutputTokens, 2048);
    EXPECT_DOUBLE_EQ(s.preset.temperature, 0.7);
    const AiRequest c = sessionAnalysisRequest(AnalysisKind::Comments, bare, "tr");
    EXPECT_DOUBLE_EQ(c.preset.temperature, 0.6);
    EXPECT_NE(c.system.find("in Turkish,"), std::string::npos);
    EXPECT_EQ(analysisColumn(AnalysisKind::Suggestions), "suggestions");
}

TEST(AiPrompts, PriorTopicsElevenSentTwentyCutToTwelveNewest) {
    SessionAnalysisInput in = session();
    auto topicsLine = [](const AiRequest& r) {
        const auto p = r.user.find("PRIOR SESSION TOPICS: ");
        return r.user.substr(p, r.user.find('\n', p) - p);
    };
    in.priorTopics.clear();
    for (int i = 1; i <= 11; ++i) in.priorTopics.push_back("T" + std::to_string(i));
    EXPECT_EQ(topicsLine(sessionAnalysisRequest(AnalysisKind::Summary, in, "en")),
              "PRIOR SESSION TOPICS: T1; T2; T3; T4; T5; T6; T7; T8; T9; T10; T11");
    for (int i = 12; i <= 20; ++i) in.priorTopics.push_back("T" + std::to_string(i));
    EXPECT_EQ(topicsLine(sessionAnalysisRequest(AnalysisKind::Summary, in, "en")),
              "PRIOR SESSION TOPICS: T1; T2; T3; T4; T5; T6; T7; T8; T9; T10; T11; T12");
}

TEST(AiPrompts, BriefCutsNotesTo1200CharactersAnalysesSendThemWhole) {
    BriefInput b;
    b.clientName = "Zoë";
    b.appointmentDate = "Tuesday, 15 December";
    b.appointmentTime = "10:00";
    b.lastNotes = std::string(2999, 'x') + "é";  // 3000 characters, the last one two bytes
    const AiRequest r = briefRequest(b, "en");
    EXPECT_NE(r.user.find("\"\"\"\n" + std::string(1200, 'x') + "\n\"\"\""), std::string::npos);
    EXPECT_EQ(r.user.find(std::string(1201, 'x')), std::string::npos);
    EXPECT_NE(r.user.find("UPCOMING SESSION: Tuesday, 15 December at 10:00"), std::string::npos);
    EXPECT_EQ(r.system.find(kPreamble), std::string::npos);  // the brief has its own instruction
    EXPECT_EQ(r.preset.maxOutputTokens, 1536);
    SessionAnalysisInput s = session();
    s.notes = b.lastNotes;
    EXPECT_NE(sessionAnalysisRequest(AnalysisKind::Summary, s, "en").user.find(b.lastNotes), std::string::npos);
    NextFocusInput f;
    f.notes = b.lastNotes;
    EXPECT_NE(nextFocusRequest(f, "en").user.find(b.lastNotes), std::string::npos);
}

TEST(AiPrompts, DraftAnswerParsing) {
    struct Case {
        const char* answer;
        const char* subject;
        const char* body;
    } cases[] = {
        {"SUBJECT: Your Saturn return\n\nDear Ann,\nhello", "Your Saturn return", "Dear Ann,\nhello"},
        {"  subject:   lower case works  \nBody text", "lower case works", "Body text"},
        {"Dear Ann, no subject line here.", "old subject", "Dear Ann, no subject line here."},
        {"SUBJECT: only a subject line", "old subject", "SUBJECT: only a subject line"},
    };
    for (const auto& c : cases) {
        std::string subject = "old subject", body = "old body";
        applyDraftAnswer(c.answer, subject, body);
        EXPECT_EQ(subject, c.subject) << c.answer;
        EXPECT_EQ(body, c.body) << c.answer;
    }
}

TEST(AiPrompts, SuggestionLosesOneQuoteEachSide) {
    EXPECT_EQ(cleanSuggestion("\"Revisit the \"move\" plan\""), "Revisit the \"move\" plan");
    EXPECT_EQ(cleanSuggestion("'Plan'"), "Plan");
    EXPECT_EQ(cleanSuggestion("\"\"Twice\"\""), "\"Twice\"");
    EXPECT_EQ(cleanSuggestion("  plain  "), "plain");
}

TEST(AiPrompts, EmailDraftLines) {
    EmailDraftInput in;
    in.clientName = "Ann";
    in.birthLine = "15 June 1990 · 14:30 · London";
    in.transit = {{"Saturn Return", "4 March 2027"}};
    in.package = {{5, 2}};
    in.offer = "";
    const AiRequest r = emailDraftRequest(in, "en");
    EXPECT_EQ(r.user,
              "CLIENT: Ann\nBIRTH DATA: 15 June 1990 · 14:30 · London\n"
              "KEY TRANSIT (precisely computed — cite by name and exact date): Saturn Return — 4 March 2027\n"
              "SESSION PACKAGE (remaining prepaid sessions — gently encourage booking the next one): 5-session "
              "package, 2 of 5 remaining\n"
              "ASTROLOGER (sign the email with this name): the astrologer");
    EXPECT_DOUBLE_EQ(r.preset.temperature, 0.75);
}

TEST(AiPrompts, ChartFocusAspectAndFramings) {
    const ChartContext c{"Ann", "Transits", ""};
    PlacementInput p;
    p.transiting = true;
    p.name = "Saturn";
    p.sign = "Pisces";
    p.degree = 3;
    p.retrograde = true;
    const AiRequest pr = placementRequest(c, p, "en");
    EXPECT_NE(pr.user.find("PLACEMENT TO INTERPRET: transiting Saturn in Pisces at 3° retrograde."), std::string::npos);
    EXPECT_NE(pr.user.find("life area, plus the introspective quality of its retrograde motion. 3–5 sentences."),
              std::string::npos);
    AspectInput a{false, false, "Sun", "Leo", "Moon", "Aries", "aspect", 7.3};
    EXPECT_NE(aspectRequest(c, a, "en").user.find("ASPECT TO INTERPRET: Sun in Leo aspect Moon in Aries (orb 0.0°)."),
              std::string::npos);
    SynthesisInput s;
    s.framing = framingHarmonic(5);
    for (int i = 0; i < 20; ++i) s.aspects.push_back("A" + std::to_string(i));
    const AiRequest sr = synthesisRequest({"Ann", "Harmonic", ""}, s, "en");
    EXPECT_NE(sr.user.find("MAJOR ASPECTS: A0; A1; A2; A3; A4; A5; A6; A7; A8; A9; A10; A11; A12; A13\n"),
              std::string::npos);
    EXPECT_TRUE(sr.user.ends_with("\n\nIMPORTANT FRAMING: This is the 5th-HARMONIC chart: every natal longitude "
                                  "multiplied by 5, so the natal chart's 5th-harmonic aspects appear here as "
                                  "conjunctions. Interpret the theme of THIS harmonic number and the tight "
                                  "conjunctions/aspects within it. Houses, sect and profection do not apply."));
    EXPECT_EQ(sr.preset.maxOutputTokens, 2048);
    PanelInput panel{"sect", "Sect", {"Diurnal — a day chart (the Sun is above the horizon)"}, "Guide."};
    EXPECT_TRUE(panelRequest(c, panel, "en")
                    .user.ends_with("TASK: Interpret this Sect reading for the client. Guide. Explain what it means in "
                                    "practice and why it matters for this person; be specific to the data shown. 3–6 "
                                    "sentences, no generic filler."));
}

TEST(AiPrompts, HarmonicFramingUsesEnglishOrdinals) {
    const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                 {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                 {22, "22nd"}, {23, "23rd"}, {111, "111th"}, {112, "112th"}};
    for (const auto& [n, want] : cases) {
        EXPECT_EQ(englishOrdinal(n), want);
        EXPECT_TRUE(framingHarmonic(n).starts_with(std::string("This is the ") + want + "-HARMONIC chart"))
            << framingHarmonic(n);
    }
    EXPECT_NE(framingHarmonic(2).find("the natal chart's 2nd-harmonic aspects"), std::string::npos);
}

TEST(AiPrompts, ComparisonNamesBothPeopleAndThePartnersBodies) {
    ChartContext c{"Ann", "Synastry", "Ben"};
    PlacementInput p;
    p.partner = true;
    p.name = "Venus";
    p.sign = "Leo";
    p.degree = 12;
    const AiRequest pr = placementRequest(c, p, "en");
    EXPECT_TRUE(pr.user.starts_with("CLIENT: Ann\nPARTNER: Ben\nCHART: Synastry\n")) << pr.user;
    EXPECT_NE(pr.user.find("PLACEMENT TO INTERPRET: partner's Venus in Leo at 12°."), std::string::npos);
    EXPECT_EQ(pr.user.find("transiting"), std::string::npos);
    AspectInput a;
    a.a = "Sun";
    a.signA = "Aries";
    a.b = "Moon";
    a.signB = "Libra";
    a.aspectKey = "opposition";
    a.orb = 1.24;
    a.bPartner = true;
    EXPECT_NE(aspectRequest(c, a, "en").user.find("ASPECT TO INTERPRET: Sun in Aries opposition partner's Moon in Libra (orb 1.2°)."),
              std::string::npos);
}

TEST(AiPrompts, CoachingLines) {
    CoachingInput in{"€", "1,000", "450", "550", "120", 5, {"A", "B"}, "0"};
    const AiRequest r = coachingRequest(in, "en");
    EXPECT_EQ(r.user.substr(0, r.user.find("\n\nTASK")),
              "MONTHLY GOAL: €1,000. So far this month: €450. Remaining: €550.\n"
              "Average pay-as-you-go session value: €120. Sessions still needed to hit goal: 5.\n"
              "DORMANT CLIENTS (no session in 120+ days), reactivation candidates: A, B.");
}

TEST(AiPrompts, RequestBodyShape) {
    const AiRequest r{"sys", "user \"x\"", {0.4, 0.9, 256}};
    const auto j = nlohmann::json::parse(requestBody(r));
    EXPECT_EQ(j["systemInstruction"]["parts"][0]["text"], "sys");
    EXPECT_EQ(j["contents"][0]["role"], "user");
    EXPECT_EQ(j["contents"][0]["parts"][0]["text"], "user \"x\"");
    EXPECT_DOUBLE_EQ(j["generationConfig"]["temperature"].get<double>(), 0.4);
    EXPECT_DOUBLE_EQ(j["generationConfig"]["topP"].get<double>(), 0.9);
    EXPECT_EQ(j["generationConfig"]["maxOutputTokens"], 256);
    EXPECT_EQ(j["generationConfig"]["thinkingConfig"]["thinkingBudget"], 0);
}

}  // namespace
}  // namespace sl::ai
