// The client screens in a small window (800 × 600), in headless Chromium
// against the real program and a local stand-in for the geocoding service:
//   the client list scrolls on its own and "New Client Card" stays on screen;
//   a click outside an open popup closes it and acts on what was clicked
//   (birthplace list + "Save Client", Charts menu + "Copy Birth Data");
//   a city typed and left with Tab at once is still searched;
//   "✓ Copied!" returns 2 s after the last copy, on that card only;
//   "Resolve Client Locations" reads "Resolving locations..." while it runs;
//   an orb typed beyond its range shows the stored (clamped) value.
//
//   node tests/browser/clients/popups_and_sidebar.mjs <path to starledger> [screenshot dir]
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("popups_and_sidebar.mjs");
const checks = makeChecks();
const check = checks.check;

// ---- the geocoding stand-in (answers after `delayMs`) ----------------------
const geoRequests = [];
let delayMs = 0;
const geo = http.createServer((req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  geoRequests.push(Object.fromEntries(url.searchParams));
  const name = url.searchParams.get("name") || "";
  // "Atlantis" is found only once answers are slow (the resolve step).
  const unknown = name.startsWith("Atlantis") && delayMs === 0;
  const results = unknown ? [] : [{ name: name.split(",")[0], country: "France", country_code: "FR", latitude: 48.85,
                     longitude: 2.35, timezone: "Europe/Paris", population: 2138551 }];
  setTimeout(() => {
    res.setHeader("content-type", "application/json");
    res.end(JSON.stringify(results.length ? { results } : {}));
  }, delayMs);
});
await new Promise((r) => geo.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geo.address().port}`;

const dataDir = tempDir("sl-popups-");
const run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
const page = browser.context.pages()[0] || (await browser.context.newPage());
await page.setViewportSize({ width: 800, height: 600 });
const dialogs = [];
page.on("dialog", async (d) => { dialogs.push(d.message()); await d.accept(); });
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
const shot = async (name) => { if (shotDir) await page.screenshot({ path: path.join(shotDir, `popups-${name}.png`) }); };
const inViewport = (sel) => page.evaluate((s) => {
  const r = document.querySelector(s)?.getBoundingClientRect();
  return !!r && r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight && r.left >= 0 && r.right <= window.innerWidth;
}, sel);

try {
  await page.goto(run.url);
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  await page.waitForLoadState("networkidle");

  // ---- small window: the list scrolls, the actions stay --------------------
  const seeded = await page.evaluate(async () => {
    let ok = 0;
    for (let i = 1; i <= 40; i++) {
      const body = new URLSearchParams({ form: "create", name: "Client " + String(i).padStart(2, "0"),
        birth_date: "1980-01-0" + (1 + (i % 9)), birth_time: "12:00", place: i === 40 ? "Atlantis" : "Lyon, France" });
      if ((await fetch("/act/client-form/save", { method: "POST", body })).ok) ok++;
    }
    return ok;
  });
  check(seeded === 40, `40 clients saved (${seeded})`);
  await page.reload();
  await page.waitForSelector("#client-list .client-item");
  await page.waitForLoadState("networkidle");
  const geometry = await page.evaluate(() => {
    const list = document.getElementById("client-list");
    // The sidebar may scroll as a whole below the list (to the calendar),
    // but the list and the action block are on screen as the page opens.
    const s = document.getElementById("sidebar");
    const box = list.getBoundingClientRect();
    return { listScrolls: list.scrollHeight > list.clientHeight + 10,
             listOnScreen: s.scrollTop === 0 && box.top >= 0 && box.bottom <= innerHeight };
  });
  check(geometry.listScrolls, "the client list scrolls on its own");
  check(geometry.listOnScreen, "the whole list is on screen without scrolling the sidebar");
  check(await inViewport("#new-client"), '"New Client Card" is on screen at 800 × 600');
  check(await inViewport("#client-search"), "the search field is on screen");
  await shot("1-small-window");
  await page.evaluate(() => { const l = document.getElementById("client-list"); l.scrollTop = l.scrollHeight; });
  await page.waitForTimeout(400);
  check(await inViewport("#new-client"), '"New Client Card" stays on screen with the list scrolled to its end');
  check(await inViewport("#client-search"), "the search field stays on screen with the list scrolled");
  await shot("2-list-scrolled");

  // ---- an outside click closes the birthplace list and saves ----------------
  await page.click("#new-client");
  await page.waitForSelector("#dialog-client-new");
  await page.fill("#cf-name-create", "Zoe Outside");
  await page.fill("#cf-date-create", "1990-04-02");
  await page.fill("#cf-time-create", "08:15");
  const place = page.locator("#cf-place-create");
  await place.click();
  await place.pressSequentially("Paris", { delay: 30 });
  await page.waitForSelector(".place-result");
  await page.click("#client-save-create");
  const saved = await page.waitForSelector("#dialog-client-new", { state: "detached", timeout: 5000 })
    .then(() => true, () => false);
  check(saved, "one click on Save Client while the list is open closes the list and saves");
  await page.waitForTimeout(300);
  check((await page.locator("#client-list .client-name", { hasText: "Zoe Outside" }).count()) === 1, "the client is listed");

  // ---- Tab right after typing still searches ---------------------------------
  await page.click("#new-client");
  await page.waitForSelector("#dialog-client-new");
  await page.waitForTimeout(300);
  const before = geoRequests.length;
  await place.click();
  await place.fill("");
  await place.pressSequentially("Nantes", { delay: 20 });
  await place.press("Tab");
  await page.waitForTimeout(1200);
  const asked = geoRequests.slice(before).map((r) => r.name);
  check(asked.includes("Nantes"), `typing then Tab within 300 ms searches for the typed text (${JSON.stringify(asked)})`);
  await place.focus();
  await page.waitForSelector(".place-result", { timeout: 3000 }).catch(() => {});
  check((await page.locator(".place-result").count()) > 0, "focusing the field again shows the results");
  await page.click("#dialog-client-new [data-dialog-close]");
  await page.waitForSelector("#dialog-client-new", { state: "detached" });

  // ---- Charts menu: an outside click closes it and acts -----------------------
  await page.locator("#client-list .client-row", { hasText: "Zoe Outside" }).click();
  await page.waitForSelector("#client-card");
  await page.click("#charts-menu-button");
  await page.waitForSelector('.menu-panel[role="menu"]');
  const copy = page.locator(".copy-birth");
  const idle = (await copy.innerText()).trim();
  await copy.click();
  await page.waitForFunction(() => {
    const menu = document.querySelector('.menu-panel[role="menu"]');
    return !menu || menu.hidden || menu.offsetParent === null;
  });
  check(true, "a click outside the Charts menu closes it");
  // The label changes once the clipboard has taken the text: wait for it (a
  // busy machine may need a moment), well inside the label's 2 s.
  await page.waitForFunction(() => document.querySelector(".copy-birth")?.innerText.includes("Copied!"), null,
                             { timeout: 1500 }).catch(() => {});
  check((await copy.innerText()).includes("Copied!"), "the same click copied the birth data");
  const clip = await page.evaluate(() => navigator.clipboard.readText());
  check(clip.startsWith("Zoe Outside - "), `clipboard holds the birth data (${clip})`);

  // ---- "✓ Copied!" returns 2 s after the last copy ---------------------------
  await page.waitForTimeout(1200);
  await copy.click();
  await page.waitForTimeout(1200);  // 2.4 s after the first copy, 1.2 s after the second
  check((await copy.innerText()).includes("Copied!"), "a second copy keeps the label for 2 s from itself");
  await page.waitForTimeout(1100);
  check((await copy.innerText()).trim() === idle, `the label returns to "${idle}" 2 s after the last copy`);
  await copy.click();
  await page.locator("#client-list .client-row", { hasText: "Client 01" }).click();
  await page.waitForFunction(() => document.querySelector(".card-name")?.textContent === "Client 01");
  check((await page.locator(".copy-birth").innerText()).trim() === idle, "another client's card shows its own label");
  await page.waitForTimeout(2300);
  check((await page.locator(".copy-birth").innerText()).trim() === idle, "and keeps it");

  // ---- Resolve Client Locations shows that it runs -----------------------------
  await page.click("#return-dashboard").catch(() => {});
  await page.locator(".btn-settings").first().click();
  await page.waitForSelector("#geocode-backfill");
  delayMs = 1500;  // the client born in "Atlantis" has no coordinates yet
  await page.click("#geocode-backfill");
  await page.waitForTimeout(400);
  check((await page.locator("#geocode-backfill").innerText()).includes("Resolving locations..."),
        "the button reads Resolving locations... while it runs");
  await shot("3-resolving");
  await page.waitForFunction(() => !document.querySelector("#geocode-backfill.htmx-request"), null, { timeout: 60000 });
  delayMs = 0;
  await page.waitForTimeout(300);
  check((await page.locator("#geocode-backfill").innerText()).includes("Resolve Client Locations"),
        "and its own text again when done");

  // ---- an orb beyond its range shows the stored value ---------------------------
  const orb = page.locator('input[name="orb-conjunction"]');
  if (await orb.count()) {
    await orb.fill("40");
    await orb.press("Enter");
    await page.waitForFunction(() => document.querySelector('input[name="orb-conjunction"]')?.value === "15", null,
                               { timeout: 3000 }).catch(() => {});
    check((await orb.inputValue()) === "15", `the orb field shows the clamped 15 (${await orb.inputValue()})`);
  } else {
    check(false, "orb field present in the settings");
  }
  await shot("4-settings");

  check(pageErrors.length === 0, "no script errors: " + pageErrors.join("; "));
} catch (e) {
  checks.failures++;
  console.log("FAIL " + e.stack);
  await shot("error").catch(() => {});
} finally {
  await browser.close();
  await stopProgram(run);
  geo.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
}
process.exit(checks.failures ? 1 : 0);
