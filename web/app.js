// Starledger page helpers. Only what has to run in the page lives here: the
// server's page events (alert, download, new window), Escape on dialogs,
// scroll-to-top and the clipboard. No business rule lives in this file.
(function () {
  "use strict";

  // Keep what the user is typing in the focused field when a response morphs
  // the markup around it.
  document.addEventListener("DOMContentLoaded", function () {
    if (window.Idiomorph && Idiomorph.defaults) Idiomorph.defaults.ignoreActiveValue = true;
  });

  function allowedUrl(url) {
    return /^(https?:|mailto:|tel:)/i.test(url);
  }

  // Events the server attaches to an action's response (HX-Trigger-After-Settle).
  document.body.addEventListener("sl:events", function (evt) {
    var list = (evt.detail && evt.detail.list) || [];
    list.forEach(function (e) {
      if (e.kind === "alert") {
        window.alert(e.value);
      } else if (e.kind === "download" && e.value.indexOf("/download/") === 0) {
        var a = document.createElement("a");
        a.href = e.value;
        a.rel = "noopener";
        document.body.appendChild(a);
        a.click();
        a.remove();
      } else if (e.kind === "open" && allowedUrl(e.value)) {
        window.open(e.value, "_blank", "noopener,noreferrer");
      } else if (e.kind === "scroll-top") {
        scrollAreaToTop(lastScrolled || document.getElementById("main"));
      }
    });
  });

  // Escape closes the topmost dialog through its own Close button.
  document.addEventListener("keydown", function (evt) {
    if (evt.key !== "Escape") return;
    var menu = document.querySelector("details.lang-menu[open]");
    if (menu) { menu.removeAttribute("open"); return; }
    var layers = document.querySelectorAll(".dialog-layer");
    if (!layers.length) return;
    var close = layers[layers.length - 1].querySelector("[data-dialog-close]");
    if (close) { evt.preventDefault(); close.click(); }
  });

  // A click outside the language menu closes it.
  document.addEventListener("click", function (evt) {
    document.querySelectorAll("details.lang-menu[open]").forEach(function (d) {
      if (!d.contains(evt.target)) d.removeAttribute("open");
    });
  });

  // Scroll-to-top: shown while any scrolled area is more than 100 px down.
  var lastScrolled = null;
  function scrollTopOf(el) {
    return el === document.scrollingElement ? window.scrollY : el.scrollTop;
  }
  function updateScrolled(el) {
    if (el && scrollTopOf(el) > 100) lastScrolled = el;
    var on = lastScrolled !== null && scrollTopOf(lastScrolled) > 100;
    document.documentElement.classList.toggle("sl-scrolled", on);
  }
  function scrollAreaToTop(el) {
    if (!el) return;
    if (el === document.scrollingElement) window.scrollTo({ top: 0, behavior: "smooth" });
    else el.scrollTo({ top: 0, behavior: "smooth" });
  }
  document.addEventListener("scroll", function (evt) {
    var t = evt.target === document ? document.scrollingElement : evt.target;
    if (t && t.nodeType === 1) updateScrolled(t);
  }, true);
  document.addEventListener("click", function (evt) {
    var btn = evt.target.closest && evt.target.closest("#scroll-top");
    if (btn) scrollAreaToTop(lastScrolled);
  });

  // Clipboard: a button with data-copy-text (or data-copy-from="#id") copies
  // the text and shows its data-copied label for two seconds.
  document.addEventListener("click", function (evt) {
    var btn = evt.target.closest && evt.target.closest("[data-copy-text],[data-copy-from]");
    if (!btn) return;
    var text = btn.getAttribute("data-copy-text");
    var from = btn.getAttribute("data-copy-from");
    if (from) {
      var src = document.querySelector(from);
      text = src ? (src.value !== undefined ? src.value : src.textContent) : "";
    }
    navigator.clipboard.writeText(text || "").then(function () {
      var label = btn.getAttribute("data-copied");
      if (!label) return;
      var before = btn.textContent;
      btn.textContent = label;
      btn.classList.add("is-copied");
      setTimeout(function () { btn.textContent = before; btn.classList.remove("is-copied"); }, 2000);
    }, function () { /* the page keeps working without the clipboard */ });
  });
})();
