// Shared by the browser tests: start the real program in browser mode, and a
// Chromium with a fresh profile.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

// A temporary folder the database account can pass through when the tests
// run as root (the program's own data folder inside stays private).
export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o711);
  return dir;
}

// The birthplace search looks in the built-in atlas unless the settings
// choose the online geocoder: a walk that points STARLEDGER_GEOCODING_URL at
// its stand-in service chooses it in the data folder's preferences first.
export function useOnlineGeocoder(dataDir) {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const file = path.join(dataDir, "preferences.json");
  const prefs = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : {};
  prefs["starledger-geocoder"] = "online";
  fs.writeFileSync(file, JSON.stringify(prefs, null, 2) + "\n");
}

// Starts `starledger --serve` and resolves with { proc, url, port } once the
// address line is printed.
export async function startProgram(exe, dataDir, extra = []) {
  if (process.env.STARLEDGER_GEOCODING_URL) useOnlineGeocoder(dataDir);
  const port = await freePort();
  const proc = spawn(exe, ["--serve", "--port", String(port), "--data-dir", dataDir, ...extra], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  proc.stderr.on("data", (d) => { err += d; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no address printed:\n" + out + err)), 30000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/Starledger is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64})/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on("exit", (code) => { clearTimeout(timer); reject(new Error(`exited ${code}:\n${out}${err}`)); });
  });
  proc.removeAllListeners("exit");
  return { proc, url, port, stderr: () => err };
}

// Sends SIGTERM and resolves with the exit code.
export async function stopProgram(run) {
  const done = new Promise((resolve) => run.proc.on("exit", (code, sig) => resolve(code ?? sig)));
  run.proc.kill("SIGTERM");
  return done;
}

export async function launchBrowser() {
  const profile = tempDir("sl-chromium-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run"],
    viewport: { width: 1200, height: 800 },
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The script's arguments: the program to test and an optional folder for
// screenshots. Exits with a usage line when the program is missing.
export function scriptArgs(script) {
  const [binary, shotDir] = process.argv.slice(2);
  if (!binary) {
    console.error(`usage: ${script} <starledger> [screenshot dir]`);
    process.exit(2);
  }
  return { binary, shotDir };
}

// Prints every check as "ok" or "FAIL" and counts the failures.
export function makeChecks() {
  const checks = {
    failures: 0,
    check(cond, what) {
      if (cond) console.log("ok   " + what);
      else {
        checks.failures++;
        console.log("FAIL " + what);
      }
    },
  };
  return checks;
}
