// As a user: book a session for today, mark it as held from the dashboard,
// write its notes in the editor that opens, print its receipt, and watch the
// revenue card: the figure moves exactly once, when the booking is held.
//   node held_booking_walk.mjs <starledger executable> [screenshot folder]
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
if (!exe) throw new Error("usage: held_booking_walk.mjs <starledger> [screenshots]");
const shots = process.argv[3];

const base = tempDir("sl-held-browser-");
const dataDir = path.join(base, "data");
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
const run = await startProgram(exe, dataDir);
const browser = await launchBrowser();
let failed = null;
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  page.on("dialog", (d) => d.accept());
  await page.goto(run.url);
  const shot = async (name) => { if (shots) await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true }); };
  const expectText = (sel, text) =>
    page.waitForFunction(([s, t]) => {
      const el = document.querySelector(s);
      return el && el.textContent.includes(t);
    }, [sel, text], { timeout: 15000 });
  const revenue = () => page.evaluate(() => document.querySelector(".figure-revenue .figure-value")?.textContent.trim());

  await page.waitForSelector("#client-list");
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  // A client (the birthplace search has no service here: the place stays as typed).
  await page.click("#new-client");
  const clientFields = [["#cf-name-create", "Jane Doe"], ["#cf-date-create", "1988-03-21"],
                        ["#cf-time-create", "14:30"], ["#cf-place-create", "Paris, France"]];
  for (const [sel, value] of clientFields) await page.fill(sel, value);
  const listed = page.locator("#client-list").getByText("Jane Doe");
  for (let attempt = 0; attempt < 3 && !(await listed.count()); attempt++) {
    await page.waitForTimeout(600);
    if (await page.locator(".place-results").count())
      await page.locator("#dialog-client-new .dialog-title").click().catch(() => {});
    for (const [sel, value] of clientFields) {
      if ((await page.locator(sel).count()) && (await page.inputValue(sel)) !== value) await page.fill(sel, value);
    }
    if (await page.locator("#client-save-create").count())
      await page.click("#client-save-create", { force: true, timeout: 5000 }).catch(() => {});
    await listed.first().waitFor({ timeout: 8000 }).catch(() => {});
  }
  await page.waitForSelector(".figure-revenue .figure-value");
  const before = await revenue();
  assert.equal(before, "$0");
  // Lining figures: Playfair's old-style zero would make "$0" read "$o".
  assert.equal(await page.locator(".figure-revenue .figure-value").evaluate((e) => getComputedStyle(e).fontVariantNumeric),
               "lining-nums");

  // Book a session for today (fee 150) from the calendar.
  const today = await page.evaluate(() => {
    const d = new Date();
    const p = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  });
  await page.click(`.calendar-day[data-date="${today}"]`);
  await page.waitForSelector("#dialog-calendar-day");
  await page.fill("#booking-search", "jane");
  await page.locator(".booking-suggestion").first().click();
  await expectText(".booking-client", "Jane Doe");
  await page.fill("#booking-time", "15:30");
  await page.fill("#booking-topic", "Solar return reading");
  await page.fill("#booking-fee", "150");
  await page.click("#booking-save");
  await expectText("#dialog-calendar-day", "Solar return reading");
  await page.locator("#dialog-calendar-day [data-dialog-close]").click();
  await page.waitForSelector("#dialog-calendar-day", { state: "detached" });
  await expectText("#upcoming-appointments", "Jane Doe");
  assert.equal(await revenue(), "$0", "a booking earns nothing");
  assert.equal((await page.locator(".figure-revenue .figure-apart").textContent()).trim(), "Booked: $150");
  await shot("1-booked");

  // Mark it as held on the dashboard: the card opens with the editor.
  await page.locator("#upcoming-appointments .held-btn").first().click();
  await page.waitForSelector("#session-timeline .session-edit");
  await shot("2-held-editor");
  assert.equal(await page.locator("#session-timeline .timeline-item").count(), 1);
  const notes = page.locator("#session-timeline .session-edit textarea[name=notes]");
  await notes.fill("Talked through the solar return; career house emphasised.");
  await page.locator("#session-timeline .session-edit button[type=submit]").click();
  await page.waitForSelector("#session-timeline .session-edit", { state: "detached" });
  await expectText("#session-timeline", "career house emphasised");
  assert.equal(await page.locator("#session-timeline .timeline-item").count(), 1, "still one session");
  await expectText("#session-timeline .badge-fee", "$150");
  await shot("3-notes");

  // Its receipt: the fee once.
  const [receipt] = await Promise.all([page.waitForEvent("download", { timeout: 30000 }),
                                       page.locator("#session-timeline .receipt-btn").first().click()]);
  assert.match(receipt.suggestedFilename(), /^Receipt_R_\d{8}_[0-9a-f]{4}_Jane_Doe\.pdf$/);

  // The dashboard: the figure moved once, by the fee; nothing is booked any more.
  await page.locator(".return-dashboard").click({ force: true });
  await page.waitForSelector(".figure-revenue .figure-value");
  assert.equal(await revenue(), "$150");
  assert.equal(await page.locator("#upcoming-appointments").count(), 0);
  assert.equal(await page.locator(".figure-revenue .figure-apart").count(), 0, "nothing booked any more");
  await shot("4-dashboard");

  // Logging the same day again asks whether it is the booking only while
  // one is open: none is left, so the session is logged straight away.
  await page.locator("#client-list").getByText("Jane Doe").first().click();
  await page.waitForSelector("#session-form");
  await page.fill("#session-topic", "Follow-up call");
  await page.click("#session-save");
  await expectText("#session-timeline", "Follow-up call");
  assert.equal(await page.locator("#dialog-booking-match").count(), 0);
  await page.waitForFunction(() => document.querySelectorAll("#session-timeline .timeline-item").length === 2);

  // Another booking today; logging a session now asks whether it is that
  // booking, and "yes" turns the booking into the logged session.
  await page.click(`.calendar-day[data-date="${today}"]`);
  await page.waitForSelector("#dialog-calendar-day");
  await page.fill("#booking-search", "jane");
  await page.locator(".booking-suggestion").first().click();
  await expectText(".booking-client", "Jane Doe");
  await page.fill("#booking-topic", "Evening reading");
  await page.click("#booking-save");
  await expectText("#dialog-calendar-day", "Evening reading");
  await page.locator("#dialog-calendar-day [data-dialog-close]").click();
  await page.waitForSelector("#dialog-calendar-day", { state: "detached" });
  await page.waitForFunction(() => document.querySelectorAll("#session-timeline .timeline-item").length === 3);
  await page.fill("#session-topic", "Evening reading, as held");
  await page.fill("#session-notes", "Held as booked.");
  await page.fill("#session-fee", "90");
  await page.click("#session-save");
  await page.waitForSelector("#dialog-booking-match");
  await shot("5-booking-match");
  await page.locator("#dialog-booking-match .btn-primary").click();
  await page.waitForSelector("#dialog-booking-match", { state: "detached" });
  await expectText("#session-timeline", "Held as booked.");
  assert.equal(await page.locator("#session-timeline .timeline-item").count(), 3, "the booking became the session");
  assert.equal(await page.locator("#session-timeline .is-booking").count(), 0);
  await page.locator(".return-dashboard").click({ force: true });
  await page.waitForSelector(".figure-revenue .figure-value");
  assert.equal(await revenue(), "$360");  // 150 + 120 + 90, each once
  console.log("held booking walk: ok");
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
