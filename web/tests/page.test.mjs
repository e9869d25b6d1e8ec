// The page in headless Chromium, opened from a copy of the built folder on
// disk: it packs the examples into the bytes prgpack writes, reports what
// the tools report, unpacks archives into the original programs and refuses
// damaged files with the tools' messages, all without any network.
//
// Environment: PRGPACK_WEB_DIR (the built page, default build/web),
// PRGPACK_SOURCE_DIR (the repository), PRGPACK_BIN and PRGUNPACK_BIN (the
// tools, default build/default/), PRGPACK_WEB_TEST_DIR (artefacts such as
// the screenshot, default build/web-test), CHROMIUM (default
// /usr/bin/chromium).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(process.env.PRGPACK_SOURCE_DIR || path.join(here, "..", ".."));
const webDir = path.resolve(process.env.PRGPACK_WEB_DIR || path.join(source, "build", "web"));
const prgpack = process.env.PRGPACK_BIN || path.join(source, "build", "default", "prgpack");
const prgunpack = process.env.PRGUNPACK_BIN || path.join(source, "build", "default", "prgunpack");
const artefacts = path.resolve(process.env.PRGPACK_WEB_TEST_DIR || path.join(source, "build", "web-test"));
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const examplesDir = path.join(source, "examples");
const EXAMPLES = ["beep.92p", "counter.92p", "drawline.92p", "hello.92p"];

// The page's test hook stamps archives with this time, and prgpack does so
// with SOURCE_DATE_EPOCH: Fri Mar  5 14:07:09 1999 UTC.
const FIXED_TIME = 920642829;
const FIXED_STAMP = "Fri Mar  5 14:07:09 1999";

let work;       // scratch folder of this run
let site;       // the copy of the page that is opened
let browser;
let page;
let downloads;  // where Chromium saves downloads
const requests = [];  // every request the page made

// ---- Helpers -----------------------------------------------------------------

// Runs a tool; prgpack stamps its archive with the page's fixed time.
function run(binary, args, cwd) {
  const env = Object.assign({}, process.env, { SOURCE_DATE_EPOCH: String(FIXED_TIME) });
  const result = spawnSync(binary, args, { cwd, encoding: "latin1", env });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout, err: result.stderr };
}

// What a tool printed below its banner.
function belowBanner(out) {
  const end = "-----\n\n";
  return out.slice(out.indexOf(end) + end.length);
}

