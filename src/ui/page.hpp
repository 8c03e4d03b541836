#pragma once
// The document around the one screen: head, style sheet, fonts, htmx with the
// morph extension, app.js. Everything is a built-in file of the same origin,
// so the page runs under "default-src 'self'".
#include "ui/html.hpp"

#include <functional>
#include <string>

namespace sl::ui {

struct PageModel {
    std::string lang = "en";
    std::string title = "Starledger — Astrologer's Client Journal";
    std::string description;
};

void renderPage(Html& h, const PageModel& model, const std::function<void()>& body);

}  // namespace sl::ui
