#pragma once
// The dialog every feature uses: a dimmed, blurred backdrop whose click
// closes it, a "Close" button, and where offered an Enlarge/Shrink toggle
// (its state belongs to the dialog and resets when it closes). Escape closes
// the topmost dialog (web/app.js presses its Close button).
#include "ui/html.hpp"
#include "ui/texts.hpp"

#include <functional>
#include <string>

namespace sl::ui {

struct DialogModel {
    std::string id;     // unique per dialog kind, e.g. "chart-viewer"
    std::string title;  // already looked up
    // POSTed with {"dialog": id} on backdrop click, Close and Escape.
    std::string closeAction = "/act/shell/close-dialog";
    bool enlargeable = false;
    bool enlarged = false;
    std::string enlargeAction = "/act/shell/toggle-enlarge";
    std::string widthClass;  // optional: "dialog-wide", "dialog-narrow"
};

void renderDialog(Html& h, const DialogModel& model, const Texts& texts, const std::function<void()>& body);

}  // namespace sl::ui
