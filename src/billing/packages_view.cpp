// The packages section of the card and the sell dialog.
#include "billing/billing_feature.hpp"
#include "billing/billing_icons.hpp"
#include "billing/view_helpers.hpp"
#include "ui/currency.hpp"
#include "ui/dialog.hpp"
#include "ui/icons.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

namespace sl::billing {

using ui::flag;
using ui::Html;
using ui::Icon;

namespace {

// The progress bar as SVG: its width is an attribute, which the page's style
// policy (no inline styles) allows.
void progressBar(Html& h, double percent) {
    std::string width = fmt::format("{:.2f}%", percent);
    h.open("svg", {{"class", "package-bar"}, {"width", "100%"}, {"height", "6"}, {"role", "img"},
                   {"aria-label", fmt::format("{:.0f}%", percent)}});
    // Closed explicitly: inside SVG an unclosed <rect> would swallow the next one.
    h.leaf("rect", {{"class", "package-bar-track"}, {"x", "0"}, {"y", "0"}, {"width", "100%"}, {"height", "6"},
                    {"rx", "3"}},
           "");
    h.leaf("rect", {{"class", "package-bar-fill"}, {"x", "0"}, {"y", "0"}, {"width", width}, {"height", "6"},
                    {"rx", "3"}},
           "");
    h.close("svg");
}

}  // namespace

void renderPackagesSection(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& card = s.slice<workspace::SelectedClient>();
    const auto& st = s.slice<JournalState>();
    const ClientPackages pk =
        clientPackagesFromRows(s.slice<workspace::WorkspaceData>().packages, card.sessions, card.id());
    auto window = st.nextWindows.find(card.id());
    h.open("section", {{"class", "packages-section notebook-card"}, {"id", "packages"}});
    h.open("div", {{"class", "packages-head"}});
    h.open("h2", {{"class", "serif-heading section-title"}});
    extraIcon(h, ExtraIcon::Package, "gold");
    h.text(t.get("packagesTitle"));
    h.close("h2");
    h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-outline"}, {"id", "sell-package-open"},
                      {"hx-post", "/act/packages/sell-open"}});
    ui::icon(h, Icon::Plus);
    h.text(t.get("sellPackageBtn"));
    h.close("button");
    h.close("div");

    if (pk.packages.empty()) {
        h.leaf("p", {{"class", "packages-none"}}, t.get("packagesNone"));
        h.close("section");
        return;
    }
    h.open("ul", {{"class", "package-list"}});
    for (const auto& p : pk.packages) {
        const PackageProgress pr = packageProgress(p, pk.used);
        h.open("li", {{"class", pr.complete ? "package-card complete" : "package-card"}, {"data-package", p.id}});
        h.open("div", {{"class", "package-top"}});
        h.open("div", {{"class", "package-name"}});
        h.leaf("span", {{"class", "package-title"}}, p.name);
        if (pr.complete) h.leaf("span", {{"class", "badge badge-complete"}}, t.get("packageComplete"));
        h.close("div");
        h.open("div", {{"class", "package-tools"}});
        if (p.price > 0) {
            h.leaf("span", {{"class", "package-price"}},
                   fmt::format("{}{}", shownCurrency(p.currency), groupedAmount(p.price)));
            // Disabled while this receipt is being produced.
            h.open("button", {{"type", "button"}, {"class", "btn btn-icon receipt-btn"}, {"title", t.get("receiptBtn")},
                              {"aria-label", t.get("receiptBtn")}, {"hx-post", "/act/receipts/issue"},
                              {"hx-vals", hxVals("kind", "package", "id", p.id)}, {"hx-disabled-elt", "this"}});
            ui::icon(h, Icon::Receipt);
            h.close("button");
        }
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon package-delete"},
                          {"title", t.get("deletePackage")}, {"aria-label", t.get("deletePackage")},
                          {"hx-post", "/act/packages/delete"}, {"hx-vals", hxVals("id", p.id)},
                          {"hx-confirm", t.get("confirmDeletePackage")}});
        ui::icon(h, Icon::Trash);
        h.close("button");
        h.close("div");
        h.close("div");
        h.open("div", {{"class", "package-counts"}});
        h.leaf("span", {{"class", "package-remaining"}},
               t.fill("packageRemaining", {{"n", std::to_string(pr.remaining)}, {"total", std::to_string(pr.total)}}));
        h.leaf("span", {{"class", "package-used"}}, fmt::format("{}/{}", pr.used, pr.total));
        h.close("div");
        progressBar(h, pr.percent);
        if (!pr.complete && window != st.nextWindows.end()) {
            h.open("div", {{"class", "package-window"}});
            ui::icon(h, Icon::Sparkles);
            h.text(t.get("packageNextIdeal"));
            h.text(" ");
            h.text(longDate(window->second, t));
            h.close("div");
        }
        h.close("li");
    }
    h.close("ul");
    // The windows come from the alert list: while a refresh of it is on its
    // way, the card asks for itself again until the list is published (the
    // marker then leaves the markup and the polling stops).
    if (s.alertsPollWanted() && window == st.nextWindows.end())
        h.leaf("div", {{"id", "packages-alerts-poll"}, {"hidden", ""}, {"hx-get", "/view/main"},
                       {"hx-trigger", "every 1s"}},
               "");
    h.close("section");
}

