// Accessibility walk: every screen and dialog of the program, checked with
// axe-core against the WCAG 2.x A and AA rules (see a11y.mjs). Prints the
// number of violations per screen and fails on any.
//   node a11y_walk.mjs <starledger executable>
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "./support.mjs";
import { checkA11y } from "./a11y.mjs";

const { binary } = scriptArgs("a11y_walk.mjs");
// A stand-in for the geocoding service: every name is found, in London.
const geocoder = http.createServer((req, res) => {
  const name = new URL(req.url, "http://x").searchParams.get("name") || "";
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify({ results: [{ name: name.split(",")[0] || "London", latitude: 51.50853, longitude: -0.12574,
                                       timezone: "Europe/London", country: "United Kingdom", country_code: "GB",
                                       admin1: "England" }] }));
});
await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geocoder.address().port}`;

const base = tempDir("sl-a11y-");
const checks = makeChecks();
const counts = [];
const run = await startProgram(binary, path.join(base, "data"));
await new Promise((r) => setTimeout(r, 1000));
const browser = await launchBrowser();
let failed = null;
try {
  const page = await browser.context.newPage();
  page.on("dialog", (d) => d.accept());
  page.on("pageerror", (e) => checks.check(false, "page error: " + e.message));
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  const post = (action, vals) => {
    const sel = `[hx-post="${action}"]` + (vals ? `[hx-vals*='${vals}']` : "");
    return page.locator(sel).first();
  };
  const settle = () => page.waitForTimeout(400);
  async function check(label, selector = null) {
    await settle();
    counts.push([label, await checkA11y(page, label, checks, selector)]);
  }
  // Opens with `open`, waits for `dialog`, checks, closes with its own button.
  async function dialog(label, open, dialogSel) {
    await open();
    await page.waitForSelector(dialogSel, { timeout: 15000 });
    await check(label);
    const close = page.locator(`${dialogSel} [data-dialog-close]`).first();
    if (await close.count()) await close.click();
    else await page.keyboard.press("Escape");
    await page.waitForSelector(dialogSel, { state: "detached", timeout: 15000 });
  }

  await check("empty dashboard");
  await page.click("#load-demo");
  await page.locator("#client-list .client-row").nth(2).waitFor({ timeout: 30000 });
  await check("dashboard");

  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  await check("settings panel");
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form", { state: "detached" });

  await page.click("#new-client");
  await page.waitForSelector("#dialog-client-new");
  await check("new-client dialog");
  await page.fill("#cf-place-create", "Paris");
  await page.waitForSelector(".place-result", { timeout: 15000 });
  await check("new-client dialog, birthplace list");
  await page.locator("#dialog-client-new [data-dialog-close]").first().click();
  await page.waitForSelector("#dialog-client-new", { state: "detached", timeout: 15000 });
  await dialog("privacy", () => post("/act/privacy/open").click(), "#dialog-privacy");
  await dialog("referrals", () => post("/act/referrals/open").click(), "#dialog-referrals");
  await dialog("sign forecast", () => post("/act/forecast/open").click(), "#dialog-sign-forecast");
  await dialog("calendar day window", () => post("/act/calendar/day").nth(0).click(), "#dialog-calendar-day");
  await dialog("revenue window", () => post("/act/revenue/open").click(), "#dialog-revenue");
  await dialog("explorer: clients", () => post("/act/explorer/open", "clients").click(), "#dialog-explorer");
  await post("/act/explorer/open", "sessions").click();
  await page.waitForSelector("#dialog-explorer .explorer-tab.is-on >> text=Sessions");
  await check("explorer: sessions");
  await page.locator("#dialog-explorer [data-dialog-close]").first().click();
  await page.waitForSelector("#dialog-explorer", { state: "detached" });
  await dialog("outreach composer", () => post("/act/outreach/compose").click(), "#dialog-outreach-composer");

  // A client's card and what opens from it.
  await page.locator("#client-list .client-row").first().click();
  await page.waitForSelector("#client-card");
  await check("client card");
  await dialog("edit dialog", () => post("/act/client-form/edit").click(), "#dialog-client-edit");
  await dialog("journey", () => post("/act/client/journey").click(), "#dialog-journey");
  await dialog("sell-package dialog", () => page.click("#sell-package-open"), "#dialog-sell-package");
  const chartsMenu = async (label) => {
    await page.click("#charts-menu-button");
    await page.locator(".menu-item", { hasText: label }).first().click();
  };
  await page.click("#charts-menu-button");
  await page.waitForSelector(".menu-item");
  await check("charts menu");
  await dialog("chart viewer: natal", () => page.locator(".menu-item", { hasText: "Draw Birth Chart" }).first().click(),
               "#dialog-chart-viewer");
  await dialog("chart viewer: solar return", () => chartsMenu("Solar Return"), "#dialog-chart-viewer");
  await dialog("TimeMap", () => chartsMenu("TimeMap"), "#dialog-timemap");
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  await stopProgram(run);
  geocoder.close();
  fs.rmSync(base, { recursive: true, force: true });
}
console.log("violations per screen:");
for (const [label, n] of counts) console.log(`  ${String(n).padStart(3)}  ${label}`);
if (failed) {
  console.error(run.stderr());
  console.error(failed);
  process.exit(1);
}
console.log(`${counts.length} screens checked, ${checks.failures} failing check(s)`);
process.exit(checks.failures ? 1 : 0);
