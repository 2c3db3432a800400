// The web page of the host's whole-program check: opens a page that city-host serves in headless
// Chromium and prints what the game prints on the page's console, one "PAGE <line>" each, and the
// page body's "data-symbols" (the minimap's kept marks) as "PAGE data-symbols=N" whenever it
// changes, for SECONDS seconds or until the process gets SIGUSR2 (or the file UNTIL appears); then
// closes the browser (with PNG, after a picture of the page; "-" for none). With AGAIN, it then opens
// the page once more in the same browser (its storage kept) and prints "AGAIN <line>" until the game
// says it is linked, or AGAIN seconds have passed.
//   node host_page.mjs URL SECONDS [PNG|-] [AGAIN] [UNTIL]
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Browser, openPage } from "../../web/chromium.mjs";

const [url, seconds, picture, again, until] = [
  process.argv[2],
  Number(process.argv[3] || 30),
  process.argv[4] && process.argv[4] !== "-" ? process.argv[4] : "",
  Number(process.argv[5] || 0),
  process.argv[6] || "",
];
const profile = mkdtempSync(join(tmpdir(), "city-host-page-"));
const browser = new Browser(profile);
let prefix = "PAGE";
let linked = null; // resolves the second visit early
let signalled = null; // ends the first visit early
let code = 0;
process.on("SIGUSR2", () => signalled && signalled());
// Waits `s` seconds, or less when `early` is given a way to end it.
const visit = (s, early) =>
  new Promise((ok) => {
    const timer = setTimeout(ok, s * 1000);
    early((v) => {
      clearTimeout(timer);
      ok(v);
    });
  });
try {
  const sessionId = await openPage(browser, (text) => {
    process.stdout.write(`${prefix} ${text}\n`);
    if (linked && text.startsWith("CITY HOST linked=1")) linked();
  });
  await browser.send("Page.navigate", { url }, sessionId);
  let symbols = null;
  let ended = false;
  signalled = () => (ended = true);
  for (const end = Date.now() + seconds * 1000; !ended && Date.now() < end; ) {
    await new Promise((ok) => setTimeout(ok, 250));
    if (until && existsSync(until)) ended = true;
    const { result } = await browser.send(
      "Runtime.evaluate",
      { expression: "document.body ? document.body.getAttribute('data-symbols') : null", returnByValue: true },
      sessionId,
    );
    const now = result && result.value !== undefined ? result.value : null;
    if (now !== null && now !== symbols) process.stdout.write(`PAGE data-symbols=${now}\n`);
    symbols = now;
  }
  if (picture) {
    const { data } = await browser.send("Page.captureScreenshot", { format: "png" }, sessionId);
    writeFileSync(picture, Buffer.from(data, "base64"));
  }
  if (again > 0) {
    prefix = "AGAIN";
    await browser.send("Page.navigate", { url }, sessionId);
    await visit(again, (end) => (linked = end));
  }
} catch (e) {
  process.stdout.write(`${prefix} failed: ${e && e.message ? e.message : e}\n`);
  code = 1;
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(code);
