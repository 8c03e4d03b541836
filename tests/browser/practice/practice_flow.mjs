// As a user: two clients ("Client 10" and "Client 2") with a session each in
// two currencies; the dashboard's revenue figure; the Revenue Analytics window
// (two bars, a tooltip on hover and on keyboard focus); the data explorer from
// both dashboard cards: numeric name order, a header press, a literal search,
// the Sessions tab, Download CSV (byte-order mark, 13 + 1 columns) and Copy
// as CSV (clipboard, "Copied!"); a name in the table opens the client's card.
//   node practice_flow.mjs <starledger executable>
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
if (!exe) throw new Error("usage: practice_flow.mjs <starledger>");

const base = tempDir("sl-practice-browser-");
const dataDir = path.join(base, "data");
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
// The computer's number format: German groups with ".".
process.env.LC_ALL = "";
process.env.LC_NUMERIC = "de_DE.UTF-8";
const run = await startProgram(exe, dataDir);
const browser = await launchBrowser();
let failed = null;
try {
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await browser.context.newPage();
  page.on("dialog", (d) => d.accept());
  await page.goto(run.url);
  const origin = new URL(run.url).origin;
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const expectText = (sel, text) =>
    page.waitForFunction(([s, t]) => {
      const el = document.querySelector(s);
      return el && el.textContent.includes(t);
    }, [sel, text], { timeout: 15000 });

  await page.waitForSelector("#client-list");
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  async function addClient(name) {
    await page.click("#new-client");
    const fields = [["#cf-name-create", name], ["#cf-date-create", "1988-03-21"],
                    ["#cf-time-create", "14:30"], ["#cf-place-create", "Paris, France"]];
    for (const [sel, value] of fields) await page.fill(sel, value);
    const listed = page.locator("#client-list").getByText(name, { exact: true });
    for (let attempt = 0; attempt < 3 && !(await listed.count()); attempt++) {
      await page.waitForTimeout(600);
      // A click beside the birthplace results closes them, as a user does.
      const title = page.locator("#dialog-client-new .dialog-title");
      if (await title.count()) await title.click({ timeout: 3000 }).catch(() => {});
      for (const [sel, value] of fields) {
        if ((await page.locator(sel).count()) && (await page.inputValue(sel)) !== value) await page.fill(sel, value);
      }
      if (await page.locator("#client-save-create").count())
        await page.click("#client-save-create", { force: true, timeout: 5000 }).catch(() => {});
      await listed.first().waitFor({ timeout: 8000 }).catch(() => {});
    }
  }
  async function logSession(client, topic, fee, currency) {
    await page.locator("#client-list").getByText(client, { exact: true }).first().click();
    await page.waitForSelector("#session-topic");
    await page.fill("#session-topic", topic);
    await page.fill("#session-notes", "Notes, with a \"quoted\" word.");
    await page.fill("#session-fee", String(fee));
    await page.selectOption("#session-currency", currency);
    await page.waitForTimeout(600);  // the form keeps its fields on the server
    await page.click("#session-save");
    await expectText("#session-timeline", topic);
    await page.locator(".return-dashboard").click({ force: true });
  }

  await addClient("Client 10");
  await addClient("Client 2");
  await logSession("Client 10", "=Career", 1250, "$");
  await logSession("Client 2", "Love", 90, "€");

  // The dashboard figure: currencies apart, digits grouped the German way
  // (both sessions have today's date, so either may count as the newer).
  await page.waitForFunction(() => {
    const t = document.querySelector(".figure-revenue .figure-value")?.textContent || "";
    return t === "$1.250 + €90" || t === "€90 + $1.250";
  }, null, { timeout: 15000 });

  // Revenue Analytics.
  await page.locator(".figure-revenue").click();
  await page.waitForSelector("#dialog-revenue svg[aria-label='Monthly revenue chart']");
  const month = new Date().getMonth();
  assert.equal(await page.locator(`#dialog-revenue .rev-m${month} rect`).count(), 2);
  assert.equal(await page.locator("#dialog-revenue .rev-tip").count(), 1);
  assert.equal(await page.locator(`#dialog-revenue .rev-t${month}`).isVisible(), false);
  const zone = await page.locator(`#dialog-revenue .rev-z${month}`).boundingBox();
  assert.ok(zone, "the month's hover zone has a box");
  await page.mouse.move(zone.x + zone.width / 2, zone.y + zone.height / 2);
  await page.waitForSelector(`#dialog-revenue .rev-t${month}`, { state: "visible" });
  const tip = await page.locator(`#dialog-revenue .rev-t${month}`).textContent();
  assert.ok(tip.includes("$1.250") && tip.includes("€90"), tip);
  await page.mouse.move(5, 5);
  await page.locator(`#dialog-revenue .rev-z${month}`).focus();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Shift+Tab");
  await page.waitForSelector(`#dialog-revenue .rev-t${month}`, { state: "visible" });
  await expectText("#dialog-revenue .rev-totals", "€90");
  await expectText("#dialog-revenue .practice-health", "Set a monthly revenue target");
  assert.equal(await page.locator("#dialog-revenue").getByText("Coach me").count(), 0);
  await page.locator("#dialog-revenue [data-dialog-close]").click();
  await page.waitForSelector("#dialog-revenue", { state: "detached" });

  // The explorer from "Registered Clients": names in numeric order.
  await page.getByRole("button", { name: /Registered Clients/ }).click();
  await page.waitForSelector("#dialog-explorer #explorer-table");
  const names = () => page.locator("#explorer-table tbody tr td:first-child").allTextContents();
  assert.deepEqual(await names(), ["Client 2", "Client 10"]);
  await page.locator("#explorer-table th button", { hasText: "Name Surname" }).click();
  await page.waitForFunction(() => document.querySelector("#explorer-table th[aria-sort='descending']"));
  assert.deepEqual(await names(), ["Client 10", "Client 2"]);
  // The arrow is on the pressed header with the answer itself, not only after
  // a later redraw (the pressed button keeps the focus through the swap).
  const arrowOf = (label) => page.locator("#explorer-table th", { hasText: label }).locator(".explorer-arrow").textContent();
  assert.equal((await arrowOf("Name Surname")).trim(), "▼");
  const sorted = page.waitForResponse((r) => r.url().endsWith("/act/explorer/sort"));
  await page.locator("#explorer-table th button", { hasText: "Sessions" }).click();
  await sorted;
  await page.waitForFunction(() => document.querySelector("#explorer-table th[aria-sort='ascending']"));
  assert.equal((await arrowOf("Sessions")).trim(), "▲");
  assert.equal((await arrowOf("Name Surname")).trim(), "");
  // Search text is literal: ".*" finds nothing, "client 2" one row.
  await page.fill("#explorer-search", ".*");
  await page.waitForFunction(() => document.querySelectorAll("#explorer-table tbody tr").length === 0);
  await page.fill("#explorer-search", "client 2");
  await page.waitForFunction(() => document.querySelectorAll("#explorer-table tbody tr").length === 1);
  await page.locator("#dialog-explorer [data-dialog-close]").click();
  await page.waitForSelector("#dialog-explorer", { state: "detached" });

  // From "Sessions Logged": the Sessions tab, newest first; download and copy.
  await page.getByRole("button", { name: /Sessions Logged/ }).click();
  await page.waitForSelector("#dialog-explorer .explorer-tab.is-on >> text=Sessions");
  await page.locator("#dialog-explorer .explorer-tab", { hasText: "Sessions" }).click();
  await page.waitForFunction(() => document.querySelectorAll("#explorer-table tbody tr").length === 2);
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.click("#explorer-download"),
  ]);
  assert.match(download.suggestedFilename(), /^starledger_sessions_\d{4}-\d{2}-\d{2}\.csv$/);
  const bytes = fs.readFileSync(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const csv = bytes.subarray(3).toString("utf8");
  const lines = csv.split("\n");
  assert.equal(lines[0], "Date,Client,Topic,Fee,Next Focus,Notes");
  assert.equal(lines.length, 3);
  assert.ok(csv.includes(",'=Career,$1250,"), csv);  // a formula-looking topic is defused
  assert.ok(csv.includes("\"Notes, with a \"\"quoted\"\" word.\""), csv);

  await page.click("#explorer-copy");
  await expectText("#explorer-copy", "Copied!");
  const clip = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(clip, csv);

  // A client's name opens the card and closes the explorer.
  await page.locator("#explorer-table .explorer-link", { hasText: "Client 2" }).click();
  await page.waitForSelector("#dialog-explorer", { state: "detached" });
  await expectText("#session-timeline", "Love");
  console.log("practice flow: ok");
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  await stopProgram(run);
  if (failed) {
    console.error(run.stderr());
    fs.rmSync(base, { recursive: true, force: true });
    throw failed;
  }
  fs.rmSync(base, { recursive: true, force: true });
}
