// The performance sample of the web page: serves the web build on loopback, opens city.html in
// headless Chromium (software WebGL) in a portrait phone window with the game's `--sample` option,
// and prints what the page reports in "data-sample" (frames a second, median and 95th percentile
// frame, draw calls) with the time from the start of navigation to the page's first draw call.
// Each run takes a fresh browser; the median of the runs is printed last.
//
//   node bench/web_sample.mjs [BUILD_DIR] [RUNS] [WIDTHxHEIGHT]   (default build-web, 3, 540x1170)
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { Browser, serve, sleep } from "../tests/web/chromium.mjs";

const root = resolve(process.argv[2] || "build-web");
const runs = Math.max(1, Number(process.argv[3] || 3));
const [width, height] = (process.argv[4] || "540x1170").split("x").map(Number);
const LIMIT_MS = 300000;  // a hang guard: the sample itself takes about 15 s of frames

// Set before the page's own scripts: the game's options, and a note of the first WebGL draw call.
const PRELUDE = `
  window.Module = Object.assign(window.Module || {}, { arguments: ["--sample"] });
  (function () {
    const proto = window.WebGL2RenderingContext && WebGL2RenderingContext.prototype;
    if (!proto) return;
    for (const name of ["drawArrays", "drawElements", "drawArraysInstanced", "drawElementsInstanced"]) {
      const own = proto[name];
      proto[name] = function () {
        if (window.cityFirstDraw === undefined) window.cityFirstDraw = performance.now();
        return own.apply(this, arguments);
      };
    }
  })();
`;

async function one(url) {
  const profile = mkdtempSync(join(tmpdir(), "city-sample-"));
  const browser = new Browser(profile, `${width},${height}`);
  try {
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
    const cmd = (method, params) => browser.send(method, params, sessionId);
    await cmd("Page.enable");
    await cmd("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: true });
    await cmd("Page.addScriptToEvaluateOnNewDocument", { source: PRELUDE });
    await cmd("Page.navigate", { url });
    const evaluate = async (expression) => {
      const r = await cmd("Runtime.evaluate", { expression, returnByValue: true });
      return r.exceptionDetails ? undefined : r.result.value;
    };
    const until = Date.now() + LIMIT_MS;
    for (;;) {
      const report = await evaluate("document.body && document.body.getAttribute('data-sample')");
      if (report) {
        const first = await evaluate("window.cityFirstDraw");
        return { ...JSON.parse(report), first_draw_s: Math.round(first) / 1000 };
      }
      if (Date.now() > until) throw new Error("no sample report within the time limit");
      await sleep(250);
    }
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

try {
  statSync(join(root, "city.html"));
} catch {
  console.log(`${join(root, "city.html")} is missing: run scripts/web first`);
  process.exit(1);
}
const server = await serve(root);
const url = `http://127.0.0.1:${server.address().port}/city.html`;
const reports = [];
try {
  for (let i = 0; i < runs; ++i) {
    const r = await one(url);
    reports.push(r);
    console.log(`run ${i + 1}: fps=${r.fps} median_ms=${r.median_ms} p95_ms=${r.p95_ms} draw_calls=${r.draw_calls} ` +
                `first_draw_s=${r.first_draw_s} viewport=${r.viewport}`);
  }
} finally {
  server.close();
}
const median = (key) => reports.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(reports.length / 2)];
console.log(`median of ${reports.length}: fps=${median("fps")} median_ms=${median("median_ms")} ` +
            `first_draw_s=${median("first_draw_s")} draw_calls=${median("draw_calls")}`);
