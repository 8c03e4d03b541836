#include "wheel/wheel_focus.hpp"

#include <gtest/gtest.h>

namespace {

using namespace sl::wheel;

TEST(WheelFocus, SecondRequestTogglesOff) {
    const auto sun = WheelFocus::body("natal:Sun");
    EXPECT_EQ(toggleFocus(std::nullopt, sun), sun);
    EXPECT_EQ(toggleFocus(sun, sun), std::nullopt);
    EXPECT_EQ(toggleFocus(sun, WheelFocus::body("natal:Moon")), WheelFocus::body("natal:Moon"));
    EXPECT_EQ(toggleFocus(sun, std::nullopt), std::nullopt);
    // Field by field, list order included: a pattern in another order is a
    // different focus, an aspect with swapped ends likewise.
    const auto p = WheelFocus::pattern({"natal:Sun", "natal:Moon", "natal:Mars"});
    EXPECT_EQ(toggleFocus(p, p), std::nullopt);
    EXPECT_TRUE(toggleFocus(p, WheelFocus::pattern({"natal:Moon", "natal:Sun", "natal:Mars"})).has_value());
    EXPECT_TRUE(toggleFocus(WheelFocus::aspect("a", "b"), WheelFocus::aspect("b", "a")).has_value());
}

TEST(WheelFocus, DimmingRules) {
    const std::optional<WheelFocus> none;
    const std::optional<WheelFocus> body = WheelFocus::body("natal:Sun");
    const std::optional<WheelFocus> asp = WheelFocus::aspect("transit:Mars", "natal:Sun");
    const std::optional<WheelFocus> pattern = WheelFocus::pattern({"natal:Sun", "natal:Moon", "natal:Mars"});

    struct BodyCase { const std::optional<WheelFocus>* focus; const char* id; bool dimmed; } bodies[] = {
        {&none, "natal:Moon", false},     {&body, "natal:Sun", false},    {&body, "natal:Moon", true},
        {&body, "transit:Sun", true},     {&asp, "transit:Mars", false},  {&asp, "natal:Sun", false},
        {&asp, "natal:Mars", true},       {&pattern, "natal:Moon", false}, {&pattern, "natal:Venus", true},
    };
    for (const auto& c : bodies) EXPECT_EQ(bodyDimmed(*c.focus, c.id), c.dimmed) << c.id;

    struct AspCase { const std::optional<WheelFocus>* focus; const char* a; const char* b; bool dimmed; } lines[] = {
        {&none, "natal:Sun", "natal:Moon", false},
        {&body, "natal:Sun", "natal:Moon", false},
        {&body, "natal:Moon", "natal:Sun", false},
        {&body, "natal:Moon", "natal:Mars", true},
        {&asp, "transit:Mars", "natal:Sun", false},
        {&asp, "natal:Sun", "transit:Mars", true},  // exactly (a, b), in that order
        {&asp, "transit:Mars", "natal:Moon", true},
        {&pattern, "natal:Sun", "natal:Mars", false},
        {&pattern, "natal:Sun", "natal:Venus", true},
    };
    for (const auto& c : lines) EXPECT_EQ(aspectDimmed(*c.focus, c.a, c.b), c.dimmed) << c.a << " " << c.b;
}

TEST(WheelFocus, Caption) {
    EXPECT_EQ(wheelCaption(kDefaultWheelHint, false), kDefaultWheelHint);
    EXPECT_EQ(wheelCaption(kDefaultWheelHint, true),
              "Tip: tap a planet or an aspect line to focus it \u00B7 Esc / tap empty space to reset.");
    EXPECT_EQ(wheelCaption("Kein Punkt", true), "Kein Punkt \u00B7 Esc / tap empty space to reset.");
}

}  // namespace