// A .92p file holding a small Fargo 0.1.x program with the comment given.
function fargoProgram(comment) {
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
function variableData(file) {
  return Buffer.from(file).subarray(86, file.length - 2);
}

async function until(condition, what, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() - start > timeout) throw new Error("timed out waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function state() {
  return page.evaluate(() => document.body.dataset.state);
}

async function untilState(...names) {
  return until(async () => names.includes(await state()) && (await state()), "page state " + names.join("/"));
}

async function textOf(selector) {
  return page.$eval(selector, (node) => node.textContent);
}

async function visible(selector) {
  return page.$eval(selector, (node) => !node.closest("[hidden]"));
}

// Clicks a link or button that downloads, and returns the saved file's bytes.
async function download(selector, name) {
  const target = path.join(downloads, name);
  fs.rmSync(target, { force: true });
  await page.click(selector);
  await until(() => fs.existsSync(target) && !fs.existsSync(target + ".crdownload"), "download of " + name);
  return fs.readFileSync(target);
}

async function openPage() {
  await page.goto(pathToFileURL(path.join(site, "index.html")).href + "?time=" + FIXED_TIME);
  await untilState("idle");
}

async function choosePrograms(paths) {
  const input = await page.$("#pack-files");
  await input.uploadFile(...paths);
  await until(() => page.$$eval("#pack-list tbody pre", (cells) =>
    cells.length > 0 && cells.every((c) => !c.textContent.endsWith("  ..."))), "the files to be read");
}

// Drops files (given as names and bytes) on a drop zone, as a user would.
async function dropFiles(selector, files) {
  await page.evaluate((selector, files) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
    const zone = document.querySelector(selector);
    zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, selector, files.map((f) => ({ name: f.name, bytes: Array.from(f.bytes) })));
}

async function rowTexts() {
  return page.$$eval("#pack-list tbody pre", (cells) => cells.map((c) => c.textContent));
}

// The progress line's texts in the order shown.
async function watchProgress() {
  await page.evaluate(() => {
    window.progressTexts = [];
    const label = document.getElementById("pack-progress-text");
    new MutationObserver(() => window.progressTexts.push(label.textContent))
      .observe(label, { childList: true, characterData: true, subtree: true });
  });
}

async function pack() {
  await page.click("#pack-button");
  return untilState("packed", "failed");
}

// prgpack run on copies of the examples named as the page shows them.
function toolArchive(extra) {
  const dir = fs.mkdtempSync(path.join(work, "tool-"));
  for (const name of EXAMPLES) fs.copyFileSync(path.join(examplesDir, name), path.join(dir, name));
  const result = run(prgpack, [...EXAMPLES, "-oarchive.92s", ...extra], dir);
  assert.equal(result.status, 0, result.err);
  return { dir, result, bytes: fs.readFileSync(path.join(dir, "archive.92s")) };
}

// ---- Setup ---------------------------------------------------------------------

before(async () => {
  for (const tool of [prgpack, prgunpack]) {
    assert.ok(fs.existsSync(tool), tool + " is missing: build the default preset first");
  }
  assert.ok(fs.existsSync(path.join(webDir, "index.html")), "the page is missing: build the web preset first");
  work = fs.mkdtempSync(path.join(os.tmpdir(), "prgpack-web-"));
  site = path.join(work, "site");
  downloads = path.join(work, "downloads");
  fs.cpSync(webDir, site, { recursive: true });
  fs.mkdirSync(downloads);
  fs.mkdirSync(artefacts, { recursive: true });

  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args,
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1400 });
  page.on("pageerror", (error) => { throw error; });
  // No network: anything but the page's own files and blobs is refused.
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    requests.push(request.url());
    if (/^(file|blob|data):/.test(request.url())) request.continue();
    else request.abort();
  });
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// ---- Tests ---------------------------------------------------------------------

