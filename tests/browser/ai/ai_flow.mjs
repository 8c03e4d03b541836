// As a user, with a stand-in for the AI service: save a key, log a session,
// "Get Summary" stores and shows the analysis (markup shown as text), which
// survives a restart and can be deleted; "✨ Suggest" fills the next focus;
// a failing service shows the feature's alert and leaves the card as it was;
// "✨ Coach me" in the revenue window shows its answer until the window closes.
//   node ai_flow.mjs <starledger executable>
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, startProgram, stopProgram, tempDir } from "../shell/support.mjs";

const exe = process.argv[2];
if (!exe) throw new Error("usage: ai_flow.mjs <starledger>");

// ---- the generateContent stand-in ------------------------------------------
const requests = [];
let nextAnswer = null; // { status, body }
const gemini = http.createServer((req, res) => {
  let body = "";
  req.on("data", (d) => (body += d));
  req.on("end", () => {
    requests.push({ url: req.url, key: req.headers["x-goog-api-key"], body: JSON.parse(body) });
    const a = nextAnswer || { status: 200, body: { candidates: [{ content: { parts: [{ text: "ok" }] } }] } };
    res.writeHead(a.status, { "content-type": "application/json" });
    res.end(JSON.stringify(a.body));
  });
});
await new Promise((r) => gemini.listen(0, "127.0.0.1", r));
process.env.STARLEDGER_GEMINI_URL = `http://127.0.0.1:${gemini.address().port}`;
process.env.STARLEDGER_GEOCODING_URL = "http://127.0.0.1:9";
const answer = (text) => ({ status: 200, body: { candidates: [{ content: { parts: [{ text }] } }] } });

