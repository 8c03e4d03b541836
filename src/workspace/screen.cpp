#include "workspace/screen.hpp"
#include "ui/hx_vals.hpp"

#include "ui/icons.hpp"
#include "ui/page.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <fmt/format.h>

namespace sl::workspace {

using ui::Html;
using ui::Icon;

namespace {

constexpr std::array<std::pair<Region, std::string_view>, 7> kRegions{{
    {Region::App, "app"},
    {Region::Sidebar, "sidebar"},
    {Region::ListControls, "list-controls"},
    {Region::ClientList, "client-list"},
    {Region::Settings, "settings"},
    {Region::Main, "main"},
    {Region::Dialogs, "dialogs"},
}};


}  // namespace

std::string_view regionId(Region r) {
    for (auto& [region, id] : kRegions)
        if (region == r) return id;
    return "app";
}

bool regionFromId(std::string_view id, Region& out) {
    for (auto& [region, name] : kRegions)
        if (name == id) {
            out = region;
            return true;
        }
    return false;
}

void Screen::addSlot(Slot slot, int order, SlotView view) { m_slots.emplace(std::make_pair(slot, order), std::move(view)); }
void Screen::addMainView(int order, MainView view) { m_mainViews.emplace(order, std::move(view)); }
void Screen::addDialog(DialogSpec spec) { m_dialogs.push_back(std::move(spec)); }

const DialogSpec* Screen::dialog(std::string_view id) const {
    for (const auto& d : m_dialogs)
        if (d.id == id) return &d;
    return nullptr;
}

void Screen::renderSlot(Html& h, Slot slot, const WorkspaceState& s) const { drawSlot(h, slot, s); }

bool Screen::drawSlot(Html& h, Slot slot, const WorkspaceState& s) const {
    auto lo = m_slots.lower_bound(std::make_pair(slot, std::numeric_limits<int>::min()));
    bool any = false;
    for (auto it = lo; it != m_slots.end() && it->first.first == slot; ++it) {
        it->second(h, s, s.texts);
        any = true;
    }
    return any;
}

// Declared in settings_view.cpp; the settings panel belongs to the shell.
void renderSettingsRegion(Html& h, const WorkspaceState& s, const ui::Texts& t,
                          const std::function<void()>& extra);
void renderLanguageMenu(Html& h, const WorkspaceState& s, const ui::Texts& t);

// The failed opening, shown in place of data (the list and the dashboard).
static void renderDatabaseFailure(Html& h, const WorkspaceState& s, std::string_view cls) {
    h.open("div", {{"class", cls}, {"role", "alert"}});
    ui::icon(h, Icon::Alert);
    h.open("div");
    h.leaf("strong", {}, s.texts.get("databaseFailed"));
    h.leaf("p", {{"class", "error-text"}}, s.dbError);
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline db-retry"}, {"hx-post", "/act/shell/db-retry"},
                      {"hx-disabled-elt", "this"}},
           s.texts.get("tryAgain"));
    h.close("div");
    h.close("div");
}

void Screen::renderClientList(Html& h, const WorkspaceState& s) const {
    const auto& t = s.texts;
    h.open("div", {{"id", "client-list"}, {"class", "client-list"}});
    if (s.db == DbPhase::Loading) {
        // Polls until the database service has finished opening; the marker
        // disappears from the markup then, and with it the polling. The id
        // keeps the morph from recycling this element as some other <div>,
        // which would carry the timer along and redraw the app for ever.
        h.open("div", {{"id", "db-loading-poll"},
                       {"class", "list-state loading"},
                       {"hx-get", "/view/app"},
                       {"hx-trigger", "every 400ms"},
                       {"aria-live", "polite"}});
        h.leaf("span", {{"class", "spinner"}, {"aria-hidden", "true"}}, "");
        h.text(t.get("databaseLoading"));
        h.close("div");
    } else if (s.db == DbPhase::Failed) {
        renderDatabaseFailure(h, s, "list-state failed");
    } else {
        renderSlot(h, Slot::SidebarList, s);
    }
    h.close("div");
}

