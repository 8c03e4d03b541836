// The outreach panel in headless Chromium against the real program: three
// active clients whose Solar Return lies a few weeks ahead appear in the
// panel once the alert refresh has run; marking one contacted, snoozing one
// and dismissing one each change the panel, and the changes survive a
// restart; "Reach Out" opens the composer prefilled, and its "System Mail
// Client" hands over a mailto: link with the subject and the body.
//
//   node tests/browser/outreach/outreach_flow.mjs <path to starledger> [screenshot dir]
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("outreach_flow.mjs");
const checks = makeChecks();
const check = checks.check;

// Birthdays 20, 40 and 60 days from today (UTC), born 1990: each client's
// Solar Return is then that many days ahead, inside the scan window.
function birthDateIn(days) {
  const d = new Date(Date.now() + days * 86400000);
  const mm = String(d.getUTCMonth() + 1).padStart(2, "0");
  const dd = String(d.getUTCDate()).padStart(2, "0");
  return `1990-${mm}-${dd === "29" && mm === "02" ? "28" : dd}`;
}
const ALPHA = 'Ann "Alpha" & Co';
const clients = [
  { name: ALPHA, birth_date: birthDateIn(20), email: "ann@example.org", phone: "+1 (555) 010-2030" },
  { name: "Bert Beta", birth_date: birthDateIn(40), email: "bert@example.org", phone: "" },
  { name: "Cleo Gamma", birth_date: birthDateIn(60), email: "", phone: "" },
];

const dataDir = tempDir("sl-outreach-");
let run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
// What the panel's poller was answered, told on failure.
const polls = [];
page.on("response", (r) => {
  if (r.url().endsWith("/act/outreach/poll"))
    r.text().then((t) => polls.push(`${r.status()}:${t.length}:${t.includes("op-group")}`)).catch(() => {});
});

const group = (name) => page.locator(".op-group").filter({ has: page.locator(".op-client", { hasText: name }) });
const solarRow = (name) => group(name).locator(".op-row").filter({ has: page.locator(".op-title", { hasText: "Solar Return" }) });
const shot = async (name) => {
  if (shotDir) await page.screenshot({ path: path.join(shotDir, `outreach-${name}.png`), fullPage: true });
};

async function waitFor(fn, what, timeout = 30000) {
  const t0 = Date.now();
  while (Date.now() - t0 < timeout) {
    if (await fn()) return true;
    await page.waitForTimeout(250);
  }
  console.log("timed out waiting for " + what);
  return false;
}

