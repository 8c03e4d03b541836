// The sidebar's client list, its tag filter and the "New Client Card" button.
#include "i18n/collation.hpp"
#include "ui/hx_vals.hpp"
#include "i18n/date_format.hpp"
#include "ui/icons.hpp"
#include "clients/client_icons.hpp"
#include "store/text_fold.hpp"
#include "clients/client_list.hpp"
#include "clients/clients_feature.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sl::workspace {

using ui::flag;
using ui::Html;
using ui::Icon;

namespace {


std::string formatStored(const store::Row& row, const char* column, i18n::DateFormat format, const ui::Texts& t) {
    std::optional<store::CalendarDate> d;
    try {
        d = row.optDate(column);
    } catch (const std::exception&) {
        return row.text(column);
    }
    if (!d) return {};
    using namespace std::chrono;
    return i18n::formatDate(year_month_day{year{d->year}, month{static_cast<unsigned>(d->month)},
                                           day{static_cast<unsigned>(d->day)}},
                            format, t.code());
}

}  // namespace

namespace {

std::string formatBirthDate(const Client& c, i18n::DateFormat format, const ui::Texts& t) {
    if (!c.birthDate) return c.birthDateText;  // none (""), or shown as stored
    using namespace std::chrono;
    return i18n::formatDate(year_month_day{year{c.birthDate->year}, month{static_cast<unsigned>(c.birthDate->month)},
                                           day{static_cast<unsigned>(c.birthDate->day)}},
                            format, t.code());
}

}  // namespace

std::string shortDate(const Client& c, const ui::Texts& t) { return formatBirthDate(c, i18n::DateFormat::Short, t); }
std::string longDate(const Client& c, const ui::Texts& t) { return formatBirthDate(c, i18n::DateFormat::Long, t); }

std::string shortDate(const store::Row& row, const char* column, const ui::Texts& t) {
    return formatStored(row, column, i18n::DateFormat::Short, t);
}
std::string longDate(const store::Row& row, const char* column, const ui::Texts& t) {
    return formatStored(row, column, i18n::DateFormat::Long, t);
}