void Screen::renderListControls(Html& h, const WorkspaceState& s) const {
    const auto& t = s.texts;
    h.open("div", {{"id", "list-controls"}, {"class", "list-controls"}});
    h.open("div", {{"class", "status-switch"}, {"role", "group"}});
    struct Choice {
        std::string_view value;
        int count;
    };
    for (Choice c : {Choice{"all", s.counts.all}, Choice{"active", s.counts.active}, Choice{"passive", s.counts.passive}}) {
        bool on = s.statusFilter == c.value;
        std::string cls = fmt::format("status-btn status-{}{}", c.value, on ? " is-on" : "");
        std::string label = fmt::format("{} ({})", t.get(c.value), c.count);
        h.leaf("button", {{"type", "button"}, {"class", cls}, {"aria-pressed", on ? "true" : "false"},
                          {"hx-post", "/act/list/status"}, {"hx-vals", ui::hxVals("status", c.value)}},
               label);
    }
    h.close("div");
    renderSlot(h, Slot::SidebarFilters, s);
    h.close("div");
}

void Screen::renderSidebar(Html& h, const WorkspaceState& s) const {
    const auto& t = s.texts;
    h.open("aside", {{"id", "sidebar"}, {"class", "sidebar"}});

    h.open("header", {{"class", "sidebar-head"}});
    h.open("div", {{"class", "brand-row"}});
    h.leaf("span", {{"class", "brand serif-heading"}}, "Starledger");
    h.open("div", {{"class", "brand-tools"}});
    renderLanguageMenu(h, s, t);
    h.open("span", {{"class", "pill pill-local"}});
    h.leaf("span", {{"class", "live-dot"}, {"aria-hidden", "true"}}, "");
    h.text(t.get("localLabel"));
    h.close("span");
    h.close("div");
    h.close("div");
    h.leaf("p", {{"class", "journal-caption"}}, t.get("clientJournal"));
    h.close("header");

    h.open("div", {{"class", "sidebar-search"}});
    h.open("label", {{"class", "search-field"}});
    ui::icon(h, Icon::Search);
    h.empty("input", {{"type", "search"},
                      {"id", "client-search"},
                      {"name", "search"},
                      {"value", s.search},
                      {"placeholder", t.get("searchPlaceholder")},
                      {"aria-label", t.get("searchPlaceholder")},
                      {"autocomplete", "off"},
                      {"hx-post", "/act/list/search"},
                      {"hx-trigger", "input changed delay:200ms, search"}});
    h.close("label");

    renderListControls(h, s);
    h.close("div");

    renderClientList(h, s);

    // Below the list, which scrolls on its own: the actions, settings and
    // the calendar stay reachable however long the list is (they scroll
    // within their own part when the window is short).
    h.open("div", {{"class", "sidebar-foot"}});
    h.open("div", {{"class", "action-block"}});
    renderSlot(h, Slot::SidebarActions, s);
    renderSettingsRegion(h, s, t, [&] { renderSlot(h, Slot::SettingsPanel, s); });
    h.close("div");

    renderSlot(h, Slot::SidebarBottom, s);
    h.close("div");
    h.close("aside");
}

void Screen::renderMain(Html& h, const WorkspaceState& s) const {
    const auto& t = s.texts;
    // tabindex -1: the skip link puts the keyboard focus here.
    h.open("main", {{"id", "main"}, {"class", "main-area"}, {"data-scroll-area", ""}, {"tabindex", "-1"}});
    bool drawn = false;
    for (const auto& [order, view] : m_mainViews) {
        (void)order;
        if (view(h, s, t)) {
            drawn = true;
            break;
        }
    }
    if (!drawn) {
        h.open("div", {{"class", "dashboard"}});
        h.open("header", {{"class", "dashboard-head"}});
        h.leaf("h1", {{"class", "serif-heading dashboard-title"}}, t.get("title"));
        h.leaf("div", {{"class", "title-rule"}, {"aria-hidden", "true"}}, "");
        h.leaf("p", {{"class", "dashboard-subtitle"}}, t.get("subtitle"));
        h.close("header");
        if (s.db == DbPhase::Failed) {
            renderDatabaseFailure(h, s, "notebook-card db-error");
        } else {
            renderSlot(h, Slot::DashboardPanels, s);
        }
        h.close("div");
    }
    h.close("main");
}

