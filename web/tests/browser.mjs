// What the browser tests share: the paths of the page and the tools, the
// tools run as the tests run them, headless Chromium, and a driver of the
// page as a user works it.
//
// Environment: PRGPACK_WEB_DIR (the built page, default build/web),
// PRGPACK_SOURCE_DIR (the repository), PRGPACK_BIN and PRGUNPACK_BIN (the
// tools, default build/default/), PRGPACK_WEB_TEST_DIR (artefacts such as
// the screenshots, default build/web-test), CHROMIUM (default
// /usr/bin/chromium).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const source = path.resolve(process.env.PRGPACK_SOURCE_DIR || path.join(here, "..", ".."));
export const webDir = path.resolve(process.env.PRGPACK_WEB_DIR || path.join(source, "build", "web"));
export const prgpack = process.env.PRGPACK_BIN || path.join(source, "build", "default", "prgpack");
export const prgunpack = process.env.PRGUNPACK_BIN || path.join(source, "build", "default", "prgunpack");
export const artefacts = path.resolve(process.env.PRGPACK_WEB_TEST_DIR || path.join(source, "build", "web-test"));
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
export const examplesDir = path.join(source, "examples");
export const samplesDir = path.join(source, "tests", "data", "programs");
const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
export const EXAMPLES = ["beep.92p", "counter.92p", "drawline.92p", "hello.92p"];

// The page's test hook stamps archives with this time, and prgpack does so
// with SOURCE_DATE_EPOCH: Fri Mar  5 14:07:09 1999 UTC.
export const FIXED_TIME = 920642829;
export const FIXED_STAMP = "Fri Mar  5 14:07:09 1999";

// ---- The tools and test files ---------------------------------------------------

// Runs a tool; prgpack stamps its archive with the page's fixed time.
export function run(binary, args, cwd) {
  const env = Object.assign({}, process.env, { SOURCE_DATE_EPOCH: String(FIXED_TIME) });
  const result = spawnSync(binary, args, { cwd, encoding: "latin1", env });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout, err: result.stderr };
}

// What a tool printed below its banner.
export function belowBanner(out) {
  const end = "-----\n\n";
  return out.slice(out.indexOf(end) + end.length);
}

// What a tool printed below its banner as a terminal shows it: a line that
// a carriage return rewrote shows its last text.
export function asShown(out) {
  return belowBanner(out).replace(/\n$/, "").split("\n").map((line) => line.slice(line.lastIndexOf("\r") + 1)).join("\n");
}

// A .92p file holding a small Fargo 0.1.x program with the comment given.
export function fargoProgram(comment) {
  const code = [0x4e, 0x75];
  const body = [0x00, 0x50, 0x31, 0x30, 0, 0, 0, 0, 0, 0, 0, 0];
  const commentAt = 16 + code.length;  // counted from data offset 0
  body.push((commentAt - 2) >> 8, (commentAt - 2) & 0xff, ...code, ...Buffer.from(comment, "latin1"), 0x00, 0xdc);
  const data = [body.length >> 8, body.length & 0xff, ...body];
  const header = Buffer.alloc(86);
  header.write("**TI92**", 0, "latin1");
  header[8] = 1;
  header.write("main", 10, "latin1");
  header.writeUInt16LE(1, 58);
  header.writeUInt32LE(82, 60);
  header.write("wordy", 64, "latin1");
  header[72] = 0x12;
  header.writeUInt32LE(86 + data.length + 2, 76);
  header[80] = 0xa5;
  header[81] = 0x5a;
  const sum = data.reduce((s, b) => (s + b) & 0xffff, 0);
  return Buffer.concat([header, Buffer.from(data), Buffer.from([sum & 0xff, sum >> 8])]);
}

// The variable data of a .92p file: behind the 86-byte header, before the checksum.
export function variableData(file) {
  return Buffer.from(file).subarray(86, file.length - 2);
}

