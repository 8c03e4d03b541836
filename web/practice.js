// Copy as CSV in the data explorer. The button's action answers with the CSV
// text in a hidden field (#explorer-csv-text); the page puts it on the
// clipboard and shows the button's data-copied label for two seconds. The
// clipboard write starts inside the click (a ClipboardItem whose text is still
// on its way), so browsers that want a user gesture accept it; where that is
// not offered the text is written once it arrives, and as a last resort a
// hidden text field is copied with the platform's copy command.
(function () {
  "use strict";

  function textOfAnswer(html) {
    var doc = new DOMParser().parseFromString(html, "text/html");
    var field = doc.getElementById("explorer-csv-text");
    if (!field) throw new Error("the answer carries no CSV text");
    return field.value;
  }

  function copyWithCommand(text) {
    var area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.className = "copy-field";
    document.body.appendChild(area);
    area.select();
    var ok = false;
    try { ok = document.execCommand("copy"); } finally { area.remove(); }
    if (!ok) throw new Error("the copy command was refused");
  }

  function showCopied(btn) {
    var label = btn.getAttribute("data-copied");
    if (!label || btn.classList.contains("is-copied")) return;
    var before = btn.textContent;
    btn.textContent = label;
    btn.classList.add("is-copied");
    setTimeout(function () { btn.textContent = before; btn.classList.remove("is-copied"); }, 2000);
  }

  document.addEventListener("click", function (evt) {
    var btn = evt.target.closest && evt.target.closest("[data-copy-action]");
    if (!btn) return;
    var text = fetch(btn.getAttribute("data-copy-action"), {
      method: "POST",
      credentials: "same-origin",
      headers: { "HX-Request": "true" },
    }).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.text();
    }).then(textOfAnswer);

    var copied;
    if (navigator.clipboard && navigator.clipboard.write && window.ClipboardItem) {
      try {
        copied = navigator.clipboard.write([new ClipboardItem({
          "text/plain": text.then(function (t) { return new Blob([t], { type: "text/plain" }); }),
        })]);
      } catch (e) {
        copied = Promise.reject(e);
      }
    } else {
      copied = Promise.reject(new Error("no asynchronous clipboard"));
    }
    copied
      .catch(function () {
        return text.then(function (t) {
          if (!navigator.clipboard || !navigator.clipboard.writeText) throw new Error("no clipboard");
          return navigator.clipboard.writeText(t);
        });
      })
      .catch(function () { return text.then(copyWithCommand); })
      .then(function () { showCopied(btn); }, function (err) {
        // The diagnostic log is the program's: tell it why.
        var body = new URLSearchParams({ error: String(err && err.message || err) });
        fetch("/act/explorer/copy-failed", { method: "POST", credentials: "same-origin", body: body })
          .catch(function () { /* nothing more to do */ });
      });
  });
})();
