// A package's "Next ideal window" after a restart: the windows come from the
// transit-alert list, whose first refresh finishes after the first reload;
// the card must show the line without any other action.
//
//   node tests/browser/billing/next_window_restart.mjs <path to starledger> [screenshot dir]
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("next_window_restart.mjs");
const checks = makeChecks();
const check = checks.check;
const dataDir = tempDir("sl-window-");
let run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
page.on("dialog", (d) => d.accept());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));

try {
  await page.goto(run.url);
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  await page.waitForLoadState("networkidle");
  // A client born on the day 20 days from now: the solar return and the
  // slow planets give the alert scan something ahead.
  await page.evaluate(async () => {
    const d = new Date(Date.now() + 20 * 86400000);
    const p = (n) => String(n).padStart(2, "0");
    const body = new URLSearchParams({ form: "create", name: "Wendy Window",
      birth_date: `1984-${p(d.getMonth() + 1)}-${p(d.getDate())}`, birth_time: "09:30", place: "Lyon, France" });
    await fetch("/act/client-form/save", { method: "POST", body });
  });
  await page.reload();
  await page.locator("#client-list .client-row", { hasText: "Wendy Window" }).click();
  await page.waitForSelector("#packages");
  await page.click("#sell-package-open");
  await page.locator(".preset-btn").first().click();
  await page.waitForFunction(() => document.querySelector("#sell-name")?.value === "3-Session Pack");
  await page.click("#sell-save");
  await page.waitForFunction(() => document.querySelector("#packages")?.textContent.includes("3 of 3 left"));
  const before = await page.locator(".package-window").count()
    ? true
    : await page.waitForSelector(".package-window", { timeout: 20000 }).then(() => true, () => false);
  check(before, "the line shows before the restart (the scan finds a transit ahead)");

  // Restart on the same data and open the card at once: no other action.
  await stopProgram(run);
  run = await startProgram(binary, dataDir);
  await page.goto(run.url);
  await page.locator("#client-list .client-row", { hasText: "Wendy Window" }).click({ timeout: 30000 });
  await page.waitForSelector("#packages");
  const shown = await page.waitForSelector(".package-window", { timeout: 20000 }).then(() => true, () => false);
  check(shown, "after the restart the Next ideal window line appears by itself");
  if (shown) check((await page.locator(".package-window").innerText()).includes("Next ideal window"), "with its text");
  await page.waitForTimeout(2500);
  check((await page.locator("#packages-alerts-poll").count()) === 0, "and the card stops asking for itself");
  if (shotDir) await page.screenshot({ path: path.join(shotDir, "next-window-after-restart.png") });
  check(pageErrors.length === 0, "no script errors: " + pageErrors.join("; "));
} catch (e) {
  checks.failures++;
  console.log("FAIL " + e.stack);
  console.log(run.stderr());
} finally {
  await browser.close();
  await stopProgram(run);
  fs.rmSync(dataDir, { recursive: true, force: true });
}
process.exit(checks.failures ? 1 : 0);
