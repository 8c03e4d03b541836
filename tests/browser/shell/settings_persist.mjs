// Load the page, change the house system, restart the program with the same
// data folder and see the choice kept; an astrologer name typed without Save
// is not. Save shows its alert. Usage: node settings_persist.mjs STARLEDGER
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "./support.mjs";

const exe = process.argv[2];
assert.ok(exe && fs.existsSync(exe), "pass the starledger executable");

const root = tempDir("sl-browser-");
const dataDir = path.join(root, "data");
const browser = await launchBrowser();
let run;
try {
  // ---- first run -----------------------------------------------------------
  run = await startProgram(exe, dataDir);
  let page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(run.url);
  // The token has been traded for the cookie and dropped from the address.
  assert.equal(new URL(page.url()).search, "");
  await page.waitForSelector("#app .sidebar");
  // The database finishes opening: the loading line goes away by itself.
  await page.waitForSelector(".list-state.loading", { state: "detached", timeout: 60000 });

  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  let answered = page.waitForResponse((r) => r.url().endsWith("/act/settings/house-system") && r.status() === 200);
  await page.selectOption("select[name=house-system]", "koch");
  await answered;

  answered = page.waitForResponse((r) => r.url().endsWith("/act/settings/edit") && r.status() === 200);
  await page.fill("input[name=astrologer-name]", "Jane Unsaved");
  await page.locator("input[name=astrologer-name]").blur();
  await answered;
  assert.equal(await page.inputValue("select[name=house-system]"), "koch");

  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "preferences.json"), "utf8"));
  assert.equal(stored["starledger-house-system"], "koch");
  assert.equal(stored["starledger-astrologer-name"], undefined);
  assert.deepEqual(errors, []);

  assert.equal(await stopProgram(run), 0, "a clean stop on SIGTERM");
  run = null;
  assert.ok(!fs.existsSync(path.join(dataDir, "starledger-db-v1", "postmaster.pid")), "database server stopped");
  await page.close();

  // ---- second run, same data folder ---------------------------------------------
  run = await startProgram(exe, dataDir);
  page = await browser.context.newPage();
  await page.goto(run.url);
  await page.waitForSelector(".list-state.loading", { state: "detached", timeout: 60000 });
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  assert.equal(await page.inputValue("select[name=house-system]"), "koch", "house system kept");
  assert.equal(await page.inputValue("input[name=astrologer-name]"), "", "unsaved name not kept");

  // Save shows its alert and closes the panel.
  const alerted = new Promise((resolve) => page.once("dialog", async (d) => { resolve(d.message()); await d.accept(); }));
  await page.fill("input[name=astrologer-name]", "  Jane  ");
  await page.click("#settings-form button[type=submit]");
  assert.equal(await alerted, "API Key saved successfully!");
  await page.waitForSelector("#settings-form", { state: "detached" });
  const saved = JSON.parse(fs.readFileSync(path.join(dataDir, "preferences.json"), "utf8"));
  assert.equal(saved["starledger-astrologer-name"], "Jane");
  // No secret ever reaches the preferences file.
  assert.equal(saved["starledger-gemini-api-key"], undefined);

  assert.equal(await stopProgram(run), 0);
  run = null;
  console.log("browser_settings_persist: ok");
} finally {
  if (run) await stopProgram(run);
  await browser.close();
  fs.rmSync(root, { recursive: true, force: true });
}
