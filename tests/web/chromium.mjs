// Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe): no
// download, no port. Shared by the browser test and the host's whole-program check.
//   const browser = new Browser(profileFolder);   // CHROMIUM=path overrides "chromium"
//   await browser.send(method, params, sessionId); browser.listeners.push(fn); await browser.close();
import { spawn } from "node:child_process";

const browserPath = process.env.CHROMIUM || "chromium";

export class Browser {
  constructor(profile) {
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
      "--window-size=640,480",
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
