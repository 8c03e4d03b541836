#pragma once
// Focus of the interactive wheel: one body, one aspect line, or the members
// of a pattern. The host (the chart viewer's state on the server) keeps the
// focus; the wheel is redrawn with it and marks everything unrelated with the
// class cw-dim.
//
// Identifiers are "natal:" + key, "transit:" + key or "extra:" + key with
// the key as it is (unescaped): the page reports the data-body / data-a /
// data-b attribute values, which the browser has already unescaped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::wheel {

struct WheelFocus {
    std::string type;  // "body", "asp" or "pattern"
    std::string id;    // body: the focused body
    std::string a, b;  // asp: the two ends in drawing order
    std::vector<std::string> bodies;  // pattern: its members

    static WheelFocus body(std::string id);
    static WheelFocus aspect(std::string a, std::string b);
    static WheelFocus pattern(std::vector<std::string> bodies);

    // Field by field, list order included.
    bool operator==(const WheelFocus&) const = default;
};

// The focus after a request: asking again for the current focus clears it,
// so a second tap on the same planet, line or pattern row toggles it off.
std::optional<WheelFocus> toggleFocus(const std::optional<WheelFocus>& current,
                                      std::optional<WheelFocus> requested);

// Dimming rules: a body group is dimmed unless it is the focused body, an end
// of the focused line, or a member of the focused pattern; an aspect group
// unless it touches the focused body, is exactly the focused line (same
// order), or has both ends in the focused pattern. Nothing is dimmed without
// a focus.
bool bodyDimmed(const std::optional<WheelFocus>& focus, std::string_view id);
bool aspectDimmed(const std::optional<WheelFocus>& focus, std::string_view a, std::string_view b);

// Caption under the wheel: the hint when nothing is focused; otherwise the
// hint up to its first full stop and the (always English) reset suffix.
std::string wheelCaption(std::string_view hint, bool focused);

inline constexpr std::string_view kDefaultWheelHint =
    "Tip: tap a planet or an aspect line to focus it. Tap empty space to reset.";

}  // namespace sl::wheel
