// The client list with more clients than one page, in headless Chromium
// against the real program: the first page only, more rows as the list
// scrolls to the end of the list, a search starting again at the first page,
// and a card opened with the keyboard keeping its row outlined.
//
//   node tests/browser/clients/client_list_paging.mjs <path to starledger> [screenshot dir]
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const { binary, shotDir } = scriptArgs("client_list_paging.mjs");
const checks = makeChecks();
const check = checks.check;

const CLIENTS = 170;
const PAGE = 40;
const dataDir = tempDir("sl-paging-");
const run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
const rows = () => page.locator("#client-list .client-item").count();

try {
  await page.goto(run.url);
  await page.waitForSelector(".list-empty", { timeout: 30000 });
  await page.waitForLoadState("networkidle");

  // Seed through the same requests the new-client form sends (no geocoding:
  // the place is typed, not picked, and there is no service to ask).
  const seeded = await page.evaluate(async (n) => {
    let ok = 0;
    for (let i = 1; i <= n; i++) {
      const body = new URLSearchParams({
        form: "create", name: "Client " + String(i).padStart(3, "0"), birth_date: "1980-01-0" + (1 + (i % 9)),
        birth_time: "12:00", place: "Lyon, France",
      });
      const r = await fetch("/act/client-form/save", { method: "POST", body });
      if (r.ok) ok++;
    }
    return ok;
  }, CLIENTS);
  check(seeded === CLIENTS, `${CLIENTS} clients saved (${seeded})`);
  await page.reload();
  await page.waitForSelector("#client-list .client-item");

  check((await rows()) === PAGE, `the first page draws ${PAGE} rows (${await rows()})`);
  check((await page.locator(".status-all").innerText()).includes(`(${CLIENTS})`), "the status count is over all clients");
  check((await page.locator("[id^=client-list-more-]").count()) === 1, "a marker follows the last row");

  // Scroll the list (its own scrolling area in the sidebar) to its end: the next page
  // comes, then the rest, and the marker goes.
  const toBottom = () => page.evaluate(() => {
    const sidebar = document.getElementById("client-list");
    const more = document.querySelector("[id^=client-list-more-]");
    if (more) more.scrollIntoView({ block: "end" });
    else sidebar.scrollTop = sidebar.scrollHeight;
  });
  await toBottom();
  await page.waitForFunction((n) => document.querySelectorAll("#client-list .client-item").length === n, 2 * PAGE);
  check(true, `scrolling to the end loads the next ${PAGE} rows`);
  const scrolledBefore = await page.evaluate(() => document.getElementById("client-list").scrollTop);
  check(scrolledBefore > 100, "the list kept its scroll position across the update");
  check(await page.locator("#scroll-top").isVisible(), "the scroll-to-top button shows");
  // Page after page until the last one.
  for (let shown = 2 * PAGE; shown < CLIENTS; shown = Math.min(shown + PAGE, CLIENTS)) {
    await toBottom();
    await page.waitForFunction((n) => document.querySelectorAll("#client-list .client-item").length === n,
                               Math.min(shown + PAGE, CLIENTS));
  }
  await page.waitForTimeout(300);
  check((await page.locator("[id^=client-list-more-]").count()) === 0, "no marker after the last row");
  const names = await page.locator("#client-list .client-name").allInnerTexts();
  check(names[0] === "Client 001" && names[CLIENTS - 1] === `Client ${CLIENTS}` && new Set(names).size === CLIENTS,
        "every client once, in name order");
  await page.evaluate(() => { document.getElementById("client-list").scrollTop = document.getElementById("client-list").scrollHeight; });
  await page.waitForTimeout(200);
  if (shotDir) await page.screenshot({ path: path.join(shotDir, "clients-list-bottom.png") });

  // Keyboard: focus a row of a later page and open it with Enter; the card
  // opens and the row stays outlined.
  const row = page.locator("#client-list .client-row", { hasText: "Client 150" });
  await row.focus();
  await page.keyboard.press("Enter");
  await page.waitForSelector("#client-card");
  check((await page.locator(".card-name").innerText()) === "Client 150", "Enter on a row opens its card");
  await page.waitForSelector("#client-list .client-item.is-selected");
  check((await page.locator("#client-list .client-item.is-selected .client-name").innerText()) === "Client 150",
        "the opened client's row is outlined beyond the first page");
  check((await rows()) === CLIENTS, "opening a card keeps the rows already loaded");

  // Scroll-to-top brings the list back up.
  const scrollSidebarTo = (y) => page.evaluate((y) => { document.getElementById("client-list").scrollTop = y; }, y);
  await scrollSidebarTo(2000);
  // On a loaded machine the scroll event can come while the card's answer is
  // still being swapped in; a second scroll settles it.
  const shown = () => page.waitForSelector("#scroll-top", { state: "visible", timeout: 10000 }).then(() => true, () => false);
  if (!(await shown())) {
    await scrollSidebarTo(2400);
    check(await shown(), "the scroll-to-top button shows when the list is scrolled down");
  }
  await page.click("#scroll-top", { timeout: 10000 });
  await page.waitForFunction(() => document.getElementById("client-list").scrollTop === 0, null, { timeout: 5000 });
  check(true, "scroll-to-top scrolls the list back up");

  // A search starts again at the first page and keeps the typed text.
  const search = page.locator("#client-search");
  await search.click();
  await search.pressSequentially("client 1", { delay: 30 });
  // Every shorter text typed on the way ("client ") also lists a full first
  // page: wait for the answer to the whole text, whose first match is 100.
  await page
    .waitForFunction((n) => {
      const first = document.querySelector("#client-list .client-name");
      return document.querySelectorAll("#client-list .client-item").length === n && first?.innerText === "Client 100";
    }, PAGE, { timeout: 15000 })
    .catch(() => {});
  check((await search.inputValue()) === "client 1", "the search field keeps its text");
  const firstAfterSearch = await page.locator("#client-list .client-name").first().innerText();
  check(firstAfterSearch === "Client 100", `search lists matches from the top (${firstAfterSearch})`);
  check(await search.evaluate((el) => el === document.activeElement), "the search field keeps the focus");
  await search.fill("");
  await search.press("Enter");
  await page.waitForFunction((n) => document.querySelectorAll("#client-list .client-item").length === n, PAGE);
  check(true, "clearing the search shows the first page again");

  check(pageErrors.length === 0, "no script errors" + (pageErrors.length ? ": " + pageErrors.join("; ") : ""));
} catch (e) {
  checks.failures++;
  console.log("FAIL " + (e && e.stack ? e.stack : e));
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
