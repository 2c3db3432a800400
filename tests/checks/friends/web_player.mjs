// The web player of the friends room check: opens the page city-host serves in headless Chromium
// with the game's key and phone scripts (the page's harness: `cityHarnessKeys`, `cityHarnessPhone`,
// in the forms of CITY_KEYS and CITY_PHONE) and prints what the game prints on the console, one
// "PAGE <line>" each. Besides, counted on the page:
//   PAGE CITY PEERS t=<s> peers=<n>        whenever the body's "data-peers" changes
//   PAGE CITY SENDS t=<s> lines=<n> rate=<n/s>
//                                          every 5 s from the first room line the game hands to
//                                          `citySendRoom` (t counted from it): the lines of those 5 s
// until SECONDS have passed or the process gets SIGTERM; then closes the browser.
//   node web_player.mjs URL KEYS PHONE SECONDS
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Browser, openPage, sleep } from "../../web/chromium.mjs";

const [url, keys, phone, seconds] = [process.argv[2], process.argv[3], process.argv[4], Number(process.argv[5] || 60)];
const WINDOW = 5; // s of each SENDS line
const profile = mkdtempSync(join(tmpdir(), "city-web-player-"));
const browser = new Browser(profile);
let ended = false;
process.on("SIGTERM", () => (ended = true));
const say = (line) => process.stdout.write(`PAGE ${line}\n`);

// Runs in the page before its own scripts: the harness scripts, and a counter around whatever the
// page installs as `citySendRoom`.
const setup = `(() => {
  window.cityHarnessKeys = ${JSON.stringify(readFileSync(keys, "utf8"))};
  window.cityHarnessPhone = ${JSON.stringify(readFileSync(phone, "utf8"))};
  window.cityRoomSends = [];
  let send;
  Object.defineProperty(window, "citySendRoom", {
    configurable: true,
    get: () => send,
    set: (f) => {
      send = typeof f !== "function" ? f : function (line) {
        window.cityRoomSends.push(performance.now());
        return f.apply(this, arguments);
      };
    },
  });
})();`;
const poll = `JSON.stringify({
  peers: document.body ? document.body.getAttribute("data-peers") : null,
  now: performance.now(),
  sends: window.cityRoomSends ? window.cityRoomSends.splice(0) : [],
})`;

let code = 0;
try {
  const sessionId = await openPage(browser, say);
  await browser.send("Page.addScriptToEvaluateOnNewDocument", { source: setup }, sessionId);
  await browser.send("Page.navigate", { url }, sessionId);
  const begin = Date.now();
  let peers = null;
  let first = -1; // page ms of the first room line
  let windowEnd = 0;
  let inWindow = 0;
  while (!ended && Date.now() - begin < seconds * 1000) {
    await sleep(250);
    const { result } = await browser.send("Runtime.evaluate", { expression: poll, returnByValue: true }, sessionId);
    if (!result || typeof result.value !== "string") continue;
    const seen = JSON.parse(result.value);
    if (seen.peers !== null && seen.peers !== peers) say(`CITY PEERS t=${((Date.now() - begin) / 1000).toFixed(2)} peers=${seen.peers}`);
    peers = seen.peers;
    for (const at of seen.sends) {
      if (first < 0) {
        first = at;
        windowEnd = at + WINDOW * 1000;
      }
      while (at >= windowEnd) {
        say(`CITY SENDS t=${((windowEnd - first) / 1000).toFixed(0)} lines=${inWindow} rate=${(inWindow / WINDOW).toFixed(2)}`);
        inWindow = 0;
        windowEnd += WINDOW * 1000;
      }
      inWindow += 1;
    }
    // A window that has passed without a line is printed too.
    while (first >= 0 && seen.now >= windowEnd) {
      say(`CITY SENDS t=${((windowEnd - first) / 1000).toFixed(0)} lines=${inWindow} rate=${(inWindow / WINDOW).toFixed(2)}`);
      inWindow = 0;
      windowEnd += WINDOW * 1000;
    }
  }
} catch (e) {
  say(`failed: ${e && e.message ? e.message : e}`);
  code = 1;
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(code);
