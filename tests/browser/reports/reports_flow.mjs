// As a user in browser mode: enter a client (birthplace from a local stand-in
// for the geocoding service), open the natal chart, press "Export PDF" and
// get the report as a download; set up a tax (a rate with five decimals is
// refused with a message and nothing is stored; Quebec's 9.975 % is saved);
// log a paid session and
// download its receipt. Both documents are read back with pdftotext.
//   node reports_flow.mjs STARLEDGER
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
assert.ok(exe && fs.existsSync(exe), "pass the starledger executable");

const places = {
  paris: { name: "Paris", latitude: 48.85341, longitude: 2.3488, timezone: "Europe/Paris", country: "France",
           country_code: "FR", admin1: "Île-de-France" },
};
const geocoder = http.createServer((req, res) => {
  const name = (new URL(req.url, "http://x").searchParams.get("name") || "").toLowerCase();
  const hit = Object.keys(places).find((k) => name && k.startsWith(name.split(",")[0].trim()));
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify(hit ? { results: [places[hit]] } : {}));
});
await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEOCODING_URL = `http://127.0.0.1:${geocoder.address().port}`;

const root = tempDir("sl-reports-");
const dataDir = path.join(root, "data");
const browser = await launchBrowser();
const errors = [];
let run;

function pdfText(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-", `${file} is a PDF`);
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
}