void Screen::renderDialogs(Html& h, const WorkspaceState& s) const {
    h.open("div", {{"id", "dialogs"}, {"class", "dialogs"}});
    for (const auto& d : m_dialogs)
        if (d.isOpen && d.isOpen(s) && d.render) d.render(h, s, s.texts);
    h.close("div");
}

void Screen::renderApp(Html& h, const WorkspaceState& s) const {
    // data-lang: the page sets <html lang> from it after every redraw.
    if (s.liveUpdates)
        h.open("div", {{"id", "app"}, {"class", "app"}, {"data-lang", s.texts.code()}, {"data-live", "/live"}});
    else
        h.open("div", {{"id", "app"}, {"class", "app"}, {"data-lang", s.texts.code()}});
    // Always present, so the page can show it at once when an action comes
    // back refused for a lost database server (app.js), before any redraw.
    // A shared server is named (never with its password); "Try again" asks
    // it once more without a restart.
    h.open("div", {{"id", "db-lost-banner"}, {"class", "db-lost-banner"}, {"role", "alert"}, ui::flag("hidden", !s.dbLost)});
    if (s.serverName.empty()) h.text(s.texts.get("databaseLostBanner"));
    else h.text(s.texts.fill("databaseLostServer", {{"server", s.serverName}}));
    h.leaf("button", {{"type", "button"}, {"class", "db-retry"}, {"hx-post", "/act/shell/db-retry"},
                      {"hx-disabled-elt", "this"}},
           s.texts.get("tryAgain"));
    h.close("div");
    if (!s.preferencesKeptAs.empty()) {
        auto notice = h.scoped("div", {{"id", "start-notice"}, {"class", "start-notice"}, {"role", "status"}});
        h.leaf("span", {}, s.texts.fill("preferencesKeptAside", {{"file", s.preferencesKeptAs}}));
        h.leaf("button", {{"type", "button"}, {"class", "start-notice-close"}, {"hx-post", "/act/shell/notice-close"}},
               s.texts.get("dismiss"));
    }
    renderSidebar(h, s);
    renderMain(h, s);
    renderDialogs(h, s);
    h.open("button", {{"type", "button"},
                      {"id", "scroll-top"},
                      {"class", "scroll-top"},
                      {"title", s.texts.get("scrollToTop")},
                      {"aria-label", s.texts.get("scrollToTop")}});
    h.empty("img", {{"class", "scroll-top-logo"}, {"src", "/logo.png"}, {"alt", ""}});
    ui::icon(h, Icon::ArrowUp, "scroll-top-arrow");
    h.leaf("span", {{"class", "live-dot"}, {"aria-hidden", "true"}}, "");
    h.close("button");
    h.close("div");
}

void Screen::renderRegion(Html& h, Region r, const WorkspaceState& s) const {
    switch (r) {
    case Region::App: renderApp(h, s); break;
    case Region::Sidebar: renderSidebar(h, s); break;
    case Region::ListControls: renderListControls(h, s); break;
    case Region::ClientList: renderClientList(h, s); break;
    case Region::Settings:
        renderSettingsRegion(h, s, s.texts, [&] { renderSlot(h, Slot::SettingsPanel, s); });
        break;
    case Region::Main: renderMain(h, s); break;
    case Region::Dialogs: renderDialogs(h, s); break;
    }
}

std::string Screen::renderDocument(const WorkspaceState& s) const {
    Html h;
    ui::PageModel page;
    page.lang = s.texts.code();
    page.description = std::string(s.texts.get("pageDescription"));
    page.stylesheets = m_stylesheets;
    page.scripts = m_scripts;
    page.failedText = std::string(s.texts.get("actionFailed"));
    page.offlineText = std::string(s.texts.get("connectionLost"));
    ui::renderPage(h, page, [&] {
        // Outside #app, so no redraw ever replaces them: the first stop of
        // Tab, and the polite live region that says what a save did.
        h.leaf("a", {{"class", "skip-link"}, {"href", "#main"}}, s.texts.get("skipToMain"));
        renderApp(h, s);
        h.leaf("div", {{"id", "sl-announce"}, {"class", "visually-hidden"}, {"role", "status"}, {"aria-live", "polite"}}, "");
    });
    return h.take();
}

}  // namespace sl::workspace
