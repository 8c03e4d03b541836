// As a user: create a client, sell a 3-pack, log two sessions ("1 of 3
// left"), delete one ("2 of 3 left"); then book an appointment for today from
// the calendar and confirm it on the dashboard.
//   node journal_flow.mjs <starledger executable>
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
if (!exe) throw new Error("usage: journal_flow.mjs <starledger>");

const base = tempDir("sl-billing-browser-");
const dataDir = path.join(base, "data");
// No geocoding service: a refused connection leaves the birthplace as typed.
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
const run = await startProgram(exe, dataDir);
const browser = await launchBrowser();
let failed = null;
try {
  const page = await browser.context.newPage();
  page.on("dialog", (d) => d.accept());
  await page.goto(run.url);
  const expectText = (sel, text) =>
    page.waitForFunction(([s, t]) => {
      const el = document.querySelector(s);
      return el && el.textContent.includes(t);
    }, [sel, text], { timeout: 15000 });

  // The database opens in the background; nothing can be saved before it is ready.
  await page.waitForSelector("#client-list");
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  // A client.
  await page.click("#new-client");
  const clientFields = [["#cf-name-create", "Jane Doe"], ["#cf-date-create", "1988-03-21"],
                        ["#cf-time-create", "14:30"], ["#cf-place-create", "Paris, France"],
                        ["#cf-phone-create", "+44 20 7946 0000"]];
  for (const [sel, value] of clientFields) await page.fill(sel, value);
  // The birthplace search may have opened its (empty) result list: close it
  // the way a user does, by clicking beside it, then save. Under load the
  // search answer can arrive after the first click, so try again once.
  const listed = page.locator("#client-list").getByText("Jane Doe");
  for (let attempt = 0; attempt < 3 && !(await listed.count()); attempt++) {
    await page.waitForTimeout(600);
    if (await page.locator(".place-results").count())
      await page.locator("#dialog-client-new .dialog-title").click().catch(() => {});
    // A field's answer can still be on its way and re-draw the form: put back
    // whatever it lost before saving.
    for (const [sel, value] of clientFields) {
      if ((await page.locator(sel).count()) && (await page.inputValue(sel)) !== value) await page.fill(sel, value);
    }
    if (await page.locator("#client-save-create").count())
      await page.click("#client-save-create", { force: true, timeout: 5000 }).catch(() => {});
    await listed.first().waitFor({ timeout: 8000 }).catch(() => {});
  }
  await page.locator("#client-list").getByText("Jane Doe").first().click();
  await page.waitForSelector("#packages");

  // Sell a 3-pack with the preset.
  await page.click("#sell-package-open");
  await page.locator(".preset-btn").first().click();
  await page.waitForFunction(() => document.querySelector("#sell-name")?.value === "3-Session Pack");
  await page.click("#sell-save");
  await expectText("#packages", "3 of 3 left");

  // Two sessions draw it down.
  for (const topic of ["First consultation", "Second consultation"]) {
    await page.fill("#session-topic", topic);
    await page.fill("#session-notes", `Notes of the ${topic.toLowerCase()}.`);
    await page.click("#session-save");
    await expectText("#session-timeline", topic);
  }
  await expectText("#packages", "1 of 3 left");
  assert.equal(await page.locator(".package-used").first().textContent(), "2/3");
  assert.equal(await page.locator("#session-timeline .badge-package").count(), 2);
  // After saving the topic is empty again and the fee kept.
  assert.equal(await page.inputValue("#session-topic"), "");
  assert.equal(await page.inputValue("#session-fee"), "120");

  // Deleting one gives its place back.
  await page.locator(".session-delete").first().click();
  await expectText("#packages", "2 of 3 left");
  assert.equal(await page.locator("#session-timeline .timeline-item").count(), 1);

  // Book an appointment for today from the calendar.
  const today = await page.evaluate(() => {
    const d = new Date();
    const p = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  });
  await page.click(`.calendar-day[data-date="${today}"]`);
  await page.waitForSelector("#dialog-calendar-day");
  assert.equal(await page.locator("#booking-save").isDisabled(), true);
  await page.fill("#booking-search", "jane");
  await page.locator(".booking-suggestion").first().click();
  await expectText(".booking-client", "Jane Doe");
  await page.fill("#booking-time", "15:30");
  await page.click("#booking-save");
  await expectText("#dialog-calendar-day", "Scheduled Session");
  await page.locator("#dialog-calendar-day [data-dialog-close]").click();
  await page.waitForSelector("#dialog-calendar-day", { state: "detached" });

  // Confirm it on the dashboard.
  // The button pulses gently, so it is never "stable" for a pointer click.
  await page.locator(".return-dashboard").click({ force: true });
  await expectText("#upcoming-appointments", "Jane Doe");
  await expectText("#upcoming-appointments .appt-chip", "Today");
  await page.click("#upcoming-appointments .appt-confirm");
  await expectText("#upcoming-appointments", "✓ Confirmed");
  assert.equal(await page.locator("#upcoming-appointments .appt-confirm").count(), 0);
  console.log("billing journal flow: ok");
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
