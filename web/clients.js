// The client dialogs' keyboard handling. Only what must run in the page: the
// tag field (Enter or "," adds the typed text, Backspace in an empty field
// removes the last tag) and Enter in a birthplace field not submitting the
// form. The rules themselves (trimming, duplicates) are the server's.
(function () {
  "use strict";

  document.addEventListener("keydown", function (evt) {
    var el = evt.target;
    if (!el || !el.matches) return;
    if (el.matches("[data-tag-input]")) {
      if (evt.isComposing) return;
      if (evt.key === "Enter" || evt.key === ",") {
        evt.preventDefault();
        if (window.htmx) htmx.trigger(el, "sl-tag-add");
      } else if (evt.key === "Backspace" && el.value === "") {
        var field = el.closest("[data-tag-field]");
        var buttons = field ? field.querySelectorAll("[data-tag-remove]") : [];
        if (buttons.length) {
          evt.preventDefault();
          buttons[buttons.length - 1].click();
        }
      }
    } else if (evt.key === "Enter" && el.closest && el.closest("[data-place-field]")) {
      evt.preventDefault();
    }
  });

  // The page keeps a focused field's text across updates, so the tag text
  // that was just added is cleared here.
  document.addEventListener("htmx:afterRequest", function (evt) {
    var el = evt.detail && evt.detail.elt;
    if (el && el.matches && el.matches("[data-tag-input]") && evt.detail.successful) el.value = "";
  });

  // A removed chip takes the focus with it: give it back to the tag field.
  document.addEventListener("htmx:afterSettle", function (evt) {
    var el = evt.detail && evt.detail.elt;
    if (el && el.matches && el.matches("[data-tag-remove]") && !document.activeElement.matches("input")) {
      var input = document.querySelector("[data-tag-input]");
      if (input) input.focus();
    }
  });
})();