describe("the page", () => {
  test("is one small folder that loads nothing from the network", async () => {
    let total = 0;
    for (const name of fs.readdirSync(webDir)) total += fs.statSync(path.join(webDir, name)).size;
    assert.ok(total < 1024 * 1024, "the folder holds " + total + " bytes");
    await openPage();
    assert.match(await textOf("#version"), /^\d+\.\d+\.\d+$/);
    assert.deepEqual(requests.filter((url) => !/^(file|blob|data):/.test(url)), []);
  });

  test("packs the examples into prgpack's archive, with its messages and progress", async () => {
    const tool = toolArchive([]);
    await openPage();
    await choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));

    // Per file, what prgpack prints while loading it.
    const toolLines = belowBanner(tool.result.out).split("\n");
    const expectedRows = EXAMPLES.map((name) => {
      const at = toolLines.indexOf("Loading `" + name + "' ...");
      return toolLines[at] + "\n" + toolLines[at + 1];
    });
    assert.deepEqual(await rowTexts(), expectedRows);

    await watchProgress();
    assert.equal(await pack(), "packed", await textOf("#pack-error"));
    // The engine's progress values, as the tool's progress line shows them.
    const toolProgress = tool.result.out.split(/[\r\n]/).filter((line) => line.startsWith("Compressing"));
    const pageProgress = await page.evaluate(() => window.progressTexts);
    assert.deepEqual(pageProgress.map((t) => t.trim()), toolProgress.map((t) => t.trim()));

    // The transcript ends as the tool's output does.
    const tail = tool.result.out.split("\n").slice(-3, -1);
    assert.deepEqual((await textOf("#pack-transcript")).split("\n").slice(-2), tail);

    const archive = await download("#pack-download", "archive.92s");
    assert.deepEqual(archive, tool.bytes);
    assert.equal(archive.subarray(32, 56).toString("latin1"), FIXED_STAMP);

    // The chart: every program in archive order, its bytes and its packed bytes.
    const chart = await page.$$eval("#pack-chart tbody tr", (rows) =>
      rows.map((r) => Array.from(r.children).slice(0, 3).map((c) => c.textContent)));
    assert.deepEqual(chart.map((r) => r[0]), ["beep", "counter", "drawline", "hello"]);
    for (const [name, raw, packed] of chart) {
      const file = fs.readFileSync(path.join(examplesDir, name + ".92p"));
      assert.equal(Number(raw), file.length - 88, name);
      assert.ok(Number(packed) > 0 && Number(packed) < Number(raw), name + " packs to " + packed);
    }
    await page.screenshot({ path: path.join(artefacts, "packed.png"), fullPage: true });
  });

  test("leaves the comments out as prgpack -n does, packing from the keyboard", async () => {
    const tool = toolArchive(["-n"]);
    await openPage();
    await choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));
    await page.focus("#no-comments");
    await page.keyboard.press("Space");
    await page.focus("#archive-name");
    await page.keyboard.press("Enter");
    assert.equal(await untilState("packed", "failed"), "packed");
    const archive = await download("#pack-download", "archive.92s");
    assert.deepEqual(archive, tool.bytes);
  });

  test("packs harder as prgpack -x does, the box ticked from the keyboard", async () => {
    const tool = toolArchive(["-x"]);
    assert.ok(tool.bytes.length < toolArchive([]).bytes.length);
    await openPage();
    await choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));
    await page.focus("#dense");
    await page.keyboard.press("Space");
    assert.equal(await page.$eval("#dense", (box) => box.checked), true);
    assert.equal(await pack(), "packed", await textOf("#pack-error"));
    const archive = await download("#pack-download", "archive.92s");
    assert.deepEqual(archive, tool.bytes);
    // The statistics line is the tool's.
    assert.equal((await textOf("#pack-transcript")).split("\n").slice(-1)[0], tool.result.out.split("\n").slice(-2)[0]);
  });

  // The WebAssembly build (32-bit sizes) against the native tool on real programs.
  test("packs the sample programs as prgpack does", async () => {
    const folder = path.join(source, "tests", "data", "programs");
    const names = fs.readdirSync(folder).filter((f) => f.endsWith(".92p")).sort();
    assert.equal(names.length, 14);
    const result = run(prgpack, [...names.map((n) => path.join(folder, n)), "-o" + path.join(work, "samples.92s")], work);
    assert.equal(result.status, 0, result.err);
    await openPage();
    await page.$eval("#archive-name", (input) => { input.value = "samples.92s"; });
    await choosePrograms(names.map((n) => path.join(folder, n)));
    assert.equal(await pack(), "packed", await textOf("#pack-error"));
    const archive = await download("#pack-download", "samples.92s");
    assert.deepEqual(archive, fs.readFileSync(path.join(work, "samples.92s")));
  });

  test("unpacks an archive: prgunpack's listing and test, each program and a zip of all", async () => {
    const tool = toolArchive([]);
    await openPage();
    await page.$("#unpack-file").then((input) => input.uploadFile(path.join(tool.dir, "archive.92s")));
    assert.equal(await untilState("unpacked", "unpack-failed"), "unpacked");

    const listed = run(prgunpack, ["archive.92s", "-l"], tool.dir);
    const tested = run(prgunpack, ["archive.92s", "-t"], tool.dir);
    assert.equal(await textOf("#unpack-listing"), belowBanner(listed.out).replace(/\n$/, ""));
    assert.equal(await textOf("#unpack-report"), belowBanner(tested.out).replace(/\n$/, ""));
    assert.equal(await visible("#unpack-error"), false);

    const extracted = path.join(tool.dir, "out");
    assert.equal(run(prgunpack, ["archive.92s", "-dout"], tool.dir).status, 0);
    const links = await page.$$eval("#unpack-list a", (as) => as.map((a) => a.getAttribute("download")));
    assert.deepEqual(links, EXAMPLES);
    for (const [index, name] of links.entries()) {
      const file = await download(`#unpack-list li:nth-child(${index + 1}) a`, name);
      assert.deepEqual(variableData(file), variableData(fs.readFileSync(path.join(examplesDir, name))), name);
      assert.deepEqual(file, fs.readFileSync(path.join(extracted, name)), name);
    }

    const zip = await download("#unpack-zip", "archive.zip");
    const zipPath = path.join(work, "archive.zip");
    fs.writeFileSync(zipPath, zip);
    execFileSync("unzip", ["-tq", zipPath]);
    for (const name of EXAMPLES) {
      assert.deepEqual(execFileSync("unzip", ["-p", zipPath, name]), fs.readFileSync(path.join(extracted, name)), name);
    }
  });

  test("a damaged program file shows the reader's message and blocks packing until removed", async () => {
    await openPage();
    const good = fs.readFileSync(path.join(examplesDir, "hello.92p"));
    const bad = Buffer.from(good);
    bad[bad.length - 1] ^= 0x01;
    await dropFiles("#pack-drop", [{ name: "hello.92p", bytes: good }, { name: "broken.92p", bytes: bad }]);
    await until(async () => (await rowTexts()).length === 2 && !(await rowTexts()).some((t) => t.endsWith("  ...")),
                "the dropped files to be read");
    assert.deepEqual(await rowTexts(), [
      "Loading `hello.92p' ...\n  Comment: `Hello, world'",
      "Loading `broken.92p' ...\nERROR: Invalid checksum",
    ]);
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), true);
    await page.click("button[aria-label='Remove broken.92p']");
    assert.deepEqual(await rowTexts(), ["Loading `hello.92p' ...\n  Comment: `Hello, world'"]);
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), false);
  });

  test("a damaged archive shows prgunpack's message and offers nothing", async () => {
    const tool = toolArchive([]);
    const bad = Buffer.from(tool.bytes);
    bad[100] ^= 0x10;
    fs.writeFileSync(path.join(tool.dir, "bad.92s"), bad);
    const tested = run(prgunpack, ["bad.92s", "-t"], tool.dir);
    assert.equal(tested.status, 1);
    await openPage();
    await dropFiles("#unpack-drop", [{ name: "bad.92s", bytes: bad }]);
    assert.equal(await untilState("unpacked", "unpack-failed"), "unpack-failed");
    assert.equal("\n" + (await textOf("#unpack-error")) + "\n\n", tested.err);
    assert.equal(await textOf("#unpack-report"), belowBanner(tested.out).replace(/\n$/, ""));
    assert.equal(await visible("#unpack-files"), false);
    assert.equal(await page.$$eval("#unpack-list a", (as) => as.length), 0);
  });

  // Each refusal of the archive as a whole: the same message as prgpack's,
  // beside the Pack button, and nothing to download.
  test("the archive's own refusals appear beside it, with nothing to download", async () => {
    const cases = [
      { label: "257 programs", file: fs.readFileSync(path.join(examplesDir, "hello.92p")), count: 257,
        message: "Too many files" },
      // Comments that make the archive pass 65535 bytes, as in prgpack's own tests.
      { label: "long comments", file: fargoProgram("c".repeat(300)), count: 220,
        message: "Outut file became too big (>65535 bytes)" },
    ];
    for (const { label, file, count, message } of cases) {
      const dir = fs.mkdtempSync(path.join(work, "refused-"));
      const paths = Array.from({ length: count }, (_, i) => path.join(dir, "p" + i + ".92p"));
      for (const p of paths) fs.writeFileSync(p, file);
      assert.equal(run(prgpack, [...paths, "-oout.92s"], dir).err, "\nERROR: " + message + "\n\n", label);

      await openPage();
      await choosePrograms(paths);
      assert.equal(await pack(), "failed", label);
      assert.equal(await textOf("#pack-error"), "ERROR: " + message, label);
      assert.equal(await visible("#pack-result"), false, label);
    }

    // The library's own refusal of an empty archive name.
    await page.click("button[aria-label='Remove p0.92p']");
    await page.$eval("#archive-name", (input) => { input.value = ""; });
    assert.equal(await pack(), "failed");
    assert.equal(await textOf("#pack-error"), "ERROR: No archive name given");
  });

  test("every control has a label", async () => {
    await openPage();
    const unlabelled = await page.$$eval("input, button", (controls) =>
      controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.textContent.trim())
        .map((c) => c.id || c.outerHTML));
    assert.deepEqual(unlabelled, []);
  });
});