export async function until(condition, what, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() - start > timeout) throw new Error("timed out waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// ---- Chromium ----------------------------------------------------------------------

// Headless Chromium with a profile and a downloads folder in a scratch
// folder of its own, and a copy of the page there. close() removes it all.
export async function startBrowser() {
  for (const tool of [prgpack, prgunpack]) {
    assert.ok(fs.existsSync(tool), tool + " is missing: build the default preset first");
  }
  assert.ok(fs.existsSync(path.join(webDir, "index.html")), "the page is missing: build the web preset first");
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "prgpack-web-"));
  const site = path.join(work, "site");
  const downloads = path.join(work, "downloads");
  fs.cpSync(webDir, site, { recursive: true });
  fs.mkdirSync(downloads);
  fs.mkdirSync(artefacts, { recursive: true });

  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args,
  });
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  return {
    browser, work, site, downloads,
    async close() {
      await browser.close();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

// A new tab that may reach the page's files (file:, blob:, data:) and
// nothing else; `requests` records every address it asked for, `problems`
// every uncaught error and console error.
export async function fileOnlyPage(browser) {
  const page = await browser.newPage();
  const requests = [];
  const problems = [];
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push("console error: " + message.text());
  });
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    requests.push(request.url());
    if (/^(file|blob|data):/.test(request.url())) request.continue();
    else request.abort();
  });
  return { page, requests, problems };
}

// Lets a test keep the page packing for as long as it needs, however fast
// the machine: while window.holdPacks is true, the worker's answers to pack
// requests wait (progress messages pass) until window.releasePacks(), and
// while window.holdAnswers is true every answer does. window.workerLog
// counts the workers the page started and ended, and keeps what each pack
// request was answered ({ok, status, message}), held or not. Installed
// before the page's scripts run; the page itself is unchanged.
export async function installPackHold(page) {
  await page.evaluateOnNewDocument(() => {
    const RealWorker = window.Worker;
    const held = [];
    const log = { started: 0, ended: 0, packAnswers: [] };
    window.workerLog = log;
    window.holdPacks = false;
    window.holdAnswers = false;
    window.heldPacks = () => held.length;
    window.releasePacks = () => {
      window.holdPacks = false;
      window.holdAnswers = false;
      for (const deliver of held.splice(0)) deliver();
    };
    const holds = (data) => data && data.op !== "progress" && (window.holdAnswers || (window.holdPacks && data.op === "pack"));
    window.Worker = class extends RealWorker {
      constructor(...args) {
        super(...args);
        log.started++;
        this.addEventListener("message", (event) => {
          const { op, ok, status, message } = event.data || {};
          if (op === "pack") log.packAnswers.push({ ok, status, message });
        });
      }
      terminate() {
        log.ended++;
        super.terminate();
      }
      set onmessage(handler) {
        super.onmessage = (event) => {
          if (holds(event.data)) held.push(() => handler.call(this, event));
          else handler.call(this, event);
        };
      }
      get onmessage() { return super.onmessage; }
    };
  });
}

// ---- A web server ---------------------------------------------------------------

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml", ".png": "image/png",
};

// The headers with which a host makes the page cross-origin isolated.
export const ISOLATING_HEADERS = {
  "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
};

// The smallest static web server: the folder's files by name, "/" as
// index.html, 404 for anything else; "STATUS PATH" of every request it
// answers goes to `served`, and its files go with `headers`.
export function serve(folder, served, headers = {}) {
  return http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://host").pathname).replace(/^\/$/, "/index.html");
    const file = path.join(folder, path.normalize(name));
    const found = file.startsWith(folder + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile();
    served.push((found ? 200 : 404) + " " + name);
    if (!found) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream", ...headers });
    response.end(fs.readFileSync(file));
  });
}

// ---- The page, as a user works it -----------------------------------------------

