// A user's walk through the chart viewer: two clients are entered (their
// birthplaces picked from a local stand-in for the geocoding service), the
// first one's natal chart is opened from the card's Charts menu, a planet is
// tapped (the others dim) and tapped again (nothing dims), Escape clears a
// focus, the viewer is enlarged, and a synastry with the second client shows
// its aspect panel.
//   node chart_viewer.mjs STARLEDGER [SCREENSHOT_DIR]
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
const shots = process.argv[3];
assert.ok(exe && fs.existsSync(exe), "pass the starledger executable");

// Open-Meteo's search answer shape (/v1/search?name=…).
const places = {
  paris: { name: "Paris", latitude: 48.85341, longitude: 2.3488, timezone: "Europe/Paris", country: "France",
           country_code: "FR", admin1: "Île-de-France" },
  istanbul: { name: "Istanbul", latitude: 41.01384, longitude: 28.94966, timezone: "Europe/Istanbul",
              country: "Türkiye", country_code: "TR", admin1: "Istanbul" },
};
const geocoder = http.createServer((req, res) => {
  const name = (new URL(req.url, "http://x").searchParams.get("name") || "").toLowerCase();
  const hit = Object.keys(places).find((k) => name && k.startsWith(name.split(",")[0].trim()));
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify(hit ? { results: [places[hit]] } : {}));
});
await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geocoder.address().port}`;

const root = tempDir("sl-viewer-");
const browser = await launchBrowser();
const errors = [];
let run;
try {
  run = await startProgram(exe, path.join(root, "data"));
  const page = await browser.context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("dialog", async (d) => { errors.push("unexpected alert: " + d.message()); await d.dismiss(); });
  await page.goto(run.url);
  await page.waitForSelector(".list-state.loading", { state: "detached", timeout: 60000 });

  // ---- the monthly sign forecast from the dashboard ---------------------
  await page.locator("button", { hasText: "Monthly Sign Horoscopes →" }).click();
  const forecast = page.locator("#dialog-sign-forecast");
  await forecast.waitFor();
  await forecast.locator("select[name=sign]").selectOption("4");
  await forecast.locator("select[name=month]").selectOption("6");
  await forecast.locator("input[name=year]").fill("2025");
  await forecast.locator("button[type=submit]").click();
  await forecast.locator(".wheel-view svg").waitFor();
  assert.equal(await forecast.locator(".cv-forecast-title").textContent(), "\u264C\uFE0E Leo · June 2025");
  if (shots) await forecast.locator("section.dialog").screenshot({ path: path.join(shots, "forecast.png") });
  await forecast.locator("[data-dialog-close]").click();
  await forecast.waitFor({ state: "detached" });

  async function addClient(name, date, time, place) {
    await page.click("#new-client");
    const form = page.locator("form.client-form");
    await form.waitFor();
    // The birthplace first: picking it redraws the form.
    await form.locator("input[name=place]").fill(place);
    await page.locator(".place-result").first().click();
    await page.waitForSelector(".place-resolved");
    await page.waitForTimeout(300);  // let the redrawn form settle
    // Each field is left with Tab, as a user does; the form reports it. A
    // value the form lost on the way is typed again (seen intermittently
    // with the client form under load; the viewer is what is tested here).
    const fields = [["name", name], ["birth_date", date], ["birth_time", time]];
    for (let round = 0; round < 3; round++) {
      for (const [field, value] of fields) {
        const input = form.locator(`input[name=${field}]`);
        if ((await input.inputValue()) === value) continue;
        const reported = page.waitForResponse((r) => r.url().endsWith("/act/client-form/fields"));
        await input.fill(value);
        await input.press("Tab");
        await reported;
      }
      let all = true;
      for (const [field, value] of fields) all = all && (await form.locator(`input[name=${field}]`).inputValue()) === value;
      if (all) break;
      if (round === 2) console.error(`client form kept losing typed values for ${name}`);
    }
    await form.locator("button[type=submit]").click();
    await form.waitFor({ state: "detached" });
    await page.locator(".client-row", { hasText: name }).waitFor();
  }
  await addClient("Jane Doe", "1988-03-21", "14:30", "Paris");
  await addClient("Omar Yilmaz", "1990-07-04", "06:05", "Istanbul");

  async function chartsMenu(label) {
    await page.click("#charts-menu-button");
    await page.locator(".menu-item", { hasText: label }).click();
  }

  // ---- the natal chart ---------------------------------------------------
  await page.locator(".client-row", { hasText: "Jane Doe" }).click();
  await chartsMenu("Draw Birth Chart");
  const viewer = page.locator("#dialog-chart-viewer");
  await viewer.waitFor();
  assert.equal(await viewer.locator(".dialog-title").textContent(), "Jane Doe · Natal");
  for (const panel of ["profection", "sect", "balance", "shape", "points", "declination", "fixed-stars", "aspect-grid"])
    assert.equal(await viewer.locator(`[data-panel=${panel}]`).count(), 1, panel);
  if (shots) {
    await viewer.locator("section.dialog").screenshot({ path: path.join(shots, "viewer-620.png") });
    await page.setViewportSize({ width: 1200, height: 4200 });
    await page.waitForTimeout(300);
    await viewer.locator("section.dialog").screenshot({ path: path.join(shots, "viewer-panels.png") });
    await page.setViewportSize({ width: 1200, height: 800 });
  }

  const sun = viewer.locator('.wheel-view [data-body="natal:Sun"]');
  const moon = viewer.locator('.wheel-view [data-body="natal:Moon"]');
  const caption = viewer.locator(".wheel-caption");
  await sun.locator("circle").click();
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="1"]');
  assert.ok(!(await sun.getAttribute("class")).includes("cw-dim"), "the tapped planet stays");
  assert.ok((await moon.getAttribute("class")).includes("cw-dim"), "the others dim");
  assert.equal(await viewer.locator(".cw-body.cw-dim").count(), 9);
  assert.match(await caption.textContent(), / · Esc \/ tap empty space to reset\.$/);
  // The dimming is drawn: the dimmed body is faint on screen (after the
  // 0.15 s fade).
  await page.waitForFunction((el) => getComputedStyle(el).opacity === "0.13", await moon.elementHandle(),
                             { timeout: 5000 });
  if (shots) await viewer.locator("section.dialog").screenshot({ path: path.join(shots, "viewer-focus.png") });

  await sun.locator("circle").click();  // the same tap again clears
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="0"]');
  assert.equal(await viewer.locator(".cw-dim").count(), 0);
  assert.equal(await caption.textContent(),
    "Tip: tap a planet or an aspect line to focus it. Tap empty space to reset.");

  // Enter on a keyboard-focused planet focuses it; Space on it again clears.
  await moon.focus();
  await page.keyboard.press("Enter");
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="1"]');
  assert.ok((await sun.getAttribute("class")).includes("cw-dim"));
  await moon.focus();
  await page.keyboard.press(" ");
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="0"]');

  // Escape clears a focus first and leaves the viewer open.
  await moon.locator("circle").click();
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="1"]');
  await page.keyboard.press("Escape");
  await page.waitForSelector('#dialog-chart-viewer .wheel-view[data-focused="0"]');
  assert.equal(await viewer.count(), 1);

  // A point of the Points panel is plotted on the wheel and taken off again.
  const fortune = viewer.locator("[data-panel=points] .cv-toggle", { hasText: "Part of Fortune" });
  await fortune.click();
  await viewer.locator('.wheel-view [data-body="extra:fortune"]').waitFor();
  assert.equal(await fortune.getAttribute("aria-pressed"), "true");
  await fortune.click();
  await viewer.locator('.wheel-view [data-body="extra:fortune"]').waitFor({ state: "detached" });

  // Enlarged: the dialog takes 96 % of the viewport.
  await viewer.locator("button[aria-label=Enlarge]").click();
  await page.waitForSelector("#dialog-chart-viewer .dialog-enlarged");
  await page.waitForTimeout(300);
  const box = await viewer.locator("section.dialog").boundingBox();
  assert.ok(box.width > 0.9 * 1200, `enlarged width ${box.width}`);
  if (shots) await page.screenshot({ path: path.join(shots, "viewer-enlarged.png") });
  await viewer.locator("[data-dialog-close]").click();
  await viewer.waitFor({ state: "detached" });

  // ---- synastry with the second client ----------------------------------
  await chartsMenu("Synastry");
  await page.locator(".partner-item", { hasText: "Omar Yilmaz" }).click();
  await viewer.waitFor();
  assert.equal(await viewer.locator(".dialog-title").textContent(), "Jane Doe ✦ Omar Yilmaz · Synastry");
  // Reopened after Close: not enlarged any more.
  assert.equal(await viewer.locator(".dialog-enlarged").count(), 0);
  const syn = viewer.locator("[data-panel=synastry]");
  await syn.waitFor();
  assert.equal(await syn.locator(".cv-panel-title").textContent(), "Synastry aspects: Jane Doe × Omar Yilmaz");
  assert.ok((await syn.locator(".cv-cell").count()) > 0, "aspects between the two are listed");
  assert.equal(await viewer.locator("[data-panel=aspect-grid]").count(), 0);
  if (shots) {
    await viewer.locator("section.dialog").screenshot({ path: path.join(shots, "viewer-synastry.png") });
    await page.setViewportSize({ width: 600, height: 900 });
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(shots, "viewer-narrow.png") });
  }

  assert.deepEqual(errors, []);
  assert.equal(await stopProgram(run), 0);
  run = null;
  console.log("chart viewer: ok");
} catch (e) {
  console.error("page errors:", errors);
  throw e;
} finally {
  if (run) await stopProgram(run);
  await browser.close();
  geocoder.close();
  fs.rmSync(root, { recursive: true, force: true });
}
