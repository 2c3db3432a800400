// The page of the map-tab check: opens a map tab's page that city-host serves in headless Chromium
// and prints what the game prints on the page's console, one "PAGE <line>" each, and what the
// game hands the page's map-tab functions:
//   PAGE CITY TABVIEW revision=<n> x=<m> z=<m> span=<m> place=<-2..4|none> focus=<x,z|->
//                     orbit=<rad>
//   PAGE CITY TABPIN revision=<n> pins=<i,j,...>
//   PAGE CITY TABSTREET waiting=<0|1>
// A moment after a view wider than 3000 m is reported it pictures the page (wide.png in OUT). Once
// the game's "CITY TAB" line shows the street view (detail 1) with the street's actors drawn
// on the aerial roads, it pictures the page (live.png in OUT), taps the middle of the canvas,
// where the host's pair of pins lies, pictures it again (tapped.png) once the tap is reported and
// ends with "PAGE CITY TABDONE tapped=<0|1>"; or after SECONDS.
//   node tab_page.mjs URL OUT SECONDS
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Browser, openPage, sleep } from "../../web/chromium.mjs";

const [url, out, seconds] = [process.argv[2], process.argv[3], Number(process.argv[4] || 120)];
const [WIDTH, HEIGHT] = [800, 600];
const profile = mkdtempSync(join(tmpdir(), "city-tab-page-"));
const browser = new Browser(profile, `${WIDTH},${HEIGHT}`);
const say = (line) => process.stdout.write(`PAGE ${line}\n`);

// Runs in the page before its own scripts: whatever the page installs as a map-tab function also
// prints what the game hands it.
const setup = `(() => {
  const view = (text) => {
    const v = JSON.parse(text);
    const c = v[4];
    return "CITY TABVIEW revision=" + v[0] + " x=" + v[1] + " z=" + v[2] + " span=" + v[3] +
      " place=" + (c.length ? c[2] : "none") + " focus=" + (c.length ? c[0] + "," + c[1] : "-") + " orbit=" + v[5];
  };
  const pin = (text) => {
    const v = JSON.parse(text);
    return "CITY TABPIN revision=" + v[0] + " pins=" + v[1].join(",");
  };
  const street = (waiting) => "CITY TABSTREET waiting=" + (waiting === true ? 1 : 0);
  for (const [name, line] of [["cityTabPost", view], ["cityPin", pin], ["cityStreet", street]]) {
    let kept;
    Object.defineProperty(window, name, {
      configurable: true,
      get: () => kept,
      set: (f) => {
        kept = typeof f !== "function" ? f : function (value) {
          try { console.log(line(value)); } catch (e) { console.log("CITY TABODD " + name); }
          return f.apply(this, arguments);
        };
      },
    });
  }
})();`;

let street = false; // the street view with the street's actors on the aerial roads
let wide = 0; // ms of the clock when the wide view was reported
let tapped = false;
let code = 0;
const picture = async (sessionId, name) => {
  const { data } = await browser.send("Page.captureScreenshot", { format: "png" }, sessionId);
  writeFileSync(join(out, name), Buffer.from(data, "base64"));
};
try {
  const sessionId = await openPage(browser, (text) => {
    say(text);
    const tab = /^CITY TAB .*detail=1\.00 .*mirrored=([0-9]+)/.exec(text);
    if (tab && Number(tab[1]) > 0) street = true;
    if (text.startsWith("CITY TABPIN ")) tapped = true;
    const view = /^CITY TABVIEW .* span=([0-9]+) /.exec(text);
    if (view && Number(view[1]) >= 3000 && !wide) wide = Date.now();
  });
  await browser.send("Page.addScriptToEvaluateOnNewDocument", { source: setup }, sessionId);
  await browser.send("Page.navigate", { url }, sessionId);
  const end = Date.now() + seconds * 1000;
  let pictured = false;
  while (!street && Date.now() < end) {
    await sleep(250);
    // The wide view, a moment after it was reported (the host holds the next request 3 s).
    if (wide && !pictured && Date.now() - wide > 1500) {
      pictured = true;
      await picture(sessionId, "wide.png");
    }
  }
  if (street) {
    await sleep(1500); // a few frames of the street's actors moving on the aerial roads
    await picture(sessionId, "live.png");
    // The middle of the page's own area, which the window's frame makes smaller than the window.
    const { result } = await browser.send(
      "Runtime.evaluate",
      { expression: "JSON.stringify([window.innerWidth, window.innerHeight])", returnByValue: true },
      sessionId,
    );
    const [w, h] = JSON.parse(result.value);
    const at = { x: w / 2, y: h / 2, button: "left", clickCount: 1 };
    await browser.send("Input.dispatchMouseEvent", { type: "mouseMoved", ...at, button: "none" }, sessionId);
    await browser.send("Input.dispatchMouseEvent", { type: "mousePressed", ...at }, sessionId);
    await sleep(120);
    await browser.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...at }, sessionId);
    for (const stop = Date.now() + 15000; !tapped && Date.now() < stop; ) await sleep(250);
    await sleep(500);
    await picture(sessionId, "tapped.png");
  }
  say(`CITY TABDONE tapped=${tapped ? 1 : 0}`);
} catch (e) {
  say(`failed: ${e && e.message ? e.message : e}`);
  code = 1;
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(code);