export function driver(page, downloads, site) {
  const d = {
    page,

    async state() {
      return page.evaluate(() => document.body.dataset.state);
    },

    async untilState(...names) {
      return until(async () => names.includes(await d.state()) && (await d.state()), "page state " + names.join("/"));
    },

    async textOf(selector) {
      return page.$eval(selector, (node) => node.textContent);
    },

    async visible(selector) {
      return page.$eval(selector, (node) => !node.closest("[hidden]"));
    },

    // Clicks a link or button that downloads, and returns the saved file's bytes.
    async download(selector, name) {
      const target = path.join(downloads, name);
      fs.rmSync(target, { force: true });
      await page.click(selector);
      return d.downloaded(name);
    },

    // The bytes of a download that was started, once it is complete.
    async downloaded(name) {
      const target = path.join(downloads, name);
      await until(() => fs.existsSync(target) && !fs.existsSync(target + ".crdownload"), "download of " + name);
      return fs.readFileSync(target);
    },

    forgetDownload(name) {
      fs.rmSync(path.join(downloads, name), { force: true });
    },

    async openPage() {
      await page.goto(pathToFileURL(path.join(site, "index.html")).href + "?time=" + FIXED_TIME);
      await d.untilState("idle");
    },

    async choosePrograms(paths) {
      const input = await page.$("#pack-files");
      await input.uploadFile(...paths);
      await d.untilRead();
    },

    // Waits until every program in the list has been read.
    async untilRead() {
      await until(() => page.$$eval("#pack-list tbody tr", (rows) =>
        rows.length > 0 && rows.every((r) => !r.classList.contains("reading"))), "the files to be read");
    },

    // Drops files (given as names and bytes) on a drop zone, as a user would.
    async dropFiles(selector, files) {
      await page.evaluate((selector, files) => {
        const transfer = new DataTransfer();
        for (const { name, bytes } of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
        const zone = document.querySelector(selector);
        zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, selector, files.map((f) => ({ name: f.name, bytes: Array.from(f.bytes) })));
    },

    // The list of programs as it reads: per row the name, the comment ("" for
    // none), the size, the file name and the reader's error ("" for none).
    async rows() {
      return page.$$eval("#pack-list tbody tr", (rows) => rows.map((row) => {
        const text = (selector) => (row.querySelector(selector) || { textContent: "" }).textContent;
        return { name: text(".c-name"), comment: text(".comment"), size: text(".size"), file: text(".c-file"),
                 error: text(".reader-error") };
      }));
    },

    // The progress line's texts in the order shown.
    async watchProgress() {
      await page.evaluate(() => {
        window.progressTexts = [];
        const label = document.getElementById("pack-progress-text");
        new MutationObserver(() => window.progressTexts.push(label.textContent))
          .observe(label, { childList: true, characterData: true, subtree: true });
      });
    },

    async pack() {
      await page.click("#pack-button");
      return d.untilState("packed", "failed");
    },

    // Replaces the archive name as a user types it (a long one as pasted).
    async typeName(name) {
      await page.click("#archive-name", { clickCount: 3 });
      await page.keyboard.press("Backspace");
      if (name.length > 40) await page.keyboard.sendCharacter(name);
      else if (name !== "") await page.type("#archive-name", name);
    },

    // axe-core's violations in the page as it is now, as lines of text.
    async axe() {
      if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ path: axePath });
      const violations = await page.evaluate(async () => {
        // No preload: axe would fetch the style sheets, which pages from file:// may not.
        const result = await window.axe.run(document, { resultTypes: ["violations"], preload: false });
        return result.violations.map((v) => v.id + ": " + v.help + " (" +
          v.nodes.map((n) => n.target.join(" ")).join(", ") + ")");
      });
      return violations;
    },

    // The live region's texts from now on, in the order announced.
    async watchAnnouncements() {
      await page.evaluate(() => {
        window.announced = [];
        const region = document.getElementById("announcer");
        new MutationObserver(() => window.announced.push(region.textContent))
          .observe(region, { childList: true, characterData: true, subtree: true });
      });
    },

    async announcements() {
      return page.evaluate(() => window.announced);
    },

    // The id (or tag) of the element that has the keyboard.
    async focused() {
      return page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    },

    // Whether an element lies wholly inside the window.
    async inView(selector) {
      return page.$eval(selector, (node) => {
        const box = node.getBoundingClientRect();
        return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 &&
          box.right <= window.innerWidth;
      });
    },

    // Visible boxes with nothing in them: texts, tables and results.
    async emptyBoxes() {
      return page.$$eval("pre, table, tbody, ul, .result, .problem, .hint, .reason, .warning, .stale, figure", (nodes) =>
        nodes.filter((n) => n.getClientRects().length > 0 && !n.closest("[hidden]") && n.textContent.trim() === "")
          .map((n) => n.id || n.className || n.tagName));
    },

    // The accessible name the browser gives an element ("" for none, null
    // when it is not in the accessibility tree).
    async accessibleName(selector) {
      const node = await page.$(selector);
      const snapshot = await page.accessibility.snapshot({ root: node, interestingOnly: false });
      return snapshot ? snapshot.name || "" : null;
    },

    // Asserts that axe-core finds nothing wrong in the page as it is now.
    async expectAccessible(what) {
      assert.deepEqual(await d.axe(), [], "axe-core in " + what);
    },
  };
  return d;
}
