// The backup row as a user meets it, in headless Chromium against the real
// program (browser mode, its own PostgreSQL):
//   "Load Demo Data" on the empty list, "Export" (a one-time download named
//   starledger-backup-<UTC date>.json), "Import" of a cut-off file (an alert
//   that says what is wrong, no question, nothing changed), "Import" of the
//   exported file answered "no" (nothing changed) and then "yes" (the same
//   clients and ids again, the dashboard shown).
//
//   node tests/browser/backup/backup_flow.mjs <path to starledger> [screenshot dir]
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("backup_flow.mjs");
const checks = makeChecks();
const check = checks.check;

const dataDir = tempDir("sl-backup-");
const work = tempDir("sl-backup-files-");
const run = await startProgram(binary, dataDir);
const browser = await launchBrowser();

// Every alert and confirm is recorded; a confirm is answered from `answers`.
const dialogs = [];
const answers = [];
let page;
try {
  page = await browser.context.newPage();
  page.on("dialog", async (d) => {
    dialogs.push({ type: d.type(), text: d.message() });
    if (d.type() === "confirm" && answers.length && !answers.shift()) await d.dismiss();
    else await d.accept();
  });
  const nextDialog = async (count) => {
    for (let i = 0; i < 100 && dialogs.length < count; i++) await page.waitForTimeout(100);
    return dialogs[count - 1];
  };
  const rows = () => page.locator(".client-rows > li").count();

  await page.goto(run.url);
  await page.waitForSelector("#load-demo", { timeout: 30000 });
  check(await page.locator("#backup-export").isVisible(), "the Export button is in the sidebar");
  check((await page.locator("#backup-export").getAttribute("title")) === "Yedek Al (JSON Dışa Aktar)",
        "Export carries the fixed tooltip");
  check((await page.locator("#backup-file").getAttribute("accept")).includes(".json"),
        "the file chooser is limited to .json");

  // ---- Load Demo Data ------------------------------------------------------
  await page.click("#load-demo");
  const demo = await nextDialog(1);
  check(demo && demo.type === "alert" && /sample data loaded/i.test(demo.text), "demo data: the success alert");
  await page.waitForFunction(() => document.querySelectorAll(".client-rows > li").length === 3, null,
                             { timeout: 10000 });
  check((await rows()) === 3, "demo data: three clients in the list");
  check(await page.locator("#load-demo").count() === 0, "Load Demo Data is gone once there are clients");

  // ---- Export ----------------------------------------------------------------
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#backup-export")]);
  const today = new Date().toISOString().slice(0, 10);
  check(download.suggestedFilename() === `starledger-backup-${today}.json`,
        "export: file name starledger-backup-<UTC date>.json (" + download.suggestedFilename() + ")");
  const exported = path.join(work, download.suggestedFilename());
  await download.saveAs(exported);
  const text = fs.readFileSync(exported, "utf8");
  const backup = JSON.parse(text);
  check(JSON.stringify(Object.keys(backup).slice(0, 6)) ===
        JSON.stringify(["exportedAt", "version", "clients", "sessions", "alerts", "packages"]) &&
        Object.keys(backup).slice(6).every((k) => k === "aiRequests" || k === "preferences"),
        "export: the keys in order (" + Object.keys(backup) + ")");
  check(!text.includes("starledger-gemini-api-key"), "export: the settings travel, never the AI key");
  check(backup.version === "1.1" && backup.clients.length === 3 && backup.sessions.length === 4,
        "export: version 1.1, three clients, four sessions");
  check(text.startsWith('{\n  "exportedAt": "'), "export: two-space indent");
  const ids = backup.clients.map((c) => c.id).sort();

  // ---- Import of a cut-off file: explained, nothing asked, nothing changed -----
  const cut = path.join(work, "cut.json");
  fs.writeFileSync(cut, text.slice(0, Math.floor(text.length / 2)));
  const before = dialogs.length;
  await page.setInputFiles("#backup-file", cut);
  const refused = await nextDialog(before + 1);
  check(refused && refused.type === "alert" && /nothing was changed/.test(refused.text),
        "a cut-off file: an alert that nothing was changed (" + (refused && refused.text) + ")");
  await page.waitForTimeout(300);
  check(dialogs.length === before + 1 && !(await page.locator("#dialog-backup-import").count()),
        "a cut-off file: no import window");
  check((await rows()) === 3, "a cut-off file: the list is unchanged");

  // ---- Import of the exported file, answered "no" -----------------------------
  // Open a card first: a restore returns to the dashboard.
  await page.locator(".client-rows > li").first().click();
  const beforeNo = dialogs.length;
  await page.setInputFiles("#backup-file", exported);
  await page.waitForSelector("#dialog-backup-import .import-summary", { timeout: 10000 });
  const summary = await page.locator("#dialog-backup-import").textContent();
  check(/Clients\s*3\s*3/.test(summary) && /Sessions\s*4\s*4/.test(summary) && summary.includes("not encrypted"),
        "import: the window shows what the file holds and what is here now (" + summary + ")");
  await page.locator("#dialog-backup-import").getByText("Cancel").click();
  await page.waitForSelector("#dialog-backup-import", { state: "detached" });
  await page.waitForTimeout(300);
  check(dialogs.length === beforeNo, "import cancelled: nothing more happens");

  // ---- and "yes" ---------------------------------------------------------------
  // The chooser empties on each click (app.js); here no click opens it, so
  // it is emptied by hand (an empty choice sends nothing to ask about).
  await page.setInputFiles("#backup-file", []);
  await page.waitForTimeout(300);
  const beforeYes = dialogs.length;
  await page.setInputFiles("#backup-file", exported);
  await page.waitForSelector("#dialog-backup-import .import-replace", { timeout: 10000 });
  await page.locator("#dialog-backup-import .import-replace").click();
  const loaded = await nextDialog(beforeYes + 1);
  const safety = fs.readdirSync(path.join(dataDir, "backups"));
  check(safety.length >= 1, "import: a backup of the data as it was is made first (" + safety + ")");
  check(loaded && loaded.type === "alert" && loaded.text === "Backup loaded successfully!",
        "import: \"Backup loaded successfully!\"");
  await page.waitForTimeout(300);
  check((await rows()) === 3, "import: three clients again");
  if (shotDir) await page.screenshot({ path: path.join(shotDir, "backup-after-import.png") });

  // The same ids: a second export lists them.
  const [again] = await Promise.all([page.waitForEvent("download"), page.click("#backup-export")]);
  const againPath = path.join(work, "again.json");
  await again.saveAs(againPath);
  const second = JSON.parse(fs.readFileSync(againPath, "utf8"));
  check(JSON.stringify(second.clients.map((c) => c.id).sort()) === JSON.stringify(ids),
        "import: the clients keep their ids");
  check(JSON.stringify(second.sessions) === JSON.stringify(backup.sessions) &&
        JSON.stringify(second.clients) === JSON.stringify(backup.clients),
        "import: every client and session row as exported");
} catch (e) {
  checks.failures++;
  console.log("FAIL " + (e && e.stack ? e.stack : e));
} finally {
  await browser.close();
  await stopProgram(run);
  fs.rmSync(dataDir, { recursive: true, force: true });
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(checks.failures ? `${checks.failures} check(s) failed` : "all checks passed");
process.exit(checks.failures ? 1 : 0);
