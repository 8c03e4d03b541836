// Development helper: screenshots of the running page at several widths.
//   node tests/browser/shell/screenshot.mjs URL OUT_PREFIX [clickSettings]
import { chromium } from "playwright-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [url, out, mode] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sl-shot-"));
const ctx = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run"],
  viewport: { width: 1280, height: 820 },
});
const page = ctx.pages()[0] || (await ctx.newPage());
page.on("console", (m) => console.log("console:", m.type(), m.text()));
page.on("pageerror", (e) => console.log("pageerror:", e.message));
page.on("dialog", async (d) => { console.log("dialog:", d.message()); await d.accept(); });
await page.goto(url);
await page.waitForTimeout(1500);
await page.screenshot({ path: `${out}-wide.png` });
if (mode === "settings") {
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${out}-settings.png`, fullPage: false });
  const el = await page.$("#sidebar");
  await el.screenshot({ path: `${out}-sidebar.png` });
}
await page.setViewportSize({ width: 600, height: 900 });
await page.waitForTimeout(300);
await page.screenshot({ path: `${out}-narrow.png`, fullPage: true });
await ctx.close();
fs.rmSync(profile, { recursive: true, force: true });
