// The one screen in a small window, in headless Chromium against the real
// program: at 800 × 600 and at 200 % zoom (the same window seen through a
// 400 × 300 CSS-pixel viewport) the client list shows at least five whole
// rows, the action block and the calendar can be scrolled to, and the client
// card's columns never overlap (they stack when the window is narrow); no
// pulse runs for ever, and forced colours keep the chosen filter and the
// calendar dots visible.
//
//   node tests/browser/shell/window_fit.mjs <path to starledger> [screenshot dir]
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "./support.mjs";

const { binary, shotDir } = scriptArgs("window_fit.mjs");
const checks = makeChecks();
const check = checks.check;

const run = await startProgram(binary, tempDir("sl-fit-"));
const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
page.on("dialog", (d) => d.accept());

// Whole rows inside both the list's own scrolling box and the window, after
// the list has been brought into view the way a user scrolls the page to it.
const visibleRows = () => page.evaluate(() => {
  const list = document.getElementById("client-list");
  list.scrollTop = 0;
  if (list.getBoundingClientRect().bottom > innerHeight) list.scrollIntoView({ block: "start" });
  const box = list.getBoundingClientRect();
  const top = Math.max(box.top, 0);
  const bottom = Math.min(box.bottom, innerHeight);
  return [...list.querySelectorAll(".client-row")].filter((r) => {
    const b = r.getBoundingClientRect();
    return b.height > 0 && b.top >= top - 0.5 && b.bottom <= bottom + 0.5;
  }).length;
});

// True when `selector` can be scrolled fully into the window.
const reachable = (selector) => page.evaluate((sel) => {
  const el = document.querySelector(sel);
  if (!el) return false;
  el.scrollIntoView({ block: "nearest" });
  const b = el.getBoundingClientRect();
  const hit = document.elementFromPoint(b.left + Math.min(b.width / 2, 20), b.top + Math.min(b.height / 2, 10));
  return b.top >= -0.5 && b.bottom <= innerHeight + 0.5 && b.height > 0 && !!hit && el.contains(hit);
}, selector);

// Boxes of the card's direct parts that overlap each other (and any part
// narrower than 200 CSS px, which the collapsed column used to be).
const cardOverlaps = () => page.evaluate(() => {
  const parts = [...document.querySelectorAll(".client-card > *, .card-body > *, .card-left > *, .card-right > *")];
  const boxes = parts.map((el) => ({ el, b: el.getBoundingClientRect() })).filter((p) => p.b.height > 0);
  const problems = [];
  for (const p of boxes) if (p.b.width < 200) problems.push(`${p.el.className} is ${Math.round(p.b.width)} px wide`);
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i], c = boxes[j];
      if (a.el.contains(c.el) || c.el.contains(a.el)) continue;
      const x = Math.min(a.b.right, c.b.right) - Math.max(a.b.left, c.b.left);
      const y = Math.min(a.b.bottom, c.b.bottom) - Math.max(a.b.top, c.b.top);
      if (x > 1 && y > 1) problems.push(`${a.el.className} overlaps ${c.el.className}`);
    }
  }
  return problems;
});

