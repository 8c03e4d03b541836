// Desktop notifications of imminent alerts, counted in headless Chromium
// against the real program: two clients whose Solar Return lies within a week
// raise two notifications; reloading the page raises none; a new run of the
// program raises them once more, and a reload after that again none. The
// page's Notification is a stand-in that hands each tag to the test, which
// counts them across reloads and runs.
//
//   node tests/browser/outreach/notifications_once.mjs <path to starledger>
import fs from "node:fs";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary } = scriptArgs("notifications_once.mjs");
const checks = makeChecks();
const check = checks.check;

function birthDateIn(days) {
  const d = new Date(Date.now() + days * 86400000);
  const mm = String(d.getUTCMonth() + 1).padStart(2, "0");
  const dd = String(d.getUTCDate()).padStart(2, "0");
  return `1990-${mm}-${dd === "29" && mm === "02" ? "28" : dd}`;
}

const dataDir = tempDir("sl-notify-");
let run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
const tags = [];
await browser.context.exposeBinding("slNotified", (_source, tag) => { tags.push(tag); });
await browser.context.addInitScript(() => {
  window.Notification = function (title, options) { window.slNotified((options && options.tag) || title); };
  window.Notification.permission = "granted";
  window.Notification.requestPermission = () => Promise.resolve("granted");
});
const page = browser.context.pages()[0] || (await browser.context.newPage());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
const shown = async () => tags;

async function waitFor(fn, timeout = 30000) {
  const t0 = Date.now();
  while (Date.now() - t0 < timeout) {
    if (await fn()) return true;
    await page.waitForTimeout(250);
  }
  return false;
}
// Long enough for a poll of the panel (every 2 s) and its redraw.
const settle = () => page.waitForTimeout(3500);

try {
  await page.goto(run.url);
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  const saved = await page.evaluate(async (list) => {
    let ok = 0;
    for (const c of list) {
      const body = new URLSearchParams({ form: "create", birth_time: "12:00", place: "Lyon, France", ...c });
      if ((await fetch("/act/client-form/save", { method: "POST", body })).ok) ok++;
    }
    return ok;
  }, [{ name: "Ada Soon", birth_date: birthDateIn(3) }, { name: "Ben Soon", birth_date: birthDateIn(5) }]);
  check(saved === 2, `two clients saved (${saved})`);
  await page.reload();
  check(await waitFor(async () => (await shown()).length >= 2, 60000), "the two imminent Solar Returns notify");
  await settle();
  const first = await shown();
  check(first.length === 2, `two notifications on the first load (${first.length})`);

  await page.reload();
  await page.waitForSelector("#outreach-panel");
  await settle();
  check((await shown()).length === 2, `a reload notifies nothing more (${(await shown()).length})`);

  // A new run of the program notifies once more.
  await stopProgram(run);
  run = await startProgram(binary, dataDir);
  await page.goto(run.url);
  check(await waitFor(async () => (await shown()).length >= 4, 60000), "the next run notifies again");
  await settle();
  check((await shown()).length === 4, `once per run (${(await shown()).length})`);
  await page.reload();
  await page.waitForSelector("#outreach-panel");
  await settle();
  check((await shown()).length === 4, `and a reload of that run adds none (${(await shown()).length})`);
  check(pageErrors.length === 0, "no script errors" + (pageErrors.length ? ": " + pageErrors.join("; ") : ""));
} finally {
  await browser.close();
  await stopProgram(run);
  fs.rmSync(dataDir, { recursive: true, force: true });
}
if (checks.failures) {
  console.log(`${checks.failures} check(s) failed`);
  process.exit(1);
}
console.log("all checks passed");
