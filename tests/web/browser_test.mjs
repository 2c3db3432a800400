// The browser test of the web build: serves the built folder on loopback, opens the test page
// (city_test.html, made from tests/web/web_check.cpp) in headless Chromium and checks, through the
// DevTools protocol on a pipe, what the engine published on the page: the page bridge, gzip, a ray
// query, preloaded files, Web Audio, the drawn frame (the desktop picture test's scene with its 2D
// panel, checked region by region), and that synthetic touches and keys reach the engine.
//
//   node tests/web/browser_test.mjs [BUILD_DIR]      (default build-web; CHROMIUM=path overrides)
//
// Prints one line per check and "browser: N passed, M failed"; exits 1 on any failure.
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { Browser, openPage, serve, sleep } from "./chromium.mjs";

const root = resolve(process.argv[2] || "build-web");
// Hang guards only: a healthy run finishes in seconds.
const LOAD_LIMIT_MS = 120000;
const INPUT_LIMIT_MS = 30000;

const PROBE = "\"');document.body.setAttribute('data-pwned','1');//</script>";

const results = [];
function record(name, ok, detail) {
  results.push({ name, ok, detail });
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ": " + detail : ""}`);
}

async function main() {
  try {
    statSync(join(root, "city_test.html"));
  } catch {
    record("build", false, `${join(root, "city_test.html")} is missing: run scripts/web first`);
    return;
  }
  const server = await serve(root);
  const url = `http://127.0.0.1:${server.address().port}/city_test.html`;
  const profile = mkdtempSync(join(tmpdir(), "city-browser-"));
  const browser = new Browser(profile);
  const consoleLines = [];
  const started = Date.now();
  try {
    const sessionId = await openPage(browser, (line) => consoleLines.push(line));
    const cmd = (method, params) => browser.send(method, params, sessionId);
    await cmd("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    await cmd("Page.navigate", { url });

    const evaluate = async (expression) => {
      const r = await cmd("Runtime.evaluate", { expression, returnByValue: true });
      if (r.exceptionDetails) return undefined;
      return r.result.value;
    };
    const attr = (name) => evaluate(`document.body ? document.body.getAttribute(${JSON.stringify(name)}) : null`);
    const waitFor = async (what, limit) => {
      const until = Date.now() + limit;
      for (;;) {
        const v = await what();
        if (v) return v;
        if (Date.now() > until) return null;
        await sleep(100);
      }
    };

    const ready = await waitFor(() => attr("data-web-ready"), LOAD_LIMIT_MS);
    record("page loads and draws its first frame", ready === "1", `${Date.now() - started} ms`);
    if (ready === "1") {
      for (const name of ["bridge", "gzip", "ray", "files", "audio", "scene"]) {
        const v = (await attr(`data-check-${name}`)) || "missing";
        record(name, v.startsWith("ok"), v.replace(/^ok ?/, ""));
      }
      // The picture test's regions of that frame: the 3D scene, then the panel drawn over it.
      const regions = {
        sky: "sky", ground: "fogged ground", box: "lit red box", shadow: "shadow darker than lit ground",
        batch: "batch instances", label: "3D label", "panel-fill": "panel fill", "panel-text": "panel text",
        "panel-border": "panel border",
      };
      for (const [name, what] of Object.entries(regions)) {
        const v = (await attr(`data-check-${name}`)) || "missing";
        record(`picture: ${what}`, v.startsWith("ok"), v.replace(/^ok ?/, ""));
      }
      {
        const v = (await attr("data-check-webgl")) || "missing";
        record("webgl", v.startsWith("ok"), v.replace(/^ok ?/, ""));
      }

      // What the bridge left on the page, seen from the page's side.
      const page = await evaluate(`({
        paint: document.body.getAttribute("data-paint"),
        hostile: document.body.getAttribute("data-hostile"),
        pwned: document.body.hasAttribute("data-pwned"),
        written: window.cityWritten,
        writtenText: window.cityWrittenText,
        frozen: window.cityFrozen
      })`);
      record("bridge sets body attributes", page && page.paint === "3" && page.hostile === PROBE, JSON.stringify(page && page.paint));
      record("hostile page text never ran as script", page && page.pwned === false, "");
      record("bridge writes window members", page && page.written === false && page.writtenText === PROBE && page.frozen === 7, "");

      // A touch that the system cancels, then a tap; then a key.
      const touch = (type, points) => cmd("Input.dispatchTouchEvent", { type, touchPoints: points });
      await touch("touchStart", [{ x: 40, y: 30 }]);
      await touch("touchMove", [{ x: 60, y: 50 }]);
      await touch("touchCancel", []);
      await touch("touchStart", [{ x: 100, y: 80 }]);
      await touch("touchEnd", []);
      const wantTouches = "press 0 40 30|drag 0 60 50|cancel 0 60 50|press 0 100 80|release 0 100 80";
      const touches = await waitFor(async () => {
        const v = await attr("data-touch-log");
        return v && v.split("|").length >= 5 ? v : null;
      }, INPUT_LIMIT_MS);
      record("synthetic touches reach the engine (with cancel)", touches === wantTouches, touches || "none arrived");

      const key = (type) => cmd("Input.dispatchKeyEvent", {
        type, code: "KeyA", key: "a", text: type === "keyDown" ? "a" : undefined, windowsVirtualKeyCode: 65,
      });
      await key("keyDown");
      await key("keyUp");
      const keys = await waitFor(async () => {
        const v = await attr("data-key-log");
        return v && v.split("|").length >= 2 ? v : null;
      }, INPUT_LIMIT_MS);
      record("synthetic keys reach the engine", keys === "down 4 97|up 4 97", keys || "none arrived");
    }
  } catch (e) {
    record("browser session", false, String(e && e.message ? e.message : e));
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  if (results.some((r) => !r.ok)) {
    console.log("--- page console ---\n" + consoleLines.join("\n"));
    console.log("--- browser stderr (tail) ---\n" + browser.stderr.slice(-3000));
  }
}

await main();
const failed = results.filter((r) => !r.ok).length;
console.log(`browser: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
