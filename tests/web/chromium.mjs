// Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe; no
// download, no port), and a static file server on loopback (a free port). Shared by the browser
// test, the host's whole-program check and the web page's frame measurement.
//   const browser = new Browser(profileFolder);   // CHROMIUM=path overrides "chromium"
//   await browser.send(method, params, sessionId); browser.listeners.push(fn); await browser.close();
//   const sessionId = await openPage(browser, (line) => ...);  // the page's console, line by line
import { spawn } from "node:child_process";
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";

const browserPath = process.env.CHROMIUM || "chromium";

// ---- a static server on loopback -------------------------------------------------------------------
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

export function serve(dir) {
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const file = normalize(join(dir, path));
    if (!(file === dir || file.startsWith(dir + sep))) {
      res.writeHead(403).end();
      return;
    }
    let size = -1;
    try {
      const st = statSync(file);
      if (st.isFile()) size = st.size;
    } catch {}
    if (size < 0) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] || "application/octet-stream",
      "Content-Length": size,
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => ok(server));
  });
}

// ---- Chromium over --remote-debugging-pipe ---------------------------------------------------------
export class Browser {
  // `windowSize` is "width,height" in CSS pixels.
  constructor(profile, windowSize = "640,480") {
    const args = [
      "--headless",
      "--use-angle=swiftshader",
      "--enable-unsafe-swiftshader",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      `--user-data-dir=${profile}`,
      "--remote-debugging-pipe",
      `--window-size=${windowSize}`,
    ];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    args.push("about:blank");
    this.proc = spawn(browserPath, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    this.stderr = "";
    this.proc.stderr.on("data", (d) => {
      this.stderr = (this.stderr + d.toString()).slice(-8000);
    });
    this.exited = new Promise((ok) => this.proc.once("exit", ok));
    this.out = this.proc.stdio[3];
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = "";
    this.proc.stdio[4].on("data", (chunk) => {
      buffer += chunk.toString();
      let end;
      while ((end = buffer.indexOf("\0")) >= 0) {
        const text = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        let msg;
        try {
          msg = JSON.parse(text);
        } catch {
          continue;
        }
        if (msg.id && this.pending.has(msg.id)) {
          const { ok, fail } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) fail(new Error(`${msg.error.message} (${msg.error.code})`));
          else ok(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      }
    });
    this.proc.once("exit", () => {
      for (const { fail } of this.pending.values()) fail(new Error("the browser exited"));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((ok, fail) => {
      this.pending.set(id, { ok, fail });
      this.out.write(JSON.stringify(msg) + "\0");
    });
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close"), new Promise((ok) => setTimeout(ok, 3000))]);
    } catch {}
    const timer = setTimeout(() => this.proc.kill("SIGKILL"), 5000);
    await this.exited;
    clearTimeout(timer);
  }
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Attaches to the browser's page and hands each line the page prints on its console (and each
// exception it throws, as "exception: ...") to `line`; answers the page's session, with its Runtime
// and Page domains enabled, ready to navigate.
export async function openPage(browser, line) {
  const { targetInfos } = await browser.send("Target.getTargets");
  const page = targetInfos.find((t) => t.type === "page");
  if (!page) throw new Error("no page target");
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  browser.listeners.push((msg) => {
    if (msg.sessionId !== sessionId) return;
    if (msg.method === "Runtime.consoleAPICalled") {
      line(msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || a.type)).join(" "));
    } else if (msg.method === "Runtime.exceptionThrown") {
      const d = msg.params.exceptionDetails;
      line(`exception: ${(d.exception && d.exception.description) || d.text}`);
    }
  });
  await browser.send("Runtime.enable", {}, sessionId);
  await browser.send("Page.enable", {}, sessionId);
  return sessionId;
}
