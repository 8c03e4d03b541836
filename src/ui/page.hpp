#pragma once
// The document around the one screen: head, style sheet, fonts, htmx with the
// morph extension, app.js. Everything is a built-in file of the same origin,
// so the page runs under "default-src 'self'".
#include "ui/html.hpp"

#include <functional>
#include <string>
#include <vector>

namespace sl::ui {

struct PageModel {
    std::string lang = "en";
    std::string title = "Starledger — Astrologer's Client Journal";
    std::string description;
    // Extra built-in style sheets and scripts of features, after app.css /
    // app.js (same origin only: the page runs under default-src 'self').
    std::vector<std::string> stylesheets;
    std::vector<std::string> scripts;
    // What the page says when an action fails without a message of the
    // server's own (`failedText`) or the server does not answer at all
    // (`offlineText`); app.js reads them from the body.
    std::string failedText;
    std::string offlineText;
};

void renderPage(Html& h, const PageModel& model, const std::function<void()>& body);

}  // namespace sl::ui
