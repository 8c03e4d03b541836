// Starledger page helpers. Only what has to run in the page lives here: the
// server's page events (alert, download, new window), Escape on dialogs,
// scroll-to-top and the clipboard. No business rule lives in this file.
(function () {
  "use strict";

  // Keep what the user is typing in the focused field when a response morphs
  // the markup around it. A field typed into since the last request that
  // carried its text keeps that text too: an answer to an earlier request
  // (the next one waits in the form's queue) knows only the older text, and
  // the typed text goes with the waiting request.
  var typed = new Set();
  document.addEventListener("input", function (evt) {
    var t = evt.target;
    if (t && t.name && (t.tagName === "INPUT" || t.tagName === "TEXTAREA") && t.type !== "file") typed.add(t);
  }, true);
  document.addEventListener("htmx:configRequest", function (evt) {
    var sent = evt.detail && evt.detail.unfilteredFormData;
    if (!sent) return;
    typed.forEach(function (el) {
      if (!el.isConnected || sent.getAll(el.name).indexOf(el.value) >= 0) typed.delete(el);
    });
  });
  document.addEventListener("DOMContentLoaded", function () {
    if (!window.Idiomorph || !Idiomorph.defaults) return;
    Idiomorph.defaults.ignoreActiveValue = true;
    Idiomorph.defaults.callbacks.beforeAttributeUpdated = function (attr, el) {
      return !(attr === "value" && typed.has(el));
    };
  });

  // Live lists: with a database other programs write to as well, the page
  // waits (a long poll) for the server to say their change is loaded, then
  // redraws the whole app with a morph, which keeps focus and typed text.
  document.addEventListener("DOMContentLoaded", function () {
    var app = document.getElementById("app");
    var url = app && app.getAttribute("data-live");
    if (!url || !window.fetch) return;
    var seen = "";
    function ask() {
      fetch(url + (seen ? "?v=" + encodeURIComponent(seen) : ""), { credentials: "same-origin", cache: "no-store" })
        .then(function (r) { return r.ok ? r.text() : Promise.reject(r.status); })
        .then(function (v) {
          if (seen && v !== seen) htmx.ajax("GET", "/view/app", { target: "#app", swap: "none" });
          seen = v;
          ask();
        }, function () { setTimeout(ask, 2000); });
    }
    ask();
  });

  function allowedUrl(url) {
    return /^(https?:|mailto:|tel:)/i.test(url);
  }

  // Events too long for a response header come in the body, in
  // <template id="sl-events"> (header SL-Events: body): dispatched as the
  // header's events are, once the answer has settled.
  document.body.addEventListener("htmx:afterRequest", function (evt) {
    var xhr = evt.detail && evt.detail.xhr;
    if (!xhr || !evt.detail.successful || xhr.getResponseHeader("SL-Events") !== "body") return;
    var doc = new DOMParser().parseFromString(xhr.responseText || "", "text/html");
    var carrier = doc.getElementById("sl-events");
    if (!carrier) return;
    var events;
    try { events = JSON.parse(carrier.innerHTML.length ? carrier.content.textContent : ""); } catch (e) { return; }
    setTimeout(function () {
      Object.keys(events).forEach(function (name) {
        document.body.dispatchEvent(new CustomEvent(name, { detail: events[name] }));
      });
    }, 0);
  });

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
      } else if (e.kind === "announce") {
        announce(e.value);
      } else if (e.kind === "scroll-top") {
        scrollAreaToTop(lastScrolled || document.getElementById("main"));
      } else if (e.kind === "confirm" && e.action.indexOf("/act/") === 0) {
        // The server checked the input (a chosen backup file) and asks before
        // the destructive step; on yes the same element's values go again to
        // the confirming action. Every region comes back out of band.
        var source = document.getElementById(e.source);
        if (source && window.confirm(e.value)) htmx.ajax("POST", e.action, { source: source, swap: "none" });
      }
    });
  });

  // A failed action says so. A refusal of ours carries its message (SL-Alert;
  // SL-Field names a field that was too long, shown by its label); any other
  // failure gets the page's short text. htmx swaps nothing on an error, so
  // the form keeps what was typed. Polling (GET) stays quiet.
  function pageText(name) {
    return document.body.getAttribute("data-sl-" + name) || "";
  }
  function fieldNamed(elt, name) {
    var form = elt && elt.closest ? elt.closest("form") : null;
    var field = form && form.elements ? form.elements.namedItem(name) : null;
    return field && field.nodeType === 1 ? field : document.getElementsByName(name)[0];
  }
  function labelOf(field, name) {
    var text = field && field.labels && field.labels.length ? field.labels[0].textContent : "";
    text = (text || (field && (field.getAttribute("aria-label") || field.getAttribute("placeholder"))) || name);
    return text.replace(/[\s*:]+$/, "").trim();
  }
  function isAction(detail) {
    return detail && detail.requestConfig && detail.requestConfig.verb === "post";
  }
  document.body.addEventListener("htmx:responseError", function (evt) {
    if (!isAction(evt.detail)) return;
    var xhr = evt.detail.xhr;
    var text = xhr.getResponseHeader("SL-Alert") === "1" ? xhr.responseText : pageText("failed");
    var name = xhr.getResponseHeader("SL-Field");
    var field = name ? fieldNamed(evt.detail.elt, name) : null;
    if (name) text = text.replace("{field}", labelOf(field, name));
    // The database server is gone: the banner says so until it is back.
    var banner = xhr.status === 503 ? document.getElementById("db-lost-banner") : null;
    if (banner) banner.hidden = false;
    window.alert(text || pageText("failed"));
    if (field && field.focus) field.focus();
  });
  document.body.addEventListener("htmx:sendError", function (evt) {
    if (isAction(evt.detail)) window.alert(pageText("offline"));
  });

  // A file chooser starts empty each time, so picking the same file again
  // (after a refusal or a "no") still counts as a choice.
  document.addEventListener("click", function (evt) {
    var t = evt.target;
    if (t && t.tagName === "INPUT" && t.type === "file") t.value = "";
  }, true);

  // Escape closes an open menu (focus back on its button), else the topmost
  // dialog through its own Close button.
  document.addEventListener("keydown", function (evt) {
    if (evt.key !== "Escape") return;
    var menu = document.querySelector("details.lang-menu[open]");
    if (menu) {
      menu.removeAttribute("open");
      var summary = menu.querySelector("summary");
      if (summary && menu.contains(document.activeElement)) summary.focus();
      return;
    }
    var open = openPopupMenu();
    if (open) { evt.preventDefault(); closePopupMenu(open); return; }
    var layers = document.querySelectorAll(".dialog-layer");
    if (!layers.length) return;
    var close = layers[layers.length - 1].querySelector("[data-dialog-close]");
    if (close) { evt.preventDefault(); close.click(); }
  });

  // Menus (role="menu": the Charts menu, the language list) move with the
  // arrow keys as menus do: Down and Up step through the items and wrap,
  // Home and End go to the first and the last; Down on a closed menu's
  // button opens it. A menu opened from its button starts on its first item.
  function visible(el) { return el.getClientRects().length > 0; }
  function menuItems(menu) {
    return Array.prototype.filter.call(menu.querySelectorAll("[role=menuitem]"), visible);
  }
  // The open popup menu drawn by the server (with its .click-away close action).
  function openPopupMenu() {
    var panel = document.querySelector("[role=menu][data-popup-panel]:not([hidden])");
    return panel && visible(panel) ? panel : null;
  }
  function menuButtonOf(menu) {
    var id = menu.getAttribute("aria-labelledby");
    return id ? document.getElementById(id) : null;
  }
  function closePopupMenu(menu) {
    var box = menu.parentElement;
    var away = box && box.querySelector(".click-away");
    var button = menuButtonOf(menu);
    menu.hidden = true;
    if (away && window.htmx) htmx.trigger(away, "sl-dismiss");
    if (button) button.focus();
  }
  var focusMenuOnOpen = null;  // the button whose menu is being opened
  document.addEventListener("keydown", function (evt) {
    var el = evt.target;
    if (!el || !el.closest) return;
    var menu = el.closest("[role=menu]");
    if (menu && el.getAttribute("role") === "menuitem") {
      var items = menuItems(menu);
      var i = items.indexOf(el);
      var to = null;
      if (evt.key === "ArrowDown") to = items[(i + 1) % items.length];
      else if (evt.key === "ArrowUp") to = items[(i - 1 + items.length) % items.length];
      else if (evt.key === "Home") to = items[0];
      else if (evt.key === "End") to = items[items.length - 1];
      if (to) { evt.preventDefault(); to.focus(); }
      return;
    }
    if (evt.key !== "ArrowDown" && evt.key !== "ArrowUp") return;
    if (el.getAttribute("aria-haspopup") === "menu") {
      evt.preventDefault();
      var panel = el.parentElement && el.parentElement.querySelector("[role=menu]");
      if (panel && visible(panel)) { var all = menuItems(panel); if (all.length) all[evt.key === "ArrowUp" ? all.length - 1 : 0].focus(); }
      else { focusMenuOnOpen = el.id; el.click(); }
    } else if (el.matches("details.lang-menu > summary")) {
      evt.preventDefault();
      el.parentElement.setAttribute("open", "");
      var list = menuItems(el.parentElement);
      if (list.length) (el.parentElement.querySelector(".lang-item.is-current") || list[0]).focus();
    }
  });
  document.addEventListener("click", function (evt) {
    var button = evt.target.closest && evt.target.closest("[aria-haspopup=menu]");
    if (button && button.getAttribute("aria-expanded") !== "true") focusMenuOnOpen = button.id;
  }, true);
  document.body.addEventListener("htmx:afterSettle", function () {
    if (!focusMenuOnOpen) return;
    var button = document.getElementById(focusMenuOnOpen);
    var panel = button && button.parentElement && button.parentElement.querySelector("[role=menu]");
    if (!panel || !visible(panel)) return;
    focusMenuOnOpen = null;
    var items = menuItems(panel);
    if (items.length) items[0].focus();
  });

  // Shortcuts of the one screen: Ctrl+F goes to the client search, Ctrl+N
  // opens a new client card (both only while no dialog is open, which keeps
  // the keyboard to itself).
  document.addEventListener("keydown", function (evt) {
    if (!(evt.ctrlKey || evt.metaKey) || evt.altKey || evt.shiftKey || evt.isComposing) return;
    var key = (evt.key || "").toLowerCase();
    if (key !== "f" && key !== "n") return;
    if (document.querySelector(".dialog-layer")) return;
    var target = document.getElementById(key === "f" ? "client-search" : "new-client");
    if (!target || target.disabled) return;
    evt.preventDefault();
    if (key === "f") { target.focus(); target.select(); } else target.click();
  });

  // The skip link moves the keyboard focus to the main area itself.
  document.addEventListener("click", function (evt) {
    var link = evt.target.closest && evt.target.closest("a.skip-link");
    var main = link && document.getElementById("main");
    if (!main) return;
    evt.preventDefault();
    main.focus();
  });

  // <html lang> follows the interface language as soon as it changes (the
  // server marks #app with the language of what it drew).
  function syncLang() {
    var app = document.getElementById("app");
    var lang = app && app.getAttribute("data-lang");
    if (lang && document.documentElement.lang !== lang) document.documentElement.lang = lang;
  }
  document.body.addEventListener("htmx:afterSettle", syncLang);
  document.body.addEventListener("htmx:oobAfterSwap", syncLang);

  // What a save did, said once by screen readers (a polite live region): the
  // text is cleared first so the same message said twice is heard twice.
  function announce(text) {
    var region = document.getElementById("sl-announce");
    if (!region) return;
    region.textContent = "";
    setTimeout(function () { region.textContent = text; }, 50);
  }

  // A click outside the language menu closes it.
  document.addEventListener("click", function (evt) {
    document.querySelectorAll("details.lang-menu[open]").forEach(function (d) {
      if (!d.contains(evt.target)) d.removeAttribute("open");
    });
  });

  // A field marked data-server-value takes the value of the answer to its
  // own request even while it has the focus (the stored value may be
  // clamped or rounded); every other focused field keeps what is typed.
  document.body.addEventListener("htmx:afterRequest", function (evt) {
    var elt = evt.detail && evt.detail.elt;
    if (!elt || !elt.name || !elt.hasAttribute || !elt.hasAttribute("data-server-value")) return;
    if (!evt.detail.successful || !evt.detail.xhr) return;
    var answer = new DOMParser().parseFromString(evt.detail.xhr.responseText || "", "text/html");
    var fresh = answer.getElementsByName(elt.name)[0];
    if (!fresh || !fresh.hasAttribute("value")) return;
    var value = fresh.getAttribute("value");
    // After the swap of this answer has run.
    setTimeout(function () {
      var now = elt.isConnected ? elt : document.getElementsByName(elt.name)[0];
      if (now) { now.setAttribute("value", value); now.value = value; }
    }, 0);
  });

  // Popups (birthplace suggestions, the Charts menu, pickers) carry a hidden
  // .click-away element with their close action inside their box, and mark
  // their panel data-popup-panel. A click outside the box hides the panel,
  // tells the server (which answers without redrawing) and goes on to what
  // was clicked: one click closes the popup and acts.
  document.addEventListener("click", function (evt) {
    if (!window.htmx) return;
    document.querySelectorAll(".click-away").forEach(function (away) {
      var box = away.parentElement;
      if (!box || box.contains(evt.target)) return;
      box.querySelectorAll("[data-popup-panel]").forEach(function (panel) { panel.hidden = true; });
      htmx.trigger(away, "sl-dismiss");
      away.classList.remove("click-away");
    });
  }, true);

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
  // the text and shows its data-copied label until two seconds after the
  // last copy. The label belongs to what was copied: when the button is
  // redrawn for other content (another client's card) it shows its own
  // label at once.
  var copied = [];  // buttons showing their data-copied label
  function restoreCopyLabel(btn) {
    clearTimeout(btn.slCopyTimer);
    btn.slCopyTimer = null;
    if (btn.slCopyLabel !== undefined) btn.innerHTML = btn.slCopyLabel;
    btn.classList.remove("is-copied");
    copied = copied.filter(function (b) { return b !== btn; });
  }
  document.body.addEventListener("htmx:afterSettle", function () {
    copied.slice().forEach(function (btn) {
      if (!btn.isConnected || btn.getAttribute("data-copy-text") !== btn.slCopiedText) restoreCopyLabel(btn);
    });
  });
  document.addEventListener("click", function (evt) {
    var btn = evt.target.closest && evt.target.closest("[data-copy-text],[data-copy-from]");
    if (!btn) return;
    var text = btn.getAttribute("data-copy-text");
    var from = btn.getAttribute("data-copy-from");
    if (from) {
      var src = document.querySelector(from);
      text = src ? (src.value !== undefined ? src.value : src.textContent) : "";
    }
    var copiedText = btn.getAttribute("data-copy-text");
    navigator.clipboard.writeText(text || "").then(function () {
      var label = btn.getAttribute("data-copied");
      if (!label) return;
      // The label to come back to is the one shown before the first of
      // several copies in a row, not "Copied!" itself.
      if (!btn.slCopyTimer) btn.slCopyLabel = btn.innerHTML;
      clearTimeout(btn.slCopyTimer);
      btn.slCopiedText = copiedText;
      btn.textContent = label;
      btn.classList.add("is-copied");
      if (copied.indexOf(btn) < 0) copied.push(btn);
      btn.slCopyTimer = setTimeout(function () { restoreCopyLabel(btn); }, 2000);
    }, function () { /* the page keeps working without the clipboard */ });
  });

  // Keyboard focus around dialogs: a dialog that opens takes the focus, Tab
  // and Shift+Tab stay inside the topmost open dialog, and when it closes the
  // focus goes back to the control that opened it. Responses re-draw the
  // markup, so a control is found again by its id or its action and values;
  // the controls used just before (a menu button, then its item; the row
  // that opened a card) are tried in turn, the most recent first.
  var FOCUSABLE = "a[href],button:not([disabled]),input:not([disabled]):not([type=hidden])," +
    "select:not([disabled]),textarea:not([disabled]),summary,[tabindex]:not([tabindex='-1'])";
  function focusables(root) {
    return Array.prototype.filter.call(root.querySelectorAll(FOCUSABLE), function (el) {
      return el.getClientRects().length > 0 && !el.closest("[hidden]");
    });
  }
  function describe(el) {
    if (!el || el === document.body || !el.getAttribute) return null;
    return { id: el.id || "", post: el.getAttribute("hx-post") || "", vals: el.getAttribute("hx-vals") || "" };
  }
  function findAgain(d) {
    if (d.id && document.getElementById(d.id)) return document.getElementById(d.id);
    if (!d.post) return null;
    var all = document.querySelectorAll("[hx-post]");
    for (var i = 0; i < all.length; i++) {
      if (all[i].getAttribute("hx-post") === d.post && (all[i].getAttribute("hx-vals") || "") === d.vals) return all[i];
    }
    return null;
  }
  var recentControls = [];
  document.body.addEventListener("htmx:beforeRequest", function () {
    var d = describe(document.activeElement);
    var last = recentControls[recentControls.length - 1];
    if (!d || (last && last.id === d.id && last.post === d.post && last.vals === d.vals)) return;
    recentControls.push(d);
    if (recentControls.length > 12) recentControls.shift();
  });
  var openDialogs = [];
  var openers = {};
  function focusLost() {
    var a = document.activeElement;
    return !a || a === document.body || !a.isConnected || a.getClientRects().length === 0;
  }
  // A field that searches when it gets the focus is passed over for the one
  // after it (focus back on the birthplace field would search again).
  function landing(el, within) {
    if (!el || el.getClientRects().length === 0 || (within && !within.contains(el))) return null;
    if (!/\bfocus\b/.test(el.getAttribute("hx-trigger") || "")) return el;
    var all = focusables(within || document.body);
    return all[all.indexOf(el) + 1] || el;
  }
  function firstFound(list, within) {
    for (var i = list.length - 1; i >= 0; i--) {
      var el = landing(findAgain(list[i]), within);
      if (el) return el;
    }
    return null;
  }
  function syncFocus() {
    var layers = document.querySelectorAll(".dialog-layer");
    var now = Array.prototype.map.call(layers, function (l) { return l.id; });
    var top = layers.length ? layers[layers.length - 1] : null;
    var closed = openDialogs.filter(function (id) { return now.indexOf(id) < 0; });
    now.forEach(function (id) { if (openDialogs.indexOf(id) < 0) openers[id] = recentControls.slice(); });
    openDialogs = now;
    if (!focusLost() && (!top || top.contains(document.activeElement))) {
      closed.forEach(function (id) { delete openers[id]; });
      return;
    }
    var target = null;
    if (top) {
      var body = top.querySelector(".dialog-body");
      target = firstFound(recentControls, top) || landing((body && focusables(body)[0]) || focusables(top)[0], top);
    } else {
      closed.forEach(function (id) { target = target || firstFound(openers[id] || []); });
      target = target || firstFound(recentControls);
    }
    closed.forEach(function (id) { delete openers[id]; });
    if (target) target.focus();
  }
  var syncTimer = null;
  function scheduleSync() {
    clearTimeout(syncTimer);
    syncTimer = setTimeout(syncFocus, 30);
  }
  ["htmx:afterSettle", "htmx:oobAfterSwap", "htmx:afterRequest"].forEach(function (name) {
    document.body.addEventListener(name, scheduleSync);
  });
  document.addEventListener("keydown", function (evt) {
    if (evt.key !== "Tab") return;
    var layers = document.querySelectorAll(".dialog-layer");
    if (!layers.length) return;
    var items = focusables(layers[layers.length - 1]);
    if (!items.length) return;
    var i = items.indexOf(document.activeElement);
    var to = null;
    if (i < 0) to = items[evt.shiftKey ? items.length - 1 : 0];
    else if (evt.shiftKey && i === 0) to = items[items.length - 1];
    else if (!evt.shiftKey && i === items.length - 1) to = items[0];
    if (to) { evt.preventDefault(); to.focus(); }
  });
})();
