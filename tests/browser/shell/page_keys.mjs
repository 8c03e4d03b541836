// The keyboard as a desktop user expects it, in headless Chromium against the
// real program: the skip link first, Ctrl+F to the search, Ctrl+N to a new
// client card, the Charts menu with the arrow keys, the live region after a
// save, <html lang> at once after a language change, the About window from
// the settings, headings in order and no empty table header.
//
//   node tests/browser/shell/page_keys.mjs <path to starledger> [screenshot dir]
import path from "node:path";
import { launchBrowser, makeChecks, scriptArgs, startProgram, stopProgram, tempDir } from "./support.mjs";

const { binary, shotDir } = scriptArgs("page_keys.mjs");
const checks = makeChecks();
const check = checks.check;

const dataDir = tempDir("sl-keys-");
const run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(e.message));
page.on("dialog", (d) => d.accept());
const active = () => page.evaluate(() => {
  const a = document.activeElement;
  return a ? (a.id || a.getAttribute("role") || a.className || a.tagName) : "";
});
// Headings that skip a level on the way down (h1 then h3), and header cells
// with nothing in them.
const structure = () => page.evaluate(() => {
  const problems = [];
  let prev = 0;
  for (const h of document.querySelectorAll("h1,h2,h3,h4,h5,h6")) {
    if (!h.getClientRects().length) continue;
    const level = Number(h.tagName[1]);
    if (level > prev + 1 && prev > 0) problems.push(`${h.tagName} "${h.textContent.trim().slice(0, 30)}" after h${prev}`);
    prev = level;
  }
  for (const th of document.querySelectorAll("th"))
    if (!th.textContent.trim() && !th.getAttribute("aria-label")) problems.push("empty <th>");
  return problems;
});

try {
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });
  await page.waitForLoadState("networkidle");

  // The first Tab lands on the skip link, which takes the focus to the main area.
  await page.keyboard.press("Tab");
  check((await page.evaluate(() => document.activeElement.className)) === "skip-link",
        `the first Tab stop is the skip link (${await active()})`);
  check(await page.locator(".skip-link").isVisible(), "the focused skip link is visible");
  await page.keyboard.press("Enter");
  check((await active()) === "main", `the skip link moves the focus to the main content (${await active()})`);

  await page.click("#load-demo");
  await page.locator("#client-list .client-row").nth(2).waitFor({ timeout: 30000 });

  await page.keyboard.press("Control+f");
  check((await active()) === "client-search", "Ctrl+F focuses the client search");
  await page.keyboard.press("Escape");
  await page.locator("#main").focus();
  await page.keyboard.press("Control+n");
  await page.waitForSelector("#dialog-client-new", { timeout: 15000 }).catch(() => {});
  check(await page.locator("#dialog-client-new").count() === 1, "Ctrl+N opens a new client card");
  await page.keyboard.press("Escape");
  await page.waitForSelector("#dialog-client-new", { state: "detached", timeout: 15000 });
  await page.keyboard.press("Control+f");
  check((await active()) === "client-search", "Ctrl+F after the dialog closed");

  // A card: the Charts menu from the keyboard.
  await page.locator("#client-list .client-row").first().click();
  await page.waitForSelector("#charts-menu-button");
  check((await structure()).length === 0, `the card: headings in order, no empty header (${(await structure()).join("; ")})`);
  await page.locator("#charts-menu-button").focus();
  await page.keyboard.press("ArrowDown");
  await page.waitForSelector(".menu-panel[role=menu]");
  await page.waitForFunction(() => document.activeElement && document.activeElement.getAttribute("role") === "menuitem");
  const label = () => page.evaluate(() => document.activeElement.textContent.trim());
  const items = await page.locator(".menu-panel [role=menuitem]").allTextContents();
  check((await label()) === items[0].trim(), "Down on the menu button opens the menu on its first item");
  await page.keyboard.press("ArrowDown");
  check((await label()) === items[1].trim(), "Down moves to the next item");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  check((await label()) === items[items.length - 1].trim(), "Up from the first item wraps to the last");
  await page.keyboard.press("Home");
  check((await label()) === items[0].trim(), "Home goes to the first item");
  await page.keyboard.press("End");
  check((await label()) === items[items.length - 1].trim(), "End goes to the last item");
  await page.keyboard.press("Escape");
  await page.waitForSelector(".menu-panel[role=menu]", { state: "detached", timeout: 15000 }).catch(() => {});
  check((await active()) === "charts-menu-button" && !(await page.locator(".menu-panel[role=menu]:visible").count()),
        "Escape closes the menu and gives the focus back to its button");

  // A saved session is said by the polite live region.
  check((await page.locator("#sl-announce[role=status][aria-live=polite]").count()) === 1, "a polite live region is there");
  await page.fill("#session-topic", "Keyboard session");
  await page.locator("form.session-form button[type=submit]").click();
  await page.waitForFunction(() => document.getElementById("sl-announce").textContent.length > 0, null, { timeout: 15000 });
  check((await page.locator("#sl-announce").textContent()).includes("Session saved"),
        `the live region says what was saved ("${await page.locator("#sl-announce").textContent()}")`);

  // <html lang> follows the language at once, without a reload.
  await page.locator("details.lang-menu > summary").click();
  await page.locator(".lang-item[hx-vals*='\"de\"']").click();
  await page.waitForFunction(() => document.documentElement.lang === "de", null, { timeout: 15000 }).catch(() => {});
  check((await page.evaluate(() => document.documentElement.lang)) === "de", "<html lang> is de at once");
  await page.locator("details.lang-menu > summary").click();
  await page.locator(".lang-item[hx-vals*='\"en\"']").click();
  await page.waitForFunction(() => document.documentElement.lang === "en", null, { timeout: 15000 });

  // About, from the settings: version, licence, data folder, manual, credits.
  await page.locator(".btn-settings").click();
  await page.locator("#about-open").click();
  await page.waitForSelector("#dialog-about", { timeout: 15000 });
  const about = await page.locator("#dialog-about").textContent();
  check(/Version \d+\.\d+\.\d+/.test(about), "About names the version");
  check((await page.locator("#about-data-folder").innerText()) === dataDir, "About shows the data folder's path");
  check(about.includes("man starledger"), "About names the manual");
  for (const credit of ["Swiss Ephemeris", "IANA Time Zone Database", "Inter", "Playfair Display", "Licence"])
    check(about.includes(credit), `About credits ${credit}`);
  check((await structure()).length === 0, `About: headings in order (${(await structure()).join("; ")})`);
  if (shotDir) await page.screenshot({ path: path.join(shotDir, "about.png") });
  await page.keyboard.press("Escape");
  await page.waitForSelector("#dialog-about", { state: "detached", timeout: 15000 });

  // The dashboard: headings in order.
  await page.locator(".btn-settings").click();
  check((await structure()).length === 0, `the card after the walk: headings in order (${(await structure()).join("; ")})`);
  check(pageErrors.length === 0, `no page errors (${pageErrors.join("; ")})`);
} finally {
  await browser.close();
  await stopProgram(run);
}
if (checks.failures) {
  console.log(`${checks.failures} check(s) failed`);
  process.exit(1);
}
