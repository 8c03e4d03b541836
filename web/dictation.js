// Dictation into the session form: the page's own speech recogniser, where
// the platform has one (Chromium has it, WebKitGTK has none). Only final
// results reach the field; the field then reports its new value to the
// server like typing does. No business rule lives here.
(function () {
  "use strict";

  var Recognition = window.SpeechRecognition || window.webkitSpeechRecognition;
  var recognizer = null;
  var recognizerLang = "";
  var target = null; // "notes" | "focus" | null

  var fieldIds = { notes: "session-notes", focus: "session-focus" };

  function buttons() {
    return document.querySelectorAll("[data-dictation]");
  }

  // Button looks follow the target; re-applied after every swap.
  function paint() {
    buttons().forEach(function (b) {
      var on = target !== null && b.getAttribute("data-dictation") === target;
      b.classList.toggle("listening", on);
      var label = b.querySelector(".dictation-label");
      var text = on ? b.getAttribute("data-listening") : b.getAttribute("data-idle");
      if (label) label.textContent = text;
      b.title = text;
    });
  }

  function clearTarget() {
    target = null;
    paint();
  }

  function ensureRecognizer(lang) {
    if (!Recognition) return null;
    if (recognizer && recognizerLang === lang) return recognizer;
    if (recognizer) { try { recognizer.abort(); } catch (e) { /* already stopped */ } }
    recognizer = new Recognition();
    recognizer.continuous = true;
    recognizer.interimResults = true;
    recognizer.lang = lang;
    recognizerLang = lang;
    recognizer.onresult = function (evt) {
      var text = "";
      for (var i = evt.resultIndex; i < evt.results.length; i++) {
        if (evt.results[i].isFinal) text += evt.results[i][0].transcript;
      }
      if (!text || !target) return;
      var field = document.getElementById(fieldIds[target]);
      if (!field) return;
      field.value = field.value ? field.value + " " + text : text;
      field.dispatchEvent(new Event("change", { bubbles: true }));
    };
    recognizer.onerror = function (evt) {
      if (window.console) console.error("Speech recognition error", evt.error);
      // The diagnostic log is the program's: hand the error code over.
      fetch("/act/journal/dictation-error", {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ error: String(evt.error || "") }),
      }).catch(function () { /* the log line is lost, dictation still ends */ });
      clearTarget();
    };
    recognizer.onend = function () { clearTarget(); };
    return recognizer;
  }

  document.addEventListener("click", function (evt) {
    var btn = evt.target.closest && evt.target.closest("[data-dictation]");
    if (!btn) return;
    evt.preventDefault();
    var want = btn.getAttribute("data-dictation");
    var rec = ensureRecognizer(btn.getAttribute("data-lang") || "en-US");
    if (!rec) {
      window.alert(btn.getAttribute("data-unsupported"));
      return;
    }
    if (target === want) {
      rec.stop();
      clearTarget();
      return;
    }
    if (target !== null) {
      // Stop the other field's recognition; its end event must not clear the
      // new target, so detach and start over.
      rec.onend = null;
      try { rec.abort(); } catch (e) { /* not running */ }
      recognizer = null;
      rec = ensureRecognizer(btn.getAttribute("data-lang") || "en-US");
    }
    target = want;
    paint();
    try { rec.start(); } catch (e) { clearTarget(); }
  });

  document.addEventListener("htmx:afterSettle", paint);
})();
