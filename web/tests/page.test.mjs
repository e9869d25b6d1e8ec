// The page in headless Chromium, opened from a copy of the built folder on
// disk: it packs the examples into the bytes prgpack writes, reports what
// the tools report (in plain words, and in the tools' own words folded
// away), unpacks archives into the original programs and refuses damaged
// files with the tools' messages, all without any network.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  EXAMPLES, FIXED_STAMP, artefacts, asShown, belowBanner, driver, examplesDir, fargoProgram, fileOnlyPage, prgpack,
  prgunpack, run, samplesDir, startBrowser, until, variableData, webDir,
} from "./browser.mjs";

let chromium;   // startBrowser()
let work;       // its scratch folder
let page;
let requests;   // every request the page made
let problems;   // its uncaught errors and console errors
let d;          // the page's driver

// The percentages of a progress line's texts, or "done".
function progressValues(texts) {
  return texts.map((t) => /done$/.test(t) ? "done" : (/(\d+) ?%$/.exec(t) || [])[1]).filter((v) => v !== undefined)
    .map((v) => v === "done" ? v : Number(v));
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
  chromium = await startBrowser();
  work = chromium.work;
  ({ page, requests, problems } = await fileOnlyPage(chromium.browser));
  await page.setViewport({ width: 1100, height: 1400 });
  page.on("pageerror", (error) => { throw error; });
  d = driver(page, chromium.downloads, chromium.site);
});

after(async () => {
  if (chromium) await chromium.close();
});

// ---- Tests ---------------------------------------------------------------------

