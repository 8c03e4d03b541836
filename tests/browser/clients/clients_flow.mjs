// A user's way through the client screens, in headless Chromium against the
// real program (browser mode, its own PostgreSQL) and a local stand-in for
// the geocoding service:
//   create a client with a birthplace picked from the search, see it in the
//   list, open the card, edit only the phone, filter by tag, change the
//   status, delete it with confirmation.
//
//   node tests/browser/clients/clients_flow.mjs <path to starledger> [screenshot dir]
import { chromium } from "playwright-core";
import { spawn } from "node:child_process";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeChecks, scriptArgs, useOnlineGeocoder } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("clients_flow.mjs");
const checks = makeChecks();
const check = checks.check;

// ---- the geocoding stand-in ---------------------------------------------
const geoRequests = [];
const places = [
  { name: "Paris", admin1: "Île-de-France", country: "France", country_code: "FR", latitude: 48.85341,
    longitude: 2.3488, timezone: "Europe/Paris", population: 2138551 },
  { name: "Paris", admin1: "Texas", country: "United States", country_code: "US", latitude: 33.66094,
    longitude: -95.55551, timezone: "America/Chicago", population: 24782 },
  { name: "Paris Without Coordinates", country: "Nowhere", country_code: "NW" },
];
const geo = http.createServer((req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  geoRequests.push(Object.fromEntries(url.searchParams));
  const name = (url.searchParams.get("name") || "").toLowerCase();
  const results = places.filter((p) => p.name.toLowerCase().startsWith(name.slice(0, 3)));
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify(results.length ? { results } : {}));
});
await new Promise((r) => geo.listen(0, "127.0.0.1", r));
const geoUrl = `http://127.0.0.1:${geo.address().port}`;

