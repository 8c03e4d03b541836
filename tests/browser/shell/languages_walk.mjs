// Switching through the thirteen languages as a user: each choice redraws
// the whole screen in that language at once, no text key shows raw, no
// sidebar button or pill is cut off, and the choice survives a restart.
//   node languages_walk.mjs <starledger> [screenshot dir]
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "./support.mjs";

const { binary, shotDir } = scriptArgs("languages_walk.mjs");
const checks = makeChecks();
const check = checks.check;
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../..");
const keys = Object.keys(JSON.parse(fs.readFileSync(path.join(root, "data/i18n/en.json"), "utf8")));
const english = JSON.parse(fs.readFileSync(path.join(root, "data/i18n/en.json"), "utf8"));
const codes = ["en", "tr", "de", "es", "fr", "pt", "ru", "th", "zh", "hi", "ja", "it", "id"];

const base = tempDir("sl-lang-");
const dataDir = path.join(base, "data");
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
let run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
let failed = null;
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await new Promise((r) => setTimeout(r, 500));
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });
  // Demo data gives the screen real rows, pills and figures to show.
  page.on("dialog", (d) => d.accept());
  const demo = page.locator("#load-demo, [hx-post='/act/backup/demo']").first();
  if (await demo.count()) {
    await demo.click();
    await page.waitForFunction(() => document.querySelectorAll("#client-list .client-row, #client-list [data-client]").length > 0,
                               null, { timeout: 15000 }).catch(() => {});
  }
  for (const code of codes) {
    await page.click("#lang-menu summary");
    await page.locator(`#lang-menu [hx-vals*='"${code}"']`).first().click();
    await page.waitForFunction((c) => document.documentElement.lang === c ||
                                      document.querySelector("#lang-menu summary")?.textContent.trim().toLowerCase().includes(c),
                               code, { timeout: 10000 });
    await page.waitForTimeout(300);
    const shown = await page.evaluate(() => document.body.innerText);
    const raw = keys.filter((k) => k.length > 6 && /[A-Z]/.test(k) && new RegExp(`\\b${k}\\b`).test(shown));
    check(raw.length === 0, `${code}: no text key shown raw ${raw.length ? raw.join(",") : ""}`);
    if (code !== "en") {
      // The screen really changed language: the main heading is not the English one.
      const heading = await page.evaluate(() => document.querySelector(".dashboard-title, h1")?.textContent.trim());
      check(heading && heading !== english.title, `${code}: heading translated (${heading})`);
    }
    const cut = await page.evaluate(() => {
      const out = [];
      for (const el of document.querySelectorAll(".sidebar button, .sidebar .pill, .sidebar .btn, .status-switch *")) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        if (el.scrollWidth > el.clientWidth + 1) out.push((el.className || el.tagName) + ": " + el.textContent.trim().slice(0, 30));
      }
      return out;
    });
    check(cut.length === 0, `${code}: no sidebar control cut off ${cut.join(" | ")}`);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `lang-${code}.png`) });
  }
  // The last choice (Indonesian) is remembered across a restart.
  await page.close();
  await stopProgram(run);
  run = await startProgram(binary, dataDir);
  const again = await browser.context.newPage();
  await new Promise((r) => setTimeout(r, 500));
  await again.goto(run.url);
  await again.waitForSelector("#lang-menu summary");
  check((await again.locator("#lang-menu summary").textContent()).includes("ID"), "language remembered after a restart");
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  await stopProgram(run);
  fs.rmSync(base, { recursive: true, force: true });
}
if (failed) {
  console.error(run.stderr());
  throw failed;
}
console.log(`languages walk: ${checks.failures} failure(s)`);
process.exit(checks.failures ? 1 : 0);