const base = tempDir("sl-ai-browser-");
const dataDir = path.join(base, "data");
let run = await startProgram(exe, dataDir);
const browser = await launchBrowser();
let failed = null;
const alerts = [];
try {
  let page = await browser.context.newPage();
  page.on("dialog", (d) => { alerts.push(d.message()); d.accept(); });
  await page.goto(run.url);
  const expectText = (p, sel, text) =>
    p.waitForFunction(([s, t]) => document.querySelector(s)?.textContent.includes(t), [sel, text], { timeout: 15000 });
  await page.waitForSelector("#client-list");
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });

  // No key yet: the button says what to do and sends nothing.
  // A client with one logged session.
  await page.click("#new-client");
  const clientFields = [["#cf-name-create", "Ada Lovelace"], ["#cf-date-create", "1990-06-15"],
                        ["#cf-time-create", "12:00"], ["#cf-place-create", "London"]];
  for (const [sel, value] of clientFields) await page.fill(sel, value);
  // The birthplace search may have opened its (empty) list; a click on Save
  // closes it and saves. Put back what a late answer re-drew, then save.
  const listed = page.locator("#client-list").getByText("Ada Lovelace");
  for (let attempt = 0; attempt < 3 && !(await listed.count()); attempt++) {
    await page.waitForTimeout(600);
    for (const [sel, value] of clientFields) {
      if ((await page.locator(sel).count()) && (await page.inputValue(sel)) !== value) await page.fill(sel, value);
    }
    if (await page.locator("#client-save-create").count())
      await page.click("#client-save-create", { timeout: 5000 }).catch(() => {});
    await listed.first().waitFor({ timeout: 8000 }).catch(() => {});
  }
  await listed.first().click();
  await page.waitForSelector("#session-form");
  await page.fill("#session-topic", "Career");
  await page.fill("#session-notes", "Talked about the new job offer in Lisbon.");
  await page.click("#session-save");
  await expectText(page, "#session-timeline", "Career");

  await page.locator("#session-timeline .ai-btn.ai-summary").click();
  await page.waitForFunction(() => true);
  await page.waitForTimeout(500);
  assert.equal(requests.length, 0, "no request without a key");
  assert.ok(alerts.some((a) => a.includes("Please enter your Google Gemini API key")), "missing-key alert: " + alerts);

  // Save a key.
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form");
  await page.fill("#settings-form input[name=api-key]", "test-key-123");
  await page.fill("#settings-form input[name=target-amount]", "1000");
  await page.click("#settings-form button[type=submit]");
  await page.waitForTimeout(500);

  // Get Summary: first the exact request is shown, nothing sent until Send;
  // names are left out on a new installation.
  nextAnswer = answer("**Summary** of the session.\n- Lisbon offer <script>alert(1)</script>");
  await page.locator("#session-timeline .ai-btn.ai-summary").click();
  await page.waitForSelector("#dialog-ai-preview .ai-preview-user");
  assert.equal(requests.length, 0, "nothing leaves before Send");
  const shownSystem = await page.locator("#dialog-ai-preview .ai-preview-system").evaluate((e) => e.textContent);
  const shownUser = await page.locator("#dialog-ai-preview .ai-preview-user").evaluate((e) => e.textContent);
  await page.locator("#dialog-ai-preview .ai-preview-send").click();
  await expectText(page, "#session-timeline .ai-result.ai-summary", "Lisbon offer <script>alert(1)</script>");
  assert.equal(requests.at(-1).body.systemInstruction.parts[0].text, shownSystem, "preview = what was sent (system)");
  assert.equal(requests.at(-1).body.contents[0].parts[0].text, shownUser, "preview = what was sent (message)");
  assert.ok(shownUser.startsWith("CLIENT: Ada\n"), shownUser);
  assert.ok(!shownUser.includes("Lovelace"), "no surname with names left out");

  // The rest of the walk sends without showing.
  await page.click(".btn-settings");
  await page.waitForSelector("#settings-form input[name=ai-send-unseen]");
  await page.locator("#settings-form input[name=ai-send-unseen]").check();
  await page.waitForFunction(() => document.querySelector("#settings-form input[name=ai-send-unseen]")?.checked);
  await page.click(".btn-settings");
  assert.equal(await page.locator("#session-timeline .ai-result.ai-summary strong").first().textContent(), "Summary");
  const sent = requests.at(-1);
  assert.equal(sent.key, "test-key-123");
  assert.ok(!sent.url.includes("key="), "the key never travels in the URL");
  assert.ok(sent.url.startsWith("/v1beta/models/gemini-2.5-flash:generateContent"), sent.url);
  assert.ok(sent.body.contents[0].parts[0].text.includes("SESSION NOTES:\n\"\"\"\nTalked about the new job offer"));
  assert.equal(sent.body.generationConfig.temperature, 0.2);

  // A failing service: the feature's alert, nothing stored.
  nextAnswer = { status: 429, body: { error: { code: 429, message: "Quota exceeded" } } };
  alerts.length = 0;
  await page.locator("#session-timeline .ai-btn.ai-comments").click();
  await page.waitForFunction(() => true);
  for (let i = 0; i < 30 && !alerts.length; i++) await page.waitForTimeout(200);
  assert.deepEqual(alerts, ["AI analysis error: API call failed. (Gemini API: Quota exceeded)"]);
  assert.equal(await page.locator("#session-timeline .ai-result.ai-comments").count(), 0);

  // ✨ Suggest fills the next focus without its quotes.
  nextAnswer = answer("\"Revisit the Lisbon decision\"");
  await page.fill("#session-notes", "Client still undecided about Lisbon.");
  await page.click(".btn-suggest");
  await page.waitForFunction(() => document.querySelector("#session-focus")?.value === "Revisit the Lisbon decision",
                             null, { timeout: 15000 });

  // ✨ Coach me: the month's figures go out, the answer stands under the
  // button with its line breaks and goes when the window closes.
  await page.locator(".return-dashboard").click({ force: true });
  await page.locator(".figure-revenue").click();
  await page.waitForSelector("#dialog-revenue .ph-coach");
  nextAnswer = answer("1. Book Ada's next session.\n2. Offer a package.");
  await page.click("#dialog-revenue .ph-coach");
  await expectText(page, "#dialog-revenue .ai-answer.ph-coaching", "Offer a package.");
  assert.equal(await page.locator("#dialog-revenue .ph-coaching").evaluate((e) => e.textContent),
               "1. Book Ada's next session.\n2. Offer a package.");
  const coaching = requests.at(-1).body;
  assert.ok(coaching.contents[0].parts[0].text.startsWith("MONTHLY GOAL: $1,000."), coaching.contents[0].parts[0].text);
  assert.equal(coaching.generationConfig.temperature, 0.5);
  await page.locator("#dialog-revenue [data-dialog-close]").click();
  await page.waitForSelector("#dialog-revenue", { state: "detached" });
  await page.locator(".figure-revenue").click();
  await page.waitForSelector("#dialog-revenue .ph-coach");
  assert.equal(await page.locator("#dialog-revenue .ph-coaching").count(), 0);

  // The record of what was sent: one row per request, never the key.
  await page.locator("#dialog-revenue [data-dialog-close]").click();
  await page.waitForSelector("#dialog-revenue", { state: "detached" });
  await page.click(".btn-settings");
  await page.locator("#settings-form .ai-log-open").click();
  await page.waitForSelector("#dialog-ai-log .ai-log-table");
  const logRows = await page.locator("#dialog-ai-log .ai-log-table tbody tr").count();
  assert.equal(logRows, requests.length, "one row per request made");
  const logText = await page.locator("#dialog-ai-log").textContent();
  assert.ok(!logText.includes("test-key-123"), "the key is never shown");
  assert.ok(logText.includes("Quota exceeded"), "a failure is recorded as it was answered");
  await page.locator("#dialog-ai-log .ai-log-clear").click();
  await page.waitForSelector("#dialog-ai-log .ai-log-empty");
  await page.locator("#dialog-ai-log [data-dialog-close]").click();
  await page.click(".btn-settings");

  // Survives a restart, then deleted.
  await page.close();
  await stopProgram(run);
  run = await startProgram(exe, dataDir);
  page = await browser.context.newPage();
  page.on("dialog", (d) => d.accept());
  await page.goto(run.url);
  await page.waitForSelector("#client-list .list-state.loading", { state: "detached", timeout: 30000 });
  await page.locator("#client-list").getByText("Ada Lovelace").first().click();
  await expectText(page, "#session-timeline .ai-result.ai-summary", "Lisbon offer");
  await page.locator("#session-timeline .ai-result.ai-summary .ai-delete").click();
  await page.waitForSelector("#session-timeline .ai-result.ai-summary", { state: "detached", timeout: 15000 });
  console.log("browser ai flow: ok");
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  await stopProgram(run);
  gemini.close();
  fs.rmSync(base, { recursive: true, force: true });
  if (failed) {
    console.error(run.stderr());
    throw failed;
  }
}