// ---- the program ------------------------------------------------------------
const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "sl-clients-"));
useOnlineGeocoder(dataDir);
const app = spawn(binary, ["--serve", "--data-dir", dataDir], {
  env: { ...process.env, STARLEDGER_GEOCODING_URL: geoUrl },
  stdio: ["ignore", "pipe", "pipe"],
});
let appLog = "";
app.stderr.on("data", (d) => (appLog += d));
const appUrl = await new Promise((resolve, reject) => {
  let out = "";
  const timer = setTimeout(() => reject(new Error("no URL from starledger: " + out + appLog)), 30000);
  app.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/https?:\/\/\S+/);
    if (m) {
      clearTimeout(timer);
      resolve(m[0]);
    }
  });
  app.on("exit", (code) => reject(new Error("starledger exited " + code + ": " + appLog)));
});

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sl-clients-chromium-"));
const ctx = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run"],
  viewport: { width: 1280, height: 860 },
});
const page = ctx.pages()[0] || (await ctx.newPage());
const dialogs = [];
page.on("dialog", async (d) => {
  dialogs.push({ type: d.type(), message: d.message() });
  await d.accept();
});
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
const actLog = [];
page.on("requestfinished", async (r) => { if (r.url().includes("/act/") || r.url().includes("/view/")) actLog.push(r.url().replace(/.*\/act\//, "") + " " + ((await r.response())?.status() ?? "?") + " " + (r.postData() || "").slice(0, 120)); });
page.on("requestfailed", (r) => { if (r.url().includes("/act/")) actLog.push(r.url().replace(/.*\/act\//, "") + " FAILED " + r.failure()?.errorText); });
const shot = async (name) => {
  if (shotDir) await page.screenshot({ path: path.join(shotDir, `clients-${name}.png`) });
};

const NAME = `<img src=x onerror=alert(1)> "O'Brien" & Co`;

try {
  await page.goto(appUrl);
  await page.waitForSelector("#new-client");
  await page.waitForSelector(".list-empty", { timeout: 20000 });
  // The page polls while the database opens; let a last poll settle so its
  // answer cannot redraw the dialog under the typing below.
  await page.waitForLoadState("networkidle");
  await page.waitForTimeout(500);
  check(await page.locator(".list-empty").innerText().then((t) => t.includes("No clients found.")), "empty list says so");
  check(await page.locator("#load-demo").isVisible(), "empty database offers Load Demo Data");
  await shot("1-empty");

  // ---- new client ----------------------------------------------------------
  await page.click("#new-client");
  await page.waitForSelector("#dialog-client-new");
  check((await page.locator("#dialog-client-new .dialog-title").innerText()) === "New Astrological Client Card", "dialog heading");
  await page.fill("#cf-name-create", NAME);
  await page.fill("#cf-date-create", "1988-03-21");
  await page.fill("#cf-time-create", "14:30");

  const place = page.locator("#cf-place-create");
  await place.click();
  await place.pressSequentially("P", { delay: 40 });
  await page.waitForTimeout(600);
  check(geoRequests.length === 0, "one letter sends no request");
  const before = geoRequests.length;
  await place.pressSequentially("aris", { delay: 30 });
  await page.waitForSelector(".place-result");
  await page.waitForTimeout(500);
  const sent = geoRequests.slice(before);
  check(sent.length === 1 && sent[0].name === "Paris", `quick typing sends one request (${JSON.stringify(sent)})`);
  check(sent[0].count === "8" && sent[0].language === "en" && sent[0].format === "json", "search keys count, language, format");
  const labels = await page.locator(".place-label").allInnerTexts();
  check(labels.length === 2 && !labels.some((l) => l.includes("Without")), "results without latitude are not offered");
  check((await page.locator(".place-flag").first().innerText()).includes("🇫🇷"), "flag from the country code");
  await shot("2-search");
  await page.locator(".place-result", { hasText: "Île-de-France" }).click();
  await page.waitForSelector(".place-resolved");
  check((await place.inputValue()) === "Paris, Île-de-France, France", "pick sets the label");
  check((await page.locator(".place-resolved").innerText()).includes("48.85, 2.35 · Europe/Paris"), "resolved line");

  await page.fill("#cf-email-create", "obrien@example.com");
  await page.fill("#cf-phone-create", "+1 (555) 010-2030");
  const tag = page.locator("#tag-input-create");
  await tag.click();
  await tag.pressSequentially("VIP", { delay: 20 });
  await tag.press("Enter");
  await page.waitForSelector(".tag-field .tag-chip");
  await tag.pressSequentially("vip", { delay: 20 });
  await tag.press(",");
  await page.waitForTimeout(400);
  await tag.pressSequentially("Family", { delay: 20 });
  await tag.press("Enter");
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 2);
  await tag.pressSequentially("Temp", { delay: 20 });
  await tag.press("Enter");
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 3);
  await tag.press("Backspace");
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 2);
  const chips = await page.locator(".tag-field .tag-chip").allInnerTexts();
  check(chips.map((c) => c.trim()).join("|") === "VIP|Family", `tags VIP, Family (got ${chips})`);
  check(await page.locator('[aria-label="Remove VIP"]').count() === 1, 'chip button "Remove VIP"');
  // A control that a response has just drawn works at once: a click before
  // the page settles must not reach a button that does nothing.
  const wiredAtOnce = await page.evaluate(async () => {
    await htmx.ajax("POST", "/act/client-form/tag-add", { source: "#tag-input-create", values: { "tag-text": "Now" } });
    let sent = false;
    const seen = (e) => { if (e.detail.requestConfig.path.endsWith("/tag-remove")) sent = true; };
    document.addEventListener("htmx:beforeRequest", seen);
    const buttons = document.querySelectorAll("[data-tag-remove]");
    buttons[buttons.length - 1].click();
    document.removeEventListener("htmx:beforeRequest", seen);
    return sent;
  });
  check(wiredAtOnce, "a chip's remove button works the moment it is drawn");
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 2);
  await shot("3-form");

  // Fields typed into while an answer that redraws the form is on its way
  // keep their text when it comes (the answer knows only the older text).
  let release = () => {};
  const held = new Promise((r) => (release = r));
  await page.route("**/act/client-form/tag-add", async (route) => { await held; await route.continue(); }, { times: 1 });
  await tag.pressSequentially("Extra", { delay: 20 });
  await tag.press("Enter");  // its answer waits for `held`
  await page.fill("#cf-email-create", "o.brien@example.com");
  await page.fill("#cf-phone-create", "+1 (555) 010-9999");
  await page.press("#cf-phone-create", "Tab");
  release();
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 3);
  await page.waitForTimeout(300);
  check((await page.inputValue("#cf-phone-create")) === "+1 (555) 010-9999" &&
        (await page.inputValue("#cf-email-create")) === "o.brien@example.com",
        `typed text outlives an older answer (${await page.inputValue("#cf-email-create")}, ${await page.inputValue("#cf-phone-create")})`);
  await page.click('[aria-label="Remove Extra"]');
  await page.waitForFunction(() => document.querySelectorAll(".tag-field .tag-chip").length === 2);

  await page.click("#client-save-create");
  await page.waitForSelector("#dialog-client-new", { state: "detached" });
  await page.waitForSelector(".client-row");
  check((await page.locator(".client-name").first().innerText()) === NAME, "the name shows literally in the list");
  check(dialogs.length === 0, "no alert fired (nothing was executed from the name)");
  await shot("4-list");

  // ---- the card --------------------------------------------------------------
  await page.click(".client-row");
  await page.waitForSelector("#client-card");
  check((await page.locator(".card-name").innerText()) === NAME, "the card heading shows the name literally");
  check((await page.locator(".card-status").innerText()) === "Active Client", "active pill");
  check((await page.locator(".card-birth-row").innerText()).includes("March 21, 1988"), "long birth date");
  const copyText = await page.locator(".copy-birth").getAttribute("data-copy-text");
  check(copyText === `${NAME} - March 21, 1988, 14:30:00, Paris, Île-de-France, France`, "birth-data line");
  await page.click("#charts-menu-button");
  await page.waitForSelector('.menu-panel[role="menu"]');
  check((await page.locator('.menu-panel [role="menuitem"]').count()) === 13, "thirteen chart entries");
  await shot("5-card-menu");
  await page.locator('.menu-panel [role="menuitem"]', { hasText: "Synastry" }).click();
  await page.waitForSelector("#dialog-partner-picker");
  check((await page.locator(".partner-none").innerText()) === "Add a second client to compare charts.", "partner picker with one client");
  await page.click("#dialog-partner-picker [data-dialog-close]");
  await page.waitForSelector("#dialog-partner-picker", { state: "detached" });

  // ---- edit only the phone ------------------------------------------------------
  await page.click('button[title="Edit Client Card"]');
  await page.waitForSelector("#dialog-client-edit");
  check((await page.locator("#cf-time-edit").inputValue()) === "14:30", "edit form: time as HH:MM");
  check((await page.locator("#dialog-client-edit .place-resolved").count()) === 1, "edit form: stored place shown resolved");
  const requestsBeforeEdit = geoRequests.length;
  await page.fill("#cf-phone-edit", "+44 20 7946 0000");
  await page.click("#client-save-edit");
  await page.waitForSelector("#dialog-client-edit", { state: "detached" });
  check((await page.locator(".card-contact-row").innerText()).includes("+44 20 7946 0000"), "new phone on the card");
  check(geoRequests.length === requestsBeforeEdit, "editing the phone asks the geocoder nothing");

  // ---- tag filter from a chip --------------------------------------------------
  await page.locator(".card-tag", { hasText: "Family" }).click();
  await page.waitForSelector(".tag-filter.is-on");
  check((await page.locator("#tag-filter").inputValue()) === "Family", "card chip sets the tag filter");
  check((await page.locator(".client-row").count()) === 1, "the client is listed under its tag");

  // ---- status ------------------------------------------------------------------
  await page.click("#change-status");
  await page.waitForFunction(() => document.querySelector(".card-status")?.textContent === "Passive Client");
  check((await page.locator(".status-pill").first().innerText()) === "Passive", "list pill follows");
  check((await page.locator(".envelope").count()) === 1, "passive client with e-mail shows the envelope");
  await shot("6-card-passive");

  // ---- delete ------------------------------------------------------------------
  await page.click("#delete-client");
  await page.waitForSelector("#client-card", { state: "detached" });
  const confirm = dialogs.find((d) => d.type === "confirm");
  check(confirm && confirm.message === `${NAME} Are you sure you want to delete this client and ALL their session history? This action cannot be undone!`,
        "delete asks with the name and the warning");
  await page.selectOption("#tag-filter", "").catch(() => {});
  await page.waitForSelector(".list-empty");
  check(await page.locator(".dashboard").isVisible(), "the dashboard returns");
  await shot("7-after-delete");
  check(pageErrors.length === 0, "no script errors: " + pageErrors.join("; "));
} catch (e) {
  checks.failures++;
  console.log("FAIL " + e.stack);
  console.log(actLog.join("\n"));
  await shot("error").catch(() => {});
} finally {
  await ctx.close();
  app.kill("SIGTERM");
  await new Promise((r) => app.on("exit", r));
  geo.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(dataDir, { recursive: true, force: true });
}
process.exit(checks.failures ? 1 : 0);