try {
  run = await startProgram(exe, dataDir);
  const page = await browser.context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  const alerts = [];
  page.on("dialog", async (d) => { alerts.push(d.message()); await d.accept(); });
  await page.goto(run.url);
  await page.waitForSelector(".list-state.loading", { state: "detached", timeout: 60000 });

  // ---- a client with a resolved birthplace -------------------------------
  await page.click("#new-client");
  const form = page.locator("form.client-form");
  await form.waitFor();
  await form.locator("input[name=place]").fill("Paris");
  await page.locator(".place-result").first().click();
  await page.waitForSelector(".place-resolved");
  await page.waitForTimeout(300);
  const fields = [["name", "Jane Doe"], ["birth_date", "1988-03-21"], ["birth_time", "14:30"]];
  for (let round = 0; round < 3; round++) {
    for (const [field, value] of fields) {
      const input = form.locator(`input[name=${field}]`);
      if ((await input.inputValue()) === value) continue;
      const reported = page.waitForResponse((r) => r.url().endsWith("/act/client-form/fields"));
      await input.fill(value);
      await input.press("Tab");
      await reported;
    }
    let all = true;
    for (const [field, value] of fields) all = all && (await form.locator(`input[name=${field}]`).inputValue()) === value;
    if (all) break;
  }
  await form.locator("button[type=submit]").click();
  await form.waitFor({ state: "detached" });
  await page.locator(".client-row", { hasText: "Jane Doe" }).click();

  // ---- the natal chart report ----------------------------------------------
  await page.click("#charts-menu-button");
  await page.locator(".menu-item", { hasText: "Draw Birth Chart" }).click();
  const viewer = page.locator("#dialog-chart-viewer");
  await viewer.waitFor();
  const exportButton = viewer.locator(".cv-pdf");
  assert.equal(await exportButton.isEnabled(), true, "Export PDF is enabled");
  assert.equal(await exportButton.getAttribute("hx-disabled-elt"), "this", "disabled while it runs");
  assert.equal(await exportButton.locator(".busy-text").textContent(), "Exporting…");
  assert.equal(await exportButton.locator(".busy-text").isVisible(), false);
  // Held back a moment on its way, so the running state can be seen.
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route("**/act/chart/export-pdf", async (route) => { await held; await route.continue(); });
  const downloaded = page.waitForEvent("download", { timeout: 30000 });
  await exportButton.click();
  await viewer.locator(".cv-pdf .busy-text").waitFor({ state: "visible" });
  assert.equal(await exportButton.isDisabled(), true, "disabled while exporting");
  assert.equal(await viewer.locator(".cv-pdf .busy-idle").isVisible(), false);
  release();
  const report = await downloaded;
  await page.unroute("**/act/chart/export-pdf");
  await viewer.locator(".cv-pdf .busy-idle").waitFor({ state: "visible" });
  assert.equal(await exportButton.isEnabled(), true, "enabled again afterwards");
  assert.equal(report.suggestedFilename(), "Starledger_Jane_Doe_Natal.pdf");
  const reportFile = path.join(root, report.suggestedFilename());
  await report.saveAs(reportFile);
  const reportText = pdfText(reportFile);
  for (const want of ["Jane Doe · Natal", "House System: Placidus (default)", "Planet Positions", "Generated by Starledger"])
    assert.ok(reportText.includes(want), `report shows ${want}:\n${reportText}`);
  await viewer.locator("[data-dialog-close]").first().click();
  await viewer.waitFor({ state: "detached" });

  // ---- tax settings: five decimals refused, Quebec's 9.975 saved -------------
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  let answered = page.waitForResponse((r) => r.url().endsWith("/act/settings/edit"));
  await page.check("input[name=tax-enabled]");
  await answered;
  answered = page.waitForResponse((r) => r.url().endsWith("/act/settings/tax-add"));
  await page.locator("#settings-form button", { hasText: "Add tax rate" }).click();
  await answered;
  await page.fill("input[name=tax-label-0]", "VAT");
  await page.fill("input[name=tax-rate-0]", "9.97512");
  const refused = page.waitForEvent("dialog");
  await page.click("#settings-form button[type=submit]");
  assert.match((await refused).message(), /The tax rate of "VAT" must be a number with at most four decimals/);
  await page.waitForTimeout(300);
  let stored = fs.existsSync(path.join(dataDir, "preferences.json"))
    ? JSON.parse(fs.readFileSync(path.join(dataDir, "preferences.json"), "utf8")) : {};
  assert.equal(stored["starledger-tax-config"], undefined, "nothing stored after a refused rate");
  assert.equal(await page.locator("#settings-form").count(), 1, "the panel stays open to correct it");
  // The field takes the rate as the tax office writes it (no step of 0.1
  // stands in the way of the save).
  await page.fill("input[name=tax-rate-0]", "9.975");
  assert.equal(await page.locator("input[name=tax-rate-0]").evaluate((e) => e.checkValidity()), true);
  await page.click("#settings-form button[type=submit]");
  await page.waitForSelector("#settings-form", { state: "detached" });
  stored = JSON.parse(fs.readFileSync(path.join(dataDir, "preferences.json"), "utf8"));
  const tax = JSON.parse(stored["starledger-tax-config"]);
  assert.equal(tax.enabled, true);
  assert.deepEqual(tax.components, [{ label: "VAT", rate: 9.975, compound: false }]);

  // ---- a paid session and its receipt --------------------------------------
  await page.fill("#session-topic", "Natal consultation");
  await page.fill("#session-notes", "First reading.");
  await page.fill("#session-fee", "120");
  await page.click("#session-save");
  await page.locator("#session-timeline", { hasText: "Natal consultation" }).waitFor();
  const receiptButton = page.locator("#session-timeline .receipt-btn").first();
  assert.equal(await receiptButton.isEnabled(), true, "the receipt button works");
  const [receipt] = await Promise.all([page.waitForEvent("download", { timeout: 30000 }), receiptButton.click()]);
  assert.match(receipt.suggestedFilename(), /^Receipt_R_\d{8}_[0-9a-f]{4}_Jane_Doe\.pdf$/);
  const receiptFile = path.join(root, receipt.suggestedFilename());
  await receipt.saveAs(receiptFile);
  const receiptText = pdfText(receiptFile);
  // 120 × 9.975 % = 11.97 exactly; the rate printed as typed.
  for (const want of ["RECEIPT", "Billed to:", "Jane Doe", "Natal consultation", "Subtotal", "$120.00", "VAT (9.975%)",
                      "$11.97", "Total", "$131.97", "Generated by Starledger"])
    assert.ok(receiptText.includes(want), `receipt shows ${want}:\n${receiptText}`);

  assert.deepEqual(errors, []);
  assert.deepEqual(alerts.filter((a) => !a.startsWith("The tax rate") && a !== "API Key saved successfully!"), []);
  console.log("browser_reports: ok");
} finally {
  if (run) await stopProgram(run);
  await browser.close();
  geocoder.close();
  fs.rmSync(root, { recursive: true, force: true });
}
