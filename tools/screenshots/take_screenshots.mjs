// The AppStream screenshots, taken from the running program: starts the
// built starledger in browser mode on a fresh data folder with the demo data,
// opens it in Debian's Chromium at 1280 × 800 and saves what a new user
// sees: the dashboard, a client card and a natal chart. The files go to
// packaging/screenshots/ (installed with the package; the metainfo lists them).
//
//   node tools/screenshots/take_screenshots.mjs build/src/app/starledger [out dir]
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../../tests/browser/shell/support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [binary, outArg] = process.argv.slice(2);
if (!binary) {
  console.error("usage: take_screenshots.mjs <starledger> [out dir]");
  process.exit(2);
}
const out = path.resolve(outArg || path.join(here, "..", "..", "packaging", "screenshots"));
fs.mkdirSync(out, { recursive: true });

// No lookup leaves the computer: a stand-in geocoder answers for the demo
// clients' birthplaces.
const geocoder = http.createServer((req, res) => {
  const name = new URL(req.url, "http://x").searchParams.get("name") || "";
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify({ results: [{ name: name.split(",")[0] || "San Francisco", latitude: 37.77493,
    longitude: -122.41942, timezone: "America/Los_Angeles", country: "United States", country_code: "US" }] }));
});
await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geocoder.address().port}`;

const dataDir = tempDir("sl-screens-");
const run = await startProgram(binary, dataDir);
const browser = await launchBrowser();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  page.on("dialog", (d) => d.accept());
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(run.url);
  await page.waitForSelector("#load-demo", { timeout: 30000 });
  await page.click("#load-demo");
  await page.locator("#client-list .client-row").nth(2).waitFor({ timeout: 30000 });
  await page.waitForLoadState("networkidle");
  // Animations finish first (they run a few times only), fonts are in.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(13000);
  const shot = async (name) => {
    await page.mouse.move(1270, 790);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `${name}.png`) });
    console.log(path.join(out, `${name}.png`));
  };
  await shot("dashboard");

  await page.locator("#client-list .client-row").first().click();
  await page.waitForSelector("#charts-menu-button");
  await shot("client-card");

  await page.locator("#charts-menu-button").click();
  await page.locator(".menu-panel [role=menuitem]").first().click();
  await page.waitForSelector("#dialog-chart-viewer svg", { timeout: 30000 });
  await page.waitForTimeout(800);
  await shot("natal-chart");
} finally {
  await browser.close();
  await stopProgram(run);
  geocoder.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
}