describe("the page", () => {
  test("is one small folder that loads nothing from the network", async () => {
    let total = 0;
    for (const name of fs.readdirSync(webDir)) total += fs.statSync(path.join(webDir, name)).size;
    assert.ok(total < 1024 * 1024, "the folder holds " + total + " bytes");
    await d.openPage();
    // The library's numbers, and "~dev" behind them between releases (docs/releases.md).
    const suffix = (process.env.PRGPACK_VERSION_SUFFIX || "").replace(/[~.]/g, "\\$&");
    assert.match(await d.textOf("#version"), new RegExp("^\\d+\\.\\d+\\.\\d+" + suffix + "$"));
    assert.deepEqual(requests.filter((url) => !/^(file|blob|data):/.test(url)), []);
    assert.deepEqual(problems, []);
  });

  test("packs the examples into prgpack's archive, with its messages and progress", async () => {
    const tool = toolArchive([]);
    await d.openPage();
    await d.choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));

    // Per file, what prgpack reads of it: the comment it prints, the
    // calculator name and the size of the variable data.
    const toolLines = belowBanner(tool.result.out).split("\n");
    const expectedRows = EXAMPLES.map((name) => {
      const at = toolLines.indexOf("Loading `" + name + "' ...");
      const file = fs.readFileSync(path.join(examplesDir, name));
      return { name: name.replace(".92p", ""), comment: /^  Comment: `(.*)'$/.exec(toolLines[at + 1])[1],
               size: String(file.length - 88), file: name, error: "" };
    });
    assert.deepEqual(await d.rows(), expectedRows);

    await d.watchProgress();
    assert.equal(await d.pack(), "packed", await d.textOf("#pack-error"));
    // The engine's progress values, as the tool's progress line shows them.
    const toolProgress = tool.result.out.split(/[\r\n]/).filter((line) => line.startsWith("Compressing"));
    const pageProgress = await page.evaluate(() => window.progressTexts);
    assert.deepEqual(progressValues(pageProgress), progressValues(toolProgress));

    // The tool's own words: all it prints below its banner.
    assert.equal(await d.textOf("#pack-transcript"), asShown(tool.result.out));

    const archive = await d.download("#pack-download", "archive.92s");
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
    await d.openPage();
    await d.choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));
    await page.focus("#no-comments");
    await page.keyboard.press("Space");
    await page.focus("#archive-name");
    await page.keyboard.press("Enter");
    assert.equal(await d.untilState("packed", "failed"), "packed");
    const archive = await d.download("#pack-download", "archive.92s");
    assert.deepEqual(archive, tool.bytes);
  });

  test("packs harder as prgpack -x does, the box ticked from the keyboard", async () => {
    const tool = toolArchive(["-x"]);
    assert.ok(tool.bytes.length < toolArchive([]).bytes.length);
    await d.openPage();
    await d.choosePrograms(EXAMPLES.map((name) => path.join(examplesDir, name)));
    await page.focus("#dense");
    await page.keyboard.press("Space");
    assert.equal(await page.$eval("#dense", (box) => box.checked), true);
    assert.equal(await d.pack(), "packed", await d.textOf("#pack-error"));
    const archive = await d.download("#pack-download", "archive.92s");
    assert.deepEqual(archive, tool.bytes);
    // The statistics line is the tool's.
    assert.equal((await d.textOf("#pack-transcript")).split("\n").slice(-1)[0], tool.result.out.split("\n").slice(-2)[0]);
  });

  // The WebAssembly build (32-bit sizes) against the native tool on real programs.
  test("packs the sample programs as prgpack does", async () => {
    const folder = samplesDir;
    const names = fs.readdirSync(folder).filter((f) => f.endsWith(".92p")).sort();
    assert.equal(names.length, 14);
    const result = run(prgpack, [...names.map((n) => path.join(folder, n)), "-o" + path.join(work, "samples.92s")], work);
    assert.equal(result.status, 0, result.err);
    await d.openPage();
    await d.typeName("samples.92s");
    await d.choosePrograms(names.map((n) => path.join(folder, n)));
    assert.equal(await d.pack(), "packed", await d.textOf("#pack-error"));
    const archive = await d.download("#pack-download", "samples.92s");
    assert.deepEqual(archive, fs.readFileSync(path.join(work, "samples.92s")));
  });

  // The extra packing's progress rises through its whole search, as the
  // library counts its work (prgpack -x shows the same values), and is done
  // only at the end; the live region tells its quarters in order.
  test("packs the sample programs harder as prgpack -x does, the progress following the extra search", async () => {
    const names = fs.readdirSync(samplesDir).filter((f) => f.endsWith(".92p")).sort();
    const paths = names.map((n) => path.join(samplesDir, n));
    const dir = fs.mkdtempSync(path.join(work, "dense-"));
    const tool = run(prgpack, [...paths, "-odense.92s", "-x"], dir);
    assert.equal(tool.status, 0, tool.err);
    await d.openPage();
    await d.typeName("dense.92s");
    await d.choosePrograms(paths);
    await page.click("#dense");
    await d.watchProgress();
    await d.watchAnnouncements();
    await page.evaluate(() => {
      window.barValues = [];
      const bar = document.getElementById("pack-progress");
      new MutationObserver(() => window.barValues.push(bar.value)).observe(bar, { attributeFilter: ["value"] });
    });
    assert.equal(await d.pack(), "packed", await d.textOf("#pack-error"));
    assert.deepEqual(await d.download("#pack-download", "dense.92s"), fs.readFileSync(path.join(dir, "dense.92s")));

    const toolProgress = tool.out.split(/[\r\n]/).filter((line) => line.startsWith("Compressing"));
    const shown = progressValues(await page.evaluate(() => window.progressTexts));
    assert.deepEqual(shown, progressValues(toolProgress));
    assert.equal(shown.indexOf("done"), shown.length - 1);
    // The bar: set to 0 as the pack starts, then each of the library's
    // values once, rising through every tenth, and full at the very end.
    const bar = (await page.evaluate(() => window.barValues)).slice(1);
    for (let i = 1; i < bar.length; i++) assert.ok(bar[i] > bar[i - 1], "the bar falls back at " + i + ": " + bar[i]);
    assert.equal(bar[bar.length - 1], 1000);
    for (let tenth = 0; tenth < 10; tenth++) {
      assert.ok(bar.some((value) => Math.floor(value / 100) === tenth), "no value in the tenth from " + tenth * 10 + " %");
    }
    const said = await d.announcements();
    assert.deepEqual(said.filter((line) => line.startsWith("Packing")), [
      "Packing 14 programs\u2026", "Packing: 25 %", "Packing: 50 %", "Packing: 75 %", "Packing: checking the archive"]);
    assert.equal(said[said.length - 1], "Packed 14 programs into dense.92s, " +
      fs.statSync(path.join(dir, "dense.92s")).size.toLocaleString("en-US") + " bytes.");
  });

  test("unpacks an archive: prgunpack's listing and test, each program and a zip of all", async () => {
    const tool = toolArchive([]);
    await d.openPage();
    await page.$("#unpack-file").then((input) => input.uploadFile(path.join(tool.dir, "archive.92s")));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");

    const listed = run(prgunpack, ["archive.92s", "-l"], tool.dir);
    const tested = run(prgunpack, ["archive.92s", "-t"], tool.dir);
    assert.equal(await d.textOf("#unpack-listing"), belowBanner(listed.out).replace(/\n$/, ""));
    assert.equal(await d.textOf("#unpack-report"), belowBanner(tested.out).replace(/\n$/, ""));
    assert.equal(await d.visible("#unpack-error"), false);

    const extracted = path.join(tool.dir, "out");
    assert.equal(run(prgunpack, ["archive.92s", "-dout"], tool.dir).status, 0);
    // The table: per program the listing's name, comment, size and packed size.
    const toolRows = belowBanner(listed.out).split("\n").filter((line) => /^ +\d+ +\d+ +\d+  `/.test(line))
      .map((line) => /^ +\d+ +(\d+) +(\d+)  `(.*?)' +`(.*)'$/.exec(line).slice(1));
    const table = await page.$$eval("#unpack-list tr", (rows) => rows.map((row) =>
      [".size", ".c-packed", ".c-name", ".c-comment"].map((s) => row.querySelector(s).textContent.replace(/^packed /, ""))));
    assert.deepEqual(table, toolRows.map(([size, packed, name, comment]) =>
      [size, packed, name, comment === "" ? "no comment" : comment]));

    const links = await page.$$eval("#unpack-list a", (as) => as.map((a) => a.getAttribute("download")));
    assert.deepEqual(links, EXAMPLES);
    for (const [index, name] of links.entries()) {
      const file = await d.download(`#unpack-list tr:nth-child(${index + 1}) a`, name);
      assert.deepEqual(variableData(file), variableData(fs.readFileSync(path.join(examplesDir, name))), name);
      assert.deepEqual(file, fs.readFileSync(path.join(extracted, name)), name);
    }

    const zip = await d.download("#unpack-zip", "archive.zip");
    const zipPath = path.join(work, "archive.zip");
    fs.writeFileSync(zipPath, zip);
    execFileSync("unzip", ["-tq", zipPath]);
    for (const name of EXAMPLES) {
      assert.deepEqual(execFileSync("unzip", ["-p", zipPath, name]), fs.readFileSync(path.join(extracted, name)), name);
    }
  });

  test("a damaged program file shows the reader's message and blocks packing until removed", async () => {
    await d.openPage();
    const good = fs.readFileSync(path.join(examplesDir, "hello.92p"));
    const bad = Buffer.from(good);
    bad[bad.length - 1] ^= 0x01;
    await d.dropFiles("#pack-drop", [{ name: "hello.92p", bytes: good }, { name: "broken.92p", bytes: bad }]);
    await until(async () => (await d.rows()).length === 2, "the dropped files");
    await d.untilRead();
    // The reader's message is prgpack's.
    fs.writeFileSync(path.join(work, "broken.92p"), bad);
    assert.equal(run(prgpack, ["broken.92p", "-obroken.92s"], work).err, "\nERROR: Invalid checksum\n\n");
    const hello = { name: "hello", comment: "Hello, world", size: "244", file: "hello.92p", error: "" };
    assert.deepEqual(await d.rows(), [
      hello,
      { name: "broken.92p", comment: "", size: "", file: "", error: "Invalid checksum" },
    ]);
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), true);
    await page.click("button[aria-label='Remove broken.92p']");
    assert.deepEqual(await d.rows(), [hello]);
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), false);
  });

  test("a damaged archive shows prgunpack's message and offers nothing", async () => {
    const tool = toolArchive([]);
    const bad = Buffer.from(tool.bytes);
    bad[100] ^= 0x10;
    fs.writeFileSync(path.join(tool.dir, "bad.92s"), bad);
    const tested = run(prgunpack, ["bad.92s", "-t"], tool.dir);
    assert.equal(tested.status, 1);
    await d.openPage();
    await d.dropFiles("#unpack-drop", [{ name: "bad.92s", bytes: bad }]);
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed");
    assert.equal("\nERROR: " + (await d.textOf("#unpack-error-message")) + "\n\n", tested.err);
    assert.equal(await d.textOf("#unpack-report"), belowBanner(tested.out).replace(/\n$/, ""));
    assert.equal(await d.visible("#unpack-files"), false);
    assert.equal(await page.$$eval("#unpack-list a", (as) => as.length), 0);
  });

  // Each refusal of the archive as a whole: the same message as prgpack's,
  // beside the Pack button, and nothing to download. What the page knows
  // before packing (the number of programs, the name) turns Pack off with
  // the message as the reason; the rest comes from packing.
  test("the archive's own refusals appear beside it, with nothing to download", async () => {
    const cases = [
      { label: "257 programs", file: fs.readFileSync(path.join(examplesDir, "hello.92p")), count: 257,
        message: "Too many files", before: true },
      // Comments that make the archive pass 65535 bytes, as in prgpack's own tests.
      { label: "long comments", file: fargoProgram("c".repeat(300)), count: 220,
        message: "Outut file became too big (>65535 bytes)", before: false },
    ];
    for (const { label, file, count, message, before } of cases) {
      const dir = fs.mkdtempSync(path.join(work, "refused-"));
      const paths = Array.from({ length: count }, (_, i) => path.join(dir, "p" + i + ".92p"));
      for (const p of paths) fs.writeFileSync(p, file);
      assert.equal(run(prgpack, [...paths, "-oout.92s"], dir).err, "\nERROR: " + message + "\n\n", label);

      await d.openPage();
      await d.choosePrograms(paths);
      if (before) {
        assert.equal(await page.$eval("#pack-button", (b) => b.disabled), true, label);
        assert.ok((await d.textOf("#pack-reason")).startsWith(message + ":"), label);
      } else {
        assert.equal(await d.pack(), "failed", label);
        // In what prgpack prints (the refusal itself says it in the page's words).
        assert.equal(await d.textOf("#pack-error-errors"), "ERROR: " + message, label);
      }
      assert.equal(await d.visible("#pack-result"), false, label);
    }

    // The library's own words for an empty archive name.
    await d.typeName("");
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), true);
    assert.equal(await d.textOf("#pack-reason"), "No archive name given");
  });

  // Scripts and tests outside the page drive it by these.
  test("keeps the ids and states it is driven by", async () => {
    await d.openPage();
    const handles = await page.evaluate(() => {
      const kind = (id) => {
        const node = document.getElementById(id);
        if (!node) return "missing";
        const label = node.labels && node.labels[0];
        return node.tagName.toLowerCase() + (node.type ? ":" + node.type : "") +
          (label ? " labelled" + (label.htmlFor === id && label.getClientRects().length > 0 ? ", visibly" : "") : "");
      };
      return Object.fromEntries(["pack-files", "unpack-file", "archive-name", "no-comments", "dense", "pack-button",
        "pack-download", "pack-list", "unpack-listing", "unpack-error"].map((id) => [id, kind(id)]));
    });
    assert.deepEqual(handles, {
      "pack-files": "input:file labelled, visibly", "unpack-file": "input:file labelled, visibly",
      "archive-name": "input:text labelled, visibly", "no-comments": "input:checkbox labelled, visibly",
      "dense": "input:checkbox labelled, visibly", "pack-button": "button:submit", "pack-download": "a",
      "pack-list": "table", "unpack-listing": "pre", "unpack-error": "div",
    });
    assert.equal(await d.state(), "idle");
  });

  test("every control has a label", async () => {
    await d.openPage();
    const unlabelled = await page.$$eval("input, button", (controls) =>
      controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.textContent.trim())
        .map((c) => c.id || c.outerHTML));
    assert.deepEqual(unlabelled, []);
  });
});