try {
  await page.goto(run.url);
  // The empty client list shows once the database is open (saves before that
  // would find no database).
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  await page.waitForSelector("#outreach-panel", { timeout: 30000 });
  check((await page.locator(".op-empty").count()) === 1, "an empty practice shows the panel's empty text");

  const saved = await page.evaluate(async (list) => {
    let ok = 0;
    for (const c of list) {
      const body = new URLSearchParams({ form: "create", birth_time: "12:00", place: "Lyon, France", ...c });
      const r = await fetch("/act/client-form/save", { method: "POST", body });
      if (r.ok) ok++;
    }
    return ok;
  }, clients.map(({ name, birth_date, email, phone }) => ({ name, birth_date, email, phone })));
  check(saved === 3, `three clients saved (${saved})`);
  await page.reload();
  await page.waitForSelector("#client-list .client-item");
  check((await page.locator("#client-list .client-item").count()) === 3, "the three clients are listed");

  // The refresh runs behind the saves; the panel asks for the new list.
  const listed = await waitFor(async () => (await solarRow(ALPHA).count()) === 1 && (await solarRow("Cleo Gamma").count()) === 1,
                               "the Solar Returns in the panel", 60000);
  check(listed, "each client's coming Solar Return appears in the panel");
  if (!listed) console.log("poller: " + (await page.locator("#outreach-poll").getAttribute("hx-vals")) + " groups: " +
                          (await page.locator(".op-group").count()));
  check((await solarRow("Bert Beta").count()) === 1, "Bert's Solar Return is listed");
  const alphaText = await solarRow(ALPHA).innerText();
  check(/Birthday:/.test(alphaText) && /days from now|Month Left/.test(alphaText), `the row shows the birthday and the countdown (${alphaText.split("\n")[1]})`);
  check((await solarRow(ALPHA).locator(".op-whatsapp").count()) === 1, "a client with a phone gets a WhatsApp button");
  check((await solarRow("Cleo Gamma").locator(".op-reach").count()) === 0, "no Reach Out without an e-mail address");
  await shot("listed");

  // Contacted.
  await solarRow(ALPHA).locator(".op-contacted").click();
  check(await waitFor(async () => (await solarRow(ALPHA).locator(".badge-contacted").count()) === 1, "the contacted badge"),
        "marking contacted shows the badge");
  check((await solarRow(ALPHA).locator(".op-contacted").count()) === 0, "the contact button goes");
  check(await waitFor(async () => /1\/1|0\/1/.test(await page.locator(".op-booked").innerText().catch(() => "")), "the counter"),
        "the booked counter counts the contact");

  // Snoozed and dismissed.
  await solarRow("Bert Beta").locator(".op-snooze").click();
  check(await waitFor(async () => (await solarRow("Bert Beta").count()) === 0, "the snoozed row to go"), "snoozing hides the alert");
  await solarRow("Cleo Gamma").locator(".op-dismiss").click();
  check(await waitFor(async () => (await solarRow("Cleo Gamma").count()) === 0, "the dismissed row to go"), "dismissing hides the alert");
  await shot("changed");

  // A restart keeps all three.
  await stopProgram(run);
  run = await startProgram(binary, dataDir);
  await page.goto(run.url);
  await page.waitForSelector("#outreach-panel", { timeout: 30000 });
  check(await waitFor(async () => (await solarRow(ALPHA).count()) === 1, "the panel after the restart", 60000),
        "after a restart the contacted alert is listed");
  check((await solarRow(ALPHA).locator(".badge-contacted").count()) === 1, "… still contacted");
  check((await solarRow("Bert Beta").count()) === 0, "… the snoozed alert stays hidden");
  check((await solarRow("Cleo Gamma").count()) === 0, "… the dismissed alert stays hidden");

  // The composer, prefilled from the opportunity.
  await solarRow(ALPHA).locator(".op-reach").click();
  await page.waitForSelector("#composer-subject", { timeout: 15000 });
  const subject = await page.locator("#composer-subject").inputValue();
  const body = await page.locator("#composer-body").inputValue();
  check(subject === `Your Personal New Year & 12-Month Cosmic Roadmap, ${ALPHA} \u2600\uFE0F`, `the Solar Return template is preselected (${subject})`);
  check(body.startsWith(`Dear ${ALPHA},`) && body.includes("Solar Return becomes exact on"), "the body holds the name and the transit line");
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (url) => { window.__opened.push(url); return null; };
  });
  await page.getByRole("button", { name: "System Mail Client" }).click();
  const opened = await page.waitForFunction(() => window.__opened.length > 0 && window.__opened[0], null, { timeout: 15000 })
    .then((h) => h.jsonValue()).catch(() => "");
  check(opened.startsWith("mailto:ann@example.org?subject=Your%20Personal%20New%20Year%20%26%2012-Month"), `mailto carries the subject (${opened.slice(0, 90)})`);
  check(opened.includes("&body=Dear%20Ann%20%22Alpha%22%20%26%20Co%2C%0D%0A%0D%0A"), "mailto carries the body with the name encoded");
  await shot("composer");

  check(pageErrors.length === 0, "no script errors" + (pageErrors.length ? ": " + pageErrors.join("; ") : ""));
} catch (e) {
  checks.failures++;
  console.log("FAIL " + (e && e.stack ? e.stack : e));
} finally {
  await browser.close();
  await stopProgram(run);
  if (checks.failures) {
    console.log("poll answers: " + polls.join(" "));
    const log = path.join(dataDir, "starledger.log");
    if (fs.existsSync(log)) console.log("--- starledger.log ---\n" + fs.readFileSync(log, "utf8").slice(-4000));
  }
  fs.rmSync(dataDir, { recursive: true, force: true });
}
if (checks.failures) {
  console.log(`${checks.failures} check(s) failed`);
  process.exit(1);
}
console.log("all checks passed");
