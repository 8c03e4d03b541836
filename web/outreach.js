// Desktop notifications of imminent transit alerts. The server lists the
// alerts due within a week and not yet contacted in #outreach-notify (tag =
// alert id + today's UTC date), leaving out the tags already taken during
// this run of the program; the script reports each tag it takes, so a reload
// does not notify again. No business rule lives here: which alerts qualify
// is decided on the server.
(function () {
  "use strict";
  var shown = {};

  function notifyAll(items, title) {
    items.forEach(function (it) {
      try {
        new Notification(title, { body: it.body, tag: it.tag, icon: "/logo.png" });
      } catch (e) { /* errors of the facility are ignored */ }
    });
  }

  function evaluate() {
    if (typeof Notification === "undefined") return;
    var box = document.getElementById("outreach-notify");
    if (!box) return;
    var title = box.getAttribute("data-title") || "";
    var fresh = [];
    box.querySelectorAll("[data-tag]").forEach(function (el) {
      var tag = el.getAttribute("data-tag");
      if (shown[tag]) return;
      shown[tag] = true;
      fresh.push({ tag: tag, body: el.getAttribute("data-body") || "" });
    });
    if (!fresh.length) return;
    var body = new URLSearchParams();
    fresh.forEach(function (it) { body.append("tag", it.tag); });
    fetch("/act/outreach/notified", { method: "POST", credentials: "same-origin", body: body })
      .catch(function () { /* the page's own memory still holds them */ });
    if (Notification.permission === "granted") {
      notifyAll(fresh, title);
    } else if (Notification.permission === "default") {
      try {
        Notification.requestPermission().then(function (p) {
          if (p === "granted") notifyAll(fresh, title);
        }, function () {});
      } catch (e) { /* older facility without a promise */ }
    }
  }

  document.addEventListener("DOMContentLoaded", evaluate);
  document.addEventListener("htmx:afterSettle", evaluate);
})();
