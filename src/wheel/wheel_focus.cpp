#include "wheel/wheel_focus.hpp"

#include <algorithm>

namespace sl::wheel {

WheelFocus WheelFocus::body(std::string id) {
    WheelFocus f;
    f.type = "body";
    f.id = std::move(id);
    return f;
}

WheelFocus WheelFocus::aspect(std::string a, std::string b) {
    WheelFocus f;
    f.type = "asp";
    f.a = std::move(a);
    f.b = std::move(b);
    return f;
}

WheelFocus WheelFocus::pattern(std::vector<std::string> bodies) {
    WheelFocus f;
    f.type = "pattern";
    f.bodies = std::move(bodies);
    return f;
}

std::optional<WheelFocus> toggleFocus(const std::optional<WheelFocus>& current,
                                      std::optional<WheelFocus> requested) {
    if (requested && current && *requested == *current) return std::nullopt;
    return requested;
}

namespace {
bool inPattern(const WheelFocus& f, std::string_view id) {
    return std::find(f.bodies.begin(), f.bodies.end(), id) != f.bodies.end();
}
}  // namespace

bool bodyDimmed(const std::optional<WheelFocus>& focus, std::string_view id) {
    if (!focus) return false;
    if (focus->type == "body") return id != focus->id;
    if (focus->type == "asp") return id != focus->a && id != focus->b;
    if (focus->type == "pattern") return !inPattern(*focus, id);
    return false;
}

bool aspectDimmed(const std::optional<WheelFocus>& focus, std::string_view a, std::string_view b) {
    if (!focus) return false;
    if (focus->type == "body") return a != focus->id && b != focus->id;
    if (focus->type == "asp") return !(a == focus->a && b == focus->b);
    if (focus->type == "pattern") return !(inPattern(*focus, a) && inPattern(*focus, b));
    return false;
}

std::string wheelCaption(std::string_view hint, bool focused) {
    if (!focused) return std::string(hint);
    const auto stop = hint.find('.');
    return std::string(hint.substr(0, stop)) + " \u00B7 Esc / tap empty space to reset.";
}

}  // namespace sl::wheel