try {
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(run.url);
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  await page.waitForLoadState("networkidle");
  // Twelve clients, half of them with tags (a row with tags is the tallest).
  const seeded = await page.evaluate(async () => {
    let ok = 0;
    for (let i = 1; i <= 12; i++) {
      const body = new URLSearchParams({
        form: "create", name: "Client " + String(i).padStart(2, "0"), birth_date: "1980-01-" + String(i).padStart(2, "0"),
        birth_time: "12:00", place: "Lyon, France", tags: i % 2 ? "VIP, Career" : "",
      });
      if ((await fetch("/act/client-form/save", { method: "POST", body })).ok) ok++;
    }
    return ok;
  });
  check(seeded === 12, `12 clients saved (${seeded})`);
  await page.reload();
  await page.waitForSelector("#client-list .client-item");

  // 800 × 600 at 100 %, 150 % and 200 % zoom, and a large window.
  for (const [w, h, zoom] of [[800, 600, 1], [800, 600, 1.5], [800, 600, 2], [1280, 800, 1]]) {
    const label = `${w} × ${h} at ${zoom * 100} %`;
    await page.setViewportSize({ width: Math.round(w / zoom), height: Math.round(h / zoom) });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForTimeout(200);
    const rows = await visibleRows();
    check(rows >= 5, `${label}: ${rows} whole client rows in view (at least 5)`);
    check(await reachable("#new-client"), `${label}: "New Client Card" can be scrolled to`);
    check(await reachable("#session-calendar .calendar-title") &&
          await reachable("#session-calendar .calendar-day:last-of-type"), `${label}: the calendar can be scrolled to`);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `fit-list-${w}x${h}-${zoom * 100}.png`) });

    await page.locator("#client-list .client-row").first().click();
    await page.waitForSelector(".client-card .card-body");
    await page.waitForTimeout(200);
    const overlaps = await cardOverlaps();
    check(overlaps.length === 0, `${label}: the card's parts do not overlap or collapse (${overlaps.join("; ") || "none"})`);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `fit-card-${w}x${h}-${zoom * 100}.png`), fullPage: true });
    await page.locator(".return-dashboard").click({ force: true });  // it may still be pulsing
    await page.waitForSelector(".client-card", { state: "detached" });
  }
  // The wide window keeps two card columns side by side.
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.locator("#client-list .client-row").first().click();
  await page.waitForSelector(".client-card .card-body");
  const side = await page.evaluate(() => {
    const l = document.querySelector(".card-left").getBoundingClientRect();
    const r = document.querySelector(".card-right").getBoundingClientRect();
    return r.left >= l.right && Math.abs(r.top - l.top) < 2;
  });
  check(side, "1600 × 900: the session form stands beside the history");

  // A session today puts a dot on the calendar.
  await page.fill("#session-topic", "Dot");
  await page.locator("#session-save").click();
  await page.waitForSelector(".calendar-dot", { timeout: 15000 });

  // Nothing pulses for ever: the Return button, the settings gear, the
  // calendar dots and the "Local" dot run their animation a few times.
  const pulses = await page.evaluate(() => {
    const out = [];
    for (const sel of [".return-dashboard", ".btn-settings .gear", ".calendar-dot", ".live-dot"]) {
      const el = document.querySelector(sel);
      if (!el) { out.push(`${sel}: missing`); continue; }
      const cs = getComputedStyle(el);
      if (cs.animationName !== "none" && cs.animationIterationCount === "infinite") out.push(`${sel} pulses for ever`);
    }
    return out;
  });
  check(pulses.length === 0, `no endless pulse (${pulses.join("; ") || "none"})`);

  // Forced colours (high contrast): the chosen status filter is still told
  // apart from the others, and the calendar dots keep a colour of their own.
  await page.emulateMedia({ forcedColors: "active" });
  const forced = await page.evaluate(() => {
    const on = getComputedStyle(document.querySelector(".status-btn.is-on"));
    const box = getComputedStyle(document.querySelector(".status-switch"));
    const clear = (c) => /rgba\(.*, 0\)$/.test(c);
    const dotEl = document.querySelector(".calendar-dot");
    const dot = getComputedStyle(dotEl);
    const day = getComputedStyle(dotEl.closest(".calendar-day"));
    return {
      filterMarked: (!clear(on.backgroundColor) && on.backgroundColor !== box.backgroundColor) ||
                    (on.outlineStyle !== "none" && on.outlineWidth !== "0px"),
      dotShown: !clear(dot.backgroundColor) && dot.backgroundColor !== day.backgroundColor,
      colours: `dot ${dot.backgroundColor}, day ${day.backgroundColor}`,
    };
  });
  check(forced.filterMarked, "forced colours: the chosen status filter stands out");
  check(forced.dotShown, `forced colours: the calendar dots stay visible (${forced.colours})`);
  await page.emulateMedia({ forcedColors: "none" });
  check(pageErrors.length === 0, `no page errors (${pageErrors.join("; ")})`);
} finally {
  await browser.close();
  await stopProgram(run);
}
if (checks.failures) {
  console.log(`${checks.failures} check(s) failed`);
  process.exit(1);
}
