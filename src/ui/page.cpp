#include "ui/page.hpp"

namespace sl::ui {

// htmx settings: no eval (the page runs without 'unsafe-eval'), no injected
// indicator <style> (no 'unsafe-inline'; app.css has the rules), requests only
// to our own origin, no history snapshots (one screen, state is on the server).
// Responses update the page only through out-of-band morph swaps of the
// regions they carry, hence the default swap "none". Settling at once: htmx
// wires the controls a morph adds only when it settles, and a click in the
// default 20 ms before that would reach a button that does nothing.
constexpr std::string_view kHtmxConfig =
    R"({"allowEval":false,"allowScriptTags":false,"includeIndicatorStyles":false,)"
    R"("selfRequestsOnly":true,"historyEnabled":false,"defaultSwapStyle":"none",)"
    R"("scrollIntoViewOnBoost":false,"defaultSettleDelay":0})";

void renderPage(Html& h, const PageModel& m, const std::function<void()>& body) {
    h.raw("<!DOCTYPE html>");
    h.open("html", {{"lang", m.lang}});
    h.open("head");
    h.empty("meta", {{"charset", "utf-8"}});
    h.empty("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
    h.leaf("title", {}, m.title);
    if (!m.description.empty()) h.empty("meta", {{"name", "description"}, {"content", m.description}});
    h.empty("meta", {{"name", "htmx-config"}, {"content", kHtmxConfig}});
    h.empty("link", {{"rel", "icon"}, {"href", "/icon.png"}, {"type", "image/png"}});
    h.empty("link", {{"rel", "preload"}, {"href", "/fonts/inter-latin-400-normal.woff2"}, {"as", "font"},
                     {"type", "font/woff2"}, flag("crossorigin")});
    h.empty("link", {{"rel", "preload"}, {"href", "/fonts/playfair-display-latin-500-normal.woff2"},
                     {"as", "font"}, {"type", "font/woff2"}, flag("crossorigin")});
    h.empty("link", {{"rel", "stylesheet"}, {"href", "/app.css"}});
    for (const auto& href : m.stylesheets) h.empty("link", {{"rel", "stylesheet"}, {"href", href}});
    h.leaf("script", {{"src", "/vendor/htmx.min.js"}, flag("defer")}, "");
    h.leaf("script", {{"src", "/vendor/idiomorph-ext.min.js"}, flag("defer")}, "");
    h.leaf("script", {{"src", "/app.js"}, flag("defer")}, "");
    for (const auto& src : m.scripts) h.leaf("script", {{"src", src}, flag("defer")}, "");
    h.close("head");
    h.open("body", {{"hx-ext", "morph"}, {"data-sl-failed", m.failedText}, {"data-sl-offline", m.offlineText}});
    if (body) body();
    h.close("body");
    h.close("html");
}

}  // namespace sl::ui
