// As a user: a 1 MB session transcript saves; 4 MB + 1 byte of notes is
// refused with a message that names the field, and the form keeps the text;
// a fee past what the journal can hold (typed into a tampered field) is
// refused by the server with the field named, the form unchanged.
//   node long_notes.mjs <starledger executable>
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
if (!exe) throw new Error("usage: long_notes.mjs <starledger>");

const base = tempDir("sl-notes-browser-");
// No geocoding service: a refused connection leaves the birthplace as typed.
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
const run = await startProgram(exe, path.join(base, "data"));
const browser = await launchBrowser();
let failed = null;
try {
  const page = await browser.context.newPage();
  const alerts = [];
  page.on("dialog", async (d) => { alerts.push(d.message()); await d.accept(); });
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });
  // The refusal may be said more than once (the field's own sync is refused
  // too); what counts is that the message is shown.
  const alertMatching = async (re) => {
    for (let i = 0; i < 300 && !alerts.some((a) => re.test(a)); i++) await page.waitForTimeout(100);
    assert.ok(alerts.some((a) => re.test(a)), `no alert matching ${re}: ${alerts.join(" | ")}`);
  };

  // A client, its card open.
  await page.click("#new-client");
  for (const [sel, value] of [["#cf-name-create", "Long Notes"], ["#cf-date-create", "1975-07-14"],
                              ["#cf-time-create", "06:45"], ["#cf-place-create", "Lisbon"]]) {
    await page.fill(sel, value);
  }
  // A plain click on Save: it closes the birthplace list if the search
  // opened one, and saves.
  await page.click("#client-save-create");
  await page.waitForSelector("#dialog-client-new", { state: "detached" });
  await page.locator("#client-list").getByText("Long Notes").first().click();
  await page.waitForSelector("#session-notes");

  // 1 MB of notes saves: the session is listed and the form empties.
  const megabyte = "Transcript line. ".repeat(Math.ceil((1 << 20) / 17)).slice(0, 1 << 20);
  await page.fill("#session-topic", "Long session");
  await page.fill("#session-notes", megabyte);
  await page.click("#session-save");
  await page.waitForFunction(() => document.querySelector("#session-timeline")?.textContent.includes("Long session"),
                             null, { timeout: 30000 });
  await page.waitForFunction(() => document.querySelector("#session-notes")?.value === "", null, { timeout: 30000 });
  assert.ok((await page.locator("#session-timeline").textContent()).includes("Transcript line."));
  assert.equal(alerts.length, 0, alerts.join(" | "));

  // Past the field limit: a message naming the field; the text stays.
  const tooLong = "a".repeat((4 << 20) + 1);
  await page.fill("#session-topic", "Too long");
  await page.fill("#session-notes", tooLong);
  await page.click("#session-save");
  await alertMatching(/^“Session Notes” is too long to save: at most 4 MB\./);
  assert.equal((await page.inputValue("#session-notes")).length, tooLong.length, "the form keeps the text");
  assert.equal(await page.inputValue("#session-topic"), "Too long");
  assert.ok(!(await page.locator("#session-timeline").textContent()).includes("Too long"));

  // A fee the journal cannot hold, typed past the page's own control.
  await page.fill("#session-notes", "short");
  await page.evaluate(() => {
    const fee = document.querySelector("#session-fee");
    fee.type = "text";
    fee.value = "99999999999";
  });
  await page.click("#session-save");
  await alertMatching(/^“Session Fee” must be a whole number from 0 to 2147483647\./);
  assert.equal(await page.inputValue("#session-fee"), "99999999999");
  assert.equal(await page.inputValue("#session-topic"), "Too long");
  assert.ok(!(await page.locator("#session-timeline").textContent()).includes("Too long"));
  console.log("long notes and refused values: ok");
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
