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
    } else if (evt.key === "Enter" && el.matches("input") && el.closest("[data-place-field]")) {
      // Only the text field: Enter on a found place picks it.
      evt.preventDefault();
    } else if ((evt.key === "ArrowDown" || evt.key === "ArrowUp") && el.closest("[data-place-field]")) {
      // Down from the field into the found places, up and down between them.
      var results = Array.prototype.slice.call(el.closest("[data-place-field]").querySelectorAll(".place-result"));
      if (!results.length) return;
      var i = results.indexOf(el);
      var next = i < 0 ? (evt.key === "ArrowDown" ? results[0] : null)
                       : results[i + (evt.key === "ArrowDown" ? 1 : -1)] || (i === 0 ? el.closest("[data-place-field]").querySelector("input") : null);
      if (next) { evt.preventDefault(); next.focus(); }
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
