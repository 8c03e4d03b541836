// What the viewer's interpretation buttons send, from real charts: which
// slots a view offers, the focus and synthesis lines, and the framings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chart_viewer/viewer_ai.hpp"
#include "engine/time.hpp"
#include "i18n/texts.hpp"

namespace sl::workspace {
namespace {

using engine::ChartKind;

// Checks the text that the interpretation buttons send for charts computed by the real engine.
// Fixture builds a view, opens it in a ChartViewerState and derives the ViewerModel; prompts()
// then hands state, model, aspects and texts to interpretPrompts. The result is a map from slot
// key to prompt, so the tests look at which keys exist and at phrases in the request's user text.
// Focus is read from the state at each call, so a test can change it after construction.
store::Row clientRow(std::string id, std::string name, store::CalendarDate date, std::string time, std::string zone,
                     double lat, double lon) {
    auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "name", "birth_date", "birth_time", "birth_place", "timezone", "latitude", "longitude"});
    // The place text is the same for both people; what differs between them is the zone and the
    // coordinates.
    return store::Row(cols, {store::Value(id), store::Value(name), store::Value(date), store::Value(time),
                             store::Value(std::string("Paris")), store::Value(zone), store::Value(lat), store::Value(lon)});
}

// One opened chart with everything interpretPrompts needs. The model is built once in the
// constructor and is not refreshed when a test changes the state afterwards.
struct Fixture {
    ui::Texts texts = i18n::textsFor("en");
    engine::AspectSettings aspects = engine::defaultAspectSettings();
    ChartViewerState st;
    ViewerModel model;

    // The second argument acts as a switch, not as a harmonic number: any non-zero value clears
    // the number in the view.
    explicit Fixture(ChartKind kind, int harmonic = 0) {
        ChartRequest r;
        r.kind = kind;
        r.a = chartPersonFrom(clientRow("a1", "Jane Doe", {1988, 3, 21}, "14:30:00", "Europe/Paris", 48.8566, 2.3522));
        if (needsPartner(kind))
            r.b = chartPersonFrom(clientRow("b2", "Omar", {1990, 7, 4}, "06:05:00", "Europe/Istanbul", 41.0, 28.97));
        ChartContext cx;
        cx.now = engine::utcFromFields(2026, 12, 14, 9, 30);
        cx.localYear = 2026;
        cx.aspects = aspects;
        ChartView v = buildChartView(r, cx, texts);
        if (harmonic) v.derived.harmonic = 0;  // a harmonic view without its number
        // The view is moved into the state, so changes to it have to come before this line.
        st.open(std::move(v));
        model = buildViewerModel(st, aspects, cx.now, false);
    }
    // Computes the prompts anew from the current state, so a focus set between two calls shows in
    // the second.
    std::map<std::string, InterpretPrompt, std::less<>> prompts() { return interpretPrompts(st, model, aspects, texts); }
};

TEST(ViewerAi, NatalOffersChartProfectionAndPanelsWithLines) {
    Fixture f(ChartKind::Natal);
    const auto p = f.prompts();
    // The listed slots must be present; others may exist as well, apart from those ruled out
    // below.
    for (const char* key : {"chart", "profection", "sect", "balance", "shape", "points", "declination", "midpoints",
                            "patterns", "aspectGrid"})
        EXPECT_TRUE(p.contains(key)) << key;
    EXPECT_FALSE(p.contains("focus"));    // nothing focused
    EXPECT_FALSE(p.contains("biwheel"));  // single wheel
    EXPECT_FALSE(p.contains("synastry"));
    const std::string& user = p.at("chart").request.user;
    // The order of the opening lines is fixed: client, chart kind, then angles.
    EXPECT_TRUE(user.starts_with("CLIENT: Jane Doe\nCHART: Natal\nANGLES: Ascendant "));
    EXPECT_NE(user.find("PLACEMENTS:\n  Sun in Aries "), std::string::npos) << user;
    EXPECT_NE(user.find("\nSECT: "), std::string::npos);
    // The natal chart is read as it is, with no framing paragraph; the harmonic chart further down
    // does get one.
    EXPECT_EQ(user.find("IMPORTANT FRAMING"), std::string::npos);
    EXPECT_EQ(p.at("chart").label, "✨ Interpret Whole Chart");
    const std::string& sect = p.at("sect").request.user;
    EXPECT_NE(sect.find("TECHNIQUE PANEL: Sect\n"), std::string::npos);
    EXPECT_NE(sect.find("; sect light (the luminary in charge): "), std::string::npos);
}