void renderSellDialog(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& card = s.slice<workspace::SelectedClient>();
    const SellForm& f = s.slice<JournalState>().sell;
    ui::DialogModel m;
    m.id = std::string(kSellDialog);
    m.title = std::string(t.get("sellPackageTitle"));
    m.enlargeable = true;
    m.enlarged = s.enlargedDialogs.contains(m.id);
    m.widthClass = "dialog-sell";
    constexpr std::string_view kField = "/act/packages/field";
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "sell-client"}}, card.client ? card.client->text("name") : std::string());
        h.open("form", {{"id", "sell-form"}, {"class", "sell-form"}, {"autocomplete", "off"},
                        {"hx-post", "/act/packages/sell"}, {"hx-trigger", "submit"}});
        h.open("div", {{"class", "preset-row"}});
        auto presets = packagePresets();
        for (std::size_t i = 0; i < presets.size(); ++i)
            h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-outline preset-btn"},
                              {"hx-post", "/act/packages/preset"}, {"hx-vals", hxVals("index", std::to_string(i))}})
                .text(t.get(presets[i].key))
                .close("button");
        h.close("div");
        h.leaf("label", {{"class", "field-label"}, {"for", "sell-name"}}, t.get("packageNameLabel"));
        h.empty("input", {{"type", "text"}, {"class", "field"}, {"id", "sell-name"}, {"name", "name"},
                          {"value", f.name}, {"placeholder", t.get("packageNamePlaceholder")}, flag("required"),
                          {"hx-post", kField}, {"hx-trigger", "input changed delay:400ms, change"}});
        h.open("div", {{"class", "field-row"}});
        h.open("div", {{"class", "col"}});
        h.leaf("label", {{"class", "field-label"}, {"for", "sell-sessions"}}, t.get("packageSessionsLabel"));
        h.empty("input", {{"type", "number"}, {"class", "field"}, {"id", "sell-sessions"}, {"name", "sessions"},
                          {"min", "1"}, {"value", f.sessions}, flag("required"), {"hx-post", kField}});
        h.close("div");
        h.open("div", {{"class", "col"}});
        h.leaf("label", {{"class", "field-label"}, {"for", "sell-date"}}, t.get("packagePurchasedLabel"));
        h.empty("input", {{"type", "date"}, {"class", "field"}, {"id", "sell-date"}, {"name", "purchased"},
                          {"value", f.purchasedAt}, flag("required"), {"hx-post", kField}});
        h.close("div");
        h.close("div");
        h.open("div", {{"class", "field-row"}});
        h.open("div", {{"class", "col"}});
        h.leaf("label", {{"class", "field-label"}, {"for", "sell-price"}}, t.get("packagePriceLabel"));
        h.empty("input", {{"type", "number"}, {"class", "field"}, {"id", "sell-price"}, {"name", "price"},
                          {"min", "0"}, {"placeholder", "0"}, {"value", f.price}, {"hx-post", kField}});
        h.close("div");
        h.open("div", {{"class", "col"}});
        h.leaf("label", {{"class", "field-label"}, {"for", "sell-currency"}}, t.get("currencyUnit"));
        ui::renderCurrencySelect(h, "currency", f.currency,
                                 {{"class", "field"}, {"id", "sell-currency"}, {"hx-post", kField}});
        h.close("div");
        h.close("div");
        h.open("button", {{"type", "submit"}, {"class", "btn btn-primary btn-block"}, {"id", "sell-save"}});
        ui::icon(h, Icon::Check);
        h.text(t.get("savePackage"));
        h.close("button");
        h.close("form");
    });
}

}  // namespace sl::billing
