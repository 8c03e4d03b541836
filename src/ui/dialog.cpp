/*
 * Writes a modal as one layer holding a backdrop and a panel with a title bar, tool buttons and
 * the caller's body. The controls only post the dialog's id to the model's actions; open and
 * enlarged state come in through the model, so a change shows once the dialog is rendered again.
 */
#include "ui/dialog.hpp"

#include "ui/hx_vals.hpp"
#include "ui/icons.hpp"

namespace sl::ui {

void renderDialog(Html& h, const DialogModel& m, const Texts& texts, const std::function<void()>& body) {
    std::string layerId = "dialog-" + m.id;
    // Derived from the dialog's id so that aria-labelledby on the section finds its own heading.
    std::string titleId = layerId + "-title";
    std::string vals = hxVals("dialog", m.id);
    h.open("div", {{"class", "dialog-layer"}, {"id", layerId}, {"data-dialog", m.id}});
    // A sibling of the panel, not its parent, so clicks inside the panel don't bubble up to it and
    // close the dialog.
    h.leaf("div", {{"class", "dialog-backdrop"}, {"hx-post", m.closeAction}, {"hx-vals", vals}}, "");
    std::string cls = "dialog notebook-card";
    if (!m.widthClass.empty()) cls += " " + m.widthClass;
    if (m.enlarged) cls += " dialog-enlarged";
    h.open("section", {{"class", cls}, {"role", "dialog"}, {"aria-modal", "true"}, {"aria-labelledby", titleId}});
    h.open("header", {{"class", "dialog-head"}});
    h.leaf("h2", {{"class", "serif-heading dialog-title"}, {"id", titleId}}, m.title);
    h.open("div", {{"class", "dialog-tools"}});
    if (m.enlargeable) {
        // The label names what the next click does, while aria-pressed reports the present state.
        const std::string_view enlargeText = texts.get(m.enlarged ? "chartShrink" : "chartEnlarge");
        h.open("button", {{"type", "button"}, {"class", "btn btn-ghost btn-small"},
                          {"hx-post", m.enlargeAction}, {"hx-vals", vals}, {"title", enlargeText},
                          {"aria-pressed", m.enlarged ? "true" : "false"}});
        icon(h, m.enlarged ? Icon::Shrink : Icon::Enlarge);
        h.text(enlargeText);
        h.close("button");
    }
    h.open("button", {{"type", "button"}, {"class", "btn btn-ghost btn-small dialog-close"},
                      {"hx-post", m.closeAction}, {"hx-vals", vals}, {"data-dialog-close", ""}});
    icon(h, Icon::Close);
    h.text(texts.get("dialogClose"));
    h.close("button");
    h.close("div");
    h.close("header");
    h.open("div", {{"class", "dialog-body"}});
    // Calling an empty std::function throws, so a dialog without a body is checked for here.
    if (body) body();
    h.close("div");
    h.close("section");
    h.close("div");
}

}  // namespace sl::ui