TEST(ViewerAi, DraconicSynthesisHasNoAnglesSectOrProfectionAndEndsWithItsFraming) {
    Fixture f(ChartKind::Draconic);
    const std::string& user = f.prompts().at("chart").request.user;
    EXPECT_EQ(user.find("ANGLES:"), std::string::npos);
    EXPECT_EQ(user.find("SECT:"), std::string::npos);
    EXPECT_EQ(user.find("CURRENT ANNUAL PROFECTION"), std::string::npos);
    EXPECT_EQ(user.find(", house "), std::string::npos);
    EXPECT_TRUE(user.ends_with("read the sign placements and aspects only.")) << user;
}

TEST(ViewerAi, HarmonicWithoutNumberIsFramedAsTheFifth) {
    // With the number cleared to 0, the text has to fall back to the 5th harmonic instead of
    // naming a zeroth.
    Fixture f(ChartKind::Harmonic, /*clear the number*/ 1);
    EXPECT_NE(f.prompts().at("chart").request.user.find("IMPORTANT FRAMING: This is the 5th-HARMONIC chart"),
              std::string::npos);
}

TEST(ViewerAi, TransitFocusIsTransitingWithoutHouseOrDignity) {
    Fixture f(ChartKind::Transit);
    // The prefix picks the ring: "transit:" is the moving planet, "natal:" the birth chart. It is
    // set directly, without the toggling of requestFocus.
    f.st.focus = wheel::WheelFocus::body("transit:Saturn");
    const auto p = f.prompts();
    // Stops the test here when a slot is missing, since at() on an absent key would throw.
    ASSERT_TRUE(p.contains("focus"));
    ASSERT_TRUE(p.contains("biwheel"));
    const std::string& user = p.at("focus").request.user;
    EXPECT_NE(user.find("PLACEMENT TO INTERPRET: transiting Saturn in "), std::string::npos) << user;
    EXPECT_EQ(user.find(", in house"), std::string::npos);
    EXPECT_EQ(user.find("essential dignity"), std::string::npos);
    EXPECT_TRUE(p.at("focus").label.starts_with("✨ Interpret · ♄\uFE0E")) << p.at("focus").label;
    // Lines of the bi-wheel prompt that describe the outer ring start with "outer", which the
    // leading line break checks.
    EXPECT_NE(p.at("biwheel").request.user.find("\nouter "), std::string::npos);
    // A natal body of the same chart has its house.
    f.st.focus = wheel::WheelFocus::body("natal:Sun");
    // The birth falls a little over a day after the March equinox, and the Sun moves about one
    // degree a day, hence 1° Aries.
    EXPECT_NE(f.prompts().at("focus").request.user.find("PLACEMENT TO INTERPRET: Sun in Aries at 1°, in house "),
              std::string::npos);
}

TEST(ViewerAi, SynastryOffersItsPanelButNoWholeChart) {
    Fixture f(ChartKind::Synastry);
    const auto p = f.prompts();
    // A synastry view has no whole-chart slot and no bi-wheel slot either; its aspects go out
    // through the synastry slot.
    EXPECT_FALSE(p.contains("chart"));
    EXPECT_FALSE(p.contains("biwheel"));
    ASSERT_TRUE(p.contains("synastry"));
    // Placements are given with their owner's name, so the two people can be told apart in the
    // text.
    EXPECT_NE(p.at("synastry").request.user.find("Jane Doe's "), std::string::npos);
}

}  // namespace
}  // namespace sl::workspace
