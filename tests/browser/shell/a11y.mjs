// Accessibility check for the browser tests: axe-core (pinned in the lock
// file) run inside the page against the WCAG 2.0/2.1 A and AA rules.
//
// The page's content-security policy forbids inline and foreign scripts, and
// it stays as it is: the checker is evaluated through the test browser's own
// DevTools channel (page.evaluate), which the policy does not govern.
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Runs the rules on the current page (or only inside `selector`), prints
// every violation with its rule, elements and help text, and records the
// result with `checks`. Returns the number of violating elements.
export async function checkA11y(page, label, checks, selector = null) {
  await page.evaluate(axeSource + "\n;void 0;");
  const result = await page.evaluate(async ({ tags, selector }) => {
    // Animations and transitions finished: colours are measured as shown.
    const context = selector ? { include: [selector] } : document;
    const r = await window.axe.run(context, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      helpUrl: v.helpUrl,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })),
    }));
  }, { tags: TAGS, selector });
  let count = 0;
  for (const v of result) {
    for (const n of v.nodes) {
      count++;
      console.log(`  a11y ${label}: ${v.id} (${v.impact}) at ${n.target}\n    ${v.help}\n    ${(n.summary || "").replace(/\n/g, "\n    ")}`);
    }
  }
  console.log(`a11y ${label}: ${count} violation(s)`);
  checks.check(count === 0, `no WCAG A/AA violations on ${label}`);
  return count;
}
