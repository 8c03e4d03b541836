// The chart wheel in the page. The server keeps the focus and redraws the
// wheel; this file only reports taps and keys to it:
//   tap on a body            -> body=<data-body>
//   tap on an aspect line    -> a=<data-a>, b=<data-b>
//   tap on empty space       -> nothing (clears the focus)
//   Enter / Space on a body  -> the same as a tap on it
//   Escape                   -> clears the focus (before Escape closes the dialog)
// The route is the view's data-focus-action.
(function () {
  "use strict";

  function post(view, values) {
    var url = view && view.getAttribute("data-focus-action");
    if (!url || !window.htmx) return;
    window.htmx.ajax("POST", url, { source: view, values: values, swap: "none" });
  }

  function focused(view) {
    return view.getAttribute("data-focused") === "1";
  }

  document.addEventListener("click", function (evt) {
    var svg = evt.target.closest && evt.target.closest(".wheel-view svg");
    if (!svg) return;
    var view = svg.closest(".wheel-view");
    var body = evt.target.closest(".cw-body");
    if (body) return post(view, { body: body.getAttribute("data-body") });
    var asp = evt.target.closest(".cw-asp");
    if (asp) return post(view, { a: asp.getAttribute("data-a"), b: asp.getAttribute("data-b") });
    if (focused(view)) post(view, {});
  });

  document.addEventListener("keydown", function (evt) {
    if (evt.key !== "Enter" && evt.key !== " ") return;
    var body = evt.target.closest && evt.target.closest(".wheel-view .cw-body");
    if (!body) return;
    evt.preventDefault();
    post(body.closest(".wheel-view"), { body: body.getAttribute("data-body") });
  });

  // Capture phase on window: runs before the dialog's own Escape handling,
  // so the first Escape clears a focus and the next one closes the dialog.
  window.addEventListener("keydown", function (evt) {
    if (evt.key !== "Escape") return;
    var views = document.querySelectorAll('.wheel-view[data-focused="1"]');
    if (!views.length) return;
    evt.preventDefault();
    evt.stopImmediatePropagation();
    post(views[views.length - 1], {});
  }, true);
})();