namespace {

struct RowIconEntry {
    RowIcon which;
    const char* id;
    std::function<void(Html&)> draw;
};

const std::vector<RowIconEntry>& rowIcons() {
    static const std::vector<RowIconEntry> icons{
        {RowIcon::Calendar, "sl-row-calendar", [](Html& h) { ui::icon(h, Icon::Calendar); }},
        {RowIcon::MapPin, "sl-row-pin", [](Html& h) { ui::icon(h, Icon::MapPin); }},
        {RowIcon::Mail, "sl-row-mail", [](Html& h) { ui::icon(h, Icon::Mail); }},
        {RowIcon::Message, "sl-row-message", [](Html& h) { clientIcon(h, ClientIcon::Message); }},
    };
    return icons;
}

// The shapes inside an icon's <svg> frame (our own constant markup).
std::string iconShapes(const std::function<void(Html&)>& draw) {
    Html h;
    draw(h);
    std::string svg = h.take();
    const auto start = svg.find('>');
    const auto end = svg.rfind("</svg>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return svg.substr(start + 1, end - start - 1);
}

}  // namespace

void rowIcon(Html& h, RowIcon which) {
    for (const auto& e : rowIcons())
        if (e.which == which) {
            h.open("svg", {{"class", "icon"}, {"aria-hidden", "true"}});
            // Constant markup: the id is one of ours. Written self-closed, as
            // the page's parser reads SVG content.
            h.raw(std::string("<use href=\"#") + e.id + "\"/>");
            h.close("svg");
            return;
        }
}

void renderRowIconSymbols(Html& h) {
    // The frame's drawing attributes go on each symbol; a <use> inherits them.
    static const std::string symbols = [] {
        Html s;
        for (const auto& e : rowIcons()) {
            s.open("symbol", {{"id", e.id},
                              {"viewBox", "0 0 24 24"},
                              {"fill", "none"},
                              {"stroke", "currentColor"},
                              {"stroke-width", "2"},
                              {"stroke-linecap", "round"},
                              {"stroke-linejoin", "round"}});
            s.raw(iconShapes(e.draw));
            s.close("symbol");
        }
        return s.take();
    }();
    h.open("svg", {{"id", "row-icon-symbols"}, {"class", "icon-symbols"}, {"aria-hidden", "true"}});
    h.raw(symbols);
    h.close("svg");
}

void renderClientAssets(Html& h, const WorkspaceState&, const ui::Texts&) {
    renderRowIconSymbols(h);
    // The client dialogs' keyboard handling and styles; loaded once with the
    // page (htmx never runs scripts it swaps in, and morphing keeps these).
    h.empty("link", {{"rel", "stylesheet"}, {"href", "/clients.css"}, {"id", "clients-css"}});
    h.leaf("script", {{"src", "/clients.js"}, {"id", "clients-js"}, flag("defer")}, "");
}

namespace {

// Every client's tags, once each, in the language's order: folded and sorted
// again only when the client records or the language change (at 20,000
// clients that was most of a page).
struct TagSuggestionCache {
    std::optional<std::pair<std::uint64_t, std::string>> key;
    std::vector<std::string> tags;
};

const std::vector<std::string>& shownTagSuggestions(const WorkspaceState& s, const ui::Texts& t) {
    auto& cache = s.slice<TagSuggestionCache>();
    std::pair key{clientDirectoryVersion(s), std::string(t.code())};
    if (cache.key != key) {
        i18n::Collator collator(t.code());
        cache.tags = tagSuggestions(clientDirectory(s), [&](std::string_view a, std::string_view b) { return collator(a, b); });
        cache.key = std::move(key);
    }
    return cache.tags;
}

}  // namespace

void renderTagFilter(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& tags = shownTagSuggestions(s, t);
    if (tags.empty()) return;
    const bool chosen = !store::trimView(s.tagFilter).empty();
    h.open("label", {{"class", chosen ? "tag-filter is-on" : "tag-filter"}});
    ui::icon(h, Icon::Tag);
    h.open("select", {{"name", "tag"}, {"id", "tag-filter"}, {"aria-label", t.get("tagsLabel")},
                      {"hx-post", "/act/list/tag"}, {"hx-trigger", "change"}});
    h.leaf("option", {{"value", ""}, flag("selected", !chosen)}, t.get("allTags"));
    bool listed = false;
    for (const auto& tag : tags) {
        const bool on = chosen && store::lowerCase(tag) == store::lowerCase(store::trimView(s.tagFilter));
        listed = listed || on;
        h.leaf("option", {{"value", tag}, flag("selected", on)}, tag);
    }
    // A filter set from a card chip whose tag no longer exists stays visible.
    if (chosen && !listed) h.leaf("option", {{"value", s.tagFilter}, flag("selected")}, s.tagFilter);
    h.close("select");
    h.close("label");
}

namespace {

// {"id":"…"} for a row's buttons.
std::string idVals(const std::string& id) { return ui::hxVals("id", id); }

void renderClientRow(Html& h, const Client& c, bool selected, const ui::Texts& t) {
    const std::string& id = c.id;
    const std::string vals = idVals(id);
    const bool passive = c.passive();
    h.open("li", {{"class", selected ? "client-item is-selected" : "client-item"}, {"id", "client-" + id}});
    h.open("button", {{"type", "button"}, {"class", "client-row"}, {"hx-post", "/act/client/open"},
                      {"hx-vals", vals}, {"aria-current", selected ? "true" : "false"}});
    h.open("span", {{"class", "client-row-head"}});
    h.leaf("span", {{"class", "client-name"}}, c.name);
    h.leaf("span", {{"class", passive ? "status-pill is-passive" : "status-pill is-active"}},
           t.get(passive ? "passive" : "active"));
    h.close("span");
    h.open("span", {{"class", "client-meta"}});
    rowIcon(h, RowIcon::Calendar);
    h.leaf("span", {}, shortDate(c, t));
    h.close("span");
    h.open("span", {{"class", "client-meta client-place"}});
    rowIcon(h, RowIcon::MapPin);
    h.leaf("span", {{"class", "ellipsis"}}, c.birthPlace);
    h.close("span");
    if (!c.tags.empty()) {
        h.open("span", {{"class", "client-tags"}});
        for (const auto& tag : c.tags) h.leaf("span", {{"class", "tag-chip small"}}, tag);
        h.close("span");
    }
    h.close("button");
    if (passive && !c.email.empty()) {
        h.open("button", {{"type", "button"}, {"class", "btn-icon envelope"}, {"title", t.get("reengageEmail")},
                          {"aria-label", t.get("reengageEmail")}, {"hx-post", "/act/client/reengage"},
                          {"hx-vals", vals}});
        rowIcon(h, RowIcon::Mail);
        h.close("button");
    }
    h.close("li");
}

}  // namespace

void renderClientListSlot(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& data = s.slice<WorkspaceData>();
    const std::string selected = s.slice<SelectedClient>().id();
    ClientFilter filter{s.search, s.statusFilter, s.tagFilter};
    const auto rows = matchingClients(clientDirectory(s), filter);

    if (rows.empty()) {
        // A <section>, not a <div>: the morph must not turn the page's
        // loading poller (a <div> in the same place) into this element, or its
        // polling timer would live on.
        h.open("section", {{"class", "list-empty"}, {"id", "list-empty"}});
        ui::icon(h, Icon::Users, "list-empty-icon");
        h.leaf("p", {}, t.get("noClientFound"));
        if (s.search.empty() && data.clients.empty()) {
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"}, {"id", "load-demo"},
                              {"hx-post", "/act/backup/demo"}, {"hx-disabled-elt", "this"}},
                   t.get("loadDemoData"));
        }
        h.close("section");
        return;
    }

    const ListWindow window = listWindow(rows.size(), s.listRequested);
    h.open("ul", {{"class", "client-rows"}, {"aria-label", t.get("clientJournal")}});
    for (std::size_t i = 0; i < window.shown; ++i) {
        const Client& c = *rows[i];
        renderClientRow(h, c, !selected.empty() && c.id == selected, t);
    }
    h.close("ul");
    if (window.more) {
        // Asks for the next page once it comes into view. The id names the
        // row count, so a morph never takes this marker for the next one (an
        // element keeps its htmx trigger when morphed into another) and a
        // repeated request for it adds nothing. `intersect`, not `revealed`:
        // the list lives inside a scrolling sidebar.
        const std::string shown = std::to_string(window.shown);
        h.open("div", {{"id", "client-list-more-" + shown},
                       {"class", "list-more"},
                       {"hx-post", "/act/list/more"},
                       {"hx-trigger", "intersect once"},
                       {"hx-vals", ui::hxVals("shown", shown)},
                       {"aria-hidden", "true"}});
        h.leaf("span", {{"class", "spinner"}}, "");
        h.close("div");
    }
}

void renderClientActions(Html& h, const WorkspaceState&, const ui::Texts& t) {
    h.open("button", {{"type", "button"}, {"class", "btn btn-primary btn-block"}, {"id", "new-client"},
                      {"hx-post", "/act/client-form/new"}});
    ui::icon(h, Icon::UserPlus);
    h.text(t.get("newClientCard"));
    h.close("button");
}

}  // namespace sl::workspace
