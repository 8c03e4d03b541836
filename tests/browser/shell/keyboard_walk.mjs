// Keyboard-only walk: Tab, Shift+Tab, Enter, Space, arrows and Escape, no
// mouse. Creates a client with a picked birthplace, opens the card, logs a
// session, opens the natal chart, focuses a planet and closes everything.
// After every key the focus must be on a visible element; a dialog takes the
// focus when it opens and keeps it while open; after it closes the focus is
// back on the control that opened it. Prints the number of keys pressed.
//   node keyboard_walk.mjs <starledger executable>
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "./support.mjs";

const { binary } = scriptArgs("keyboard_walk.mjs");
const geocoder = http.createServer((req, res) => {
  const name = (new URL(req.url, "http://x").searchParams.get("name") || "").toLowerCase();
  const paris = { name: "Paris", admin1: "Île-de-France", country: "France", country_code: "FR",
                  latitude: 48.85341, longitude: 2.3488, timezone: "Europe/Paris" };
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify(name.startsWith("par") ? { results: [paris] } : {}));
});
await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geocoder.address().port}`;

const base = tempDir("sl-keys-");
const checks = makeChecks();
const run = await startProgram(binary, path.join(base, "data"));
await new Promise((r) => setTimeout(r, 1000));
const browser = await launchBrowser();
let steps = 0;
let failed = null;
try {
  const page = await browser.context.newPage();
  page.on("dialog", (d) => d.accept());
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  // What has the focus: its description, whether it is shown, and the id of
  // the open dialog it is in (or of the topmost open dialog).
  const focusState = () => page.evaluate(() => {
    const a = document.activeElement;
    const layers = document.querySelectorAll(".dialog-layer");
    const top = layers.length ? layers[layers.length - 1] : null;
    const r = a && a !== document.body ? a.getBoundingClientRect() : null;
    const style = a && a !== document.body ? getComputedStyle(a) : null;
    return {
      what: a ? `${a.tagName.toLowerCase()}#${a.id}.${(a.getAttribute("class") || "").replace(/ /g, ".")}` +
                `[${(a.getAttribute("aria-label") || a.textContent || "").trim().slice(0, 30)}]` : "none",
      onBody: !a || a === document.body,
      visible: !!r && r.width > 0 && r.height > 0 && style.visibility !== "hidden",
      topDialog: top ? top.id : null,
      inTop: top ? top.contains(a) : null,
    };
  });
  const settle = () => page.waitForTimeout(150);
  // Presses one key and checks where the focus went.
  async function press(key) {
    await page.keyboard.press(key);
    steps++;
    await settle();
    const f = await focusState();
    if (!f.visible || (f.topDialog && !f.inTop)) {
      checks.check(false, `after ${key} (step ${steps}) the focus is on a visible element` +
                          (f.topDialog ? ` inside #${f.topDialog}` : "") + `: ${f.what}`);
    }
    return f;
  }
  async function type(text) {
    await page.keyboard.type(text, { delay: 20 });
    steps += text.length;
  }
  const focused = (selector) => page.evaluate((s) => !!document.activeElement?.matches(s), selector);
  // Tab (or Shift+Tab) until `selector` has the focus.
  async function tabTo(selector, { back = false, max = 80 } = {}) {
    for (let i = 0; i < max; i++) {
      if (await focused(selector)) return;
      await press(back ? "Shift+Tab" : "Tab");
    }
    throw new Error(`${selector} not reached with ${back ? "Shift+Tab" : "Tab"}`);
  }
  async function waitFocusIn(selector, what) {
    const ok = await page.waitForFunction((s) => !!document.activeElement?.closest(s), selector, { timeout: 10000 })
      .then(() => true, () => false);
    checks.check(ok, what);
  }

  // ---- a new client ---------------------------------------------------------
  await tabTo("#new-client");
  await press("Enter");
  await page.waitForSelector("#dialog-client-new");
  await waitFocusIn("#dialog-client-new", "the new-client dialog takes the focus");
  // Tab stays inside the dialog, both ways.
  for (let i = 0; i < 25; i++) await press("Tab");
  for (let i = 0; i < 25; i++) await press("Shift+Tab");
  const inside = await focusState();
  checks.check(inside.inTop === true, "Tab and Shift+Tab keep the focus inside the dialog");

  await tabTo("#cf-name-create");
  await type("Ada Keys");
  await tabTo("#cf-date-create");
  await type("03211988");
  await tabTo("#cf-time-create");
  await type("0230P");
  await tabTo("#cf-place-create");
  await type("Paris");
  await page.waitForSelector(".place-result", { timeout: 15000 });
  await press("ArrowDown");
  checks.check(await focused(".place-result"), "Down from the birthplace field reaches the found place");
  await press("Enter");
  await page.waitForSelector(".place-resolved", { timeout: 15000 });
  await waitFocusIn("#dialog-client-new", "after the pick the focus is still in the dialog");
  const values = await page.evaluate(() => [
    document.querySelector("#cf-name-create")?.value, document.querySelector("#cf-date-create")?.value]);
  checks.check(values[0] === "Ada Keys" && values[1] === "1988-03-21", `typed values kept: ${values}`);
  await tabTo("#client-save-create");
  await press("Enter");
  await page.waitForSelector("#dialog-client-new", { state: "detached", timeout: 15000 });
  await page.waitForFunction(() => document.activeElement?.id === "new-client", null, { timeout: 5000 }).catch(() => {});
  checks.check(await focused("#new-client"), "closing the dialog gives the focus back to New Client");

  // ---- the card and a session ----------------------------------------------
  await tabTo("#client-list .client-row", { back: true });
  await press("Enter");
  await page.waitForSelector("#session-form", { timeout: 15000 });
  await tabTo("#session-topic");
  await type("Career");
  await tabTo("#session-notes");
  await type("Keyboard only.");
  await tabTo("#session-save");
  await press("Enter");
  await page.waitForFunction(() => document.querySelector("#session-timeline")?.textContent.includes("Career"),
                             null, { timeout: 15000 });
  checks.check(true, "a session logged by keyboard");

  // ---- the natal chart and a planet ----------------------------------------
  await tabTo("#charts-menu-button", { back: true });
  await press("Enter");
  await page.waitForSelector(".menu-item", { timeout: 10000 });
  await tabTo(".menu-item");
  for (let i = 0; i < 10 && !(await page.evaluate(() => document.activeElement?.textContent.includes("Draw Birth Chart"))); i++)
    await press("Tab");
  await press("Enter");
  await page.waitForSelector("#dialog-chart-viewer", { timeout: 15000 });
  await waitFocusIn("#dialog-chart-viewer", "the chart viewer takes the focus");
  await tabTo("#dialog-chart-viewer g.cw-body");
  const planet = await page.evaluate(() => document.activeElement.getAttribute("data-body"));
  await press("Space");
  await page.waitForSelector('.wheel-view[data-focused="1"]', { timeout: 10000 });
  checks.check(true, `planet ${planet} focused with Space`);
  await waitFocusIn("#dialog-chart-viewer", "focusing a planet keeps the focus in the viewer");
  await press("Escape");
  await page.waitForSelector('.wheel-view[data-focused="1"]', { state: "detached", timeout: 10000 });
  await press("Escape");
  await page.waitForSelector("#dialog-chart-viewer", { state: "detached", timeout: 15000 });
  await page.waitForFunction(() => document.activeElement?.id === "charts-menu-button", null, { timeout: 5000 })
    .catch(() => {});
  checks.check(await focused("#charts-menu-button"), "closing the viewer gives the focus back to the Charts button");

  // ---- back to the dashboard -------------------------------------------------
  await tabTo(".return-dashboard");
  await press("Enter");
  await page.waitForSelector("#client-card", { state: "detached", timeout: 10000 });
  const last = await focusState();
  checks.check(!last.onBody && last.visible, `after the card closes the focus is on ${last.what}`);
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  await stopProgram(run);
  geocoder.close();
  fs.rmSync(base, { recursive: true, force: true });
}
if (failed) {
  console.error(run.stderr());
  console.error(failed);
  process.exit(1);
}
console.log(`keyboard walk: ${steps} key presses, ${checks.failures} failing check(s)`);
process.exit(checks.failures ? 1 : 0);
