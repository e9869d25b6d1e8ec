// The page's layout from phones to desktops, from file://: no sideways
// scrolling from 320 to 430 px wide (nor at 640, a 1280-px window at 200 %
// zoom) in any state; program rows as cards on phones; every touch target
// at least 44x44 CSS px; the tools' transcripts scrolling in their own box;
// names on one line in the tables from 700 to 1920 px; Pack kept in reach
// on a phone; axe-core finding nothing wrong on a phone and in dark mode. Screenshots of the phone
// (390x844) and the desktop (1280x800), light and dark, go to the artefacts
// folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  EXAMPLES, artefacts, driver, examplesDir, fargoProgram, fileOnlyPage, installPackHold, prgpack, run, startBrowser,
} from "./browser.mjs";

let chromium;
let work;
let page;
let problems;
let d;
let archive;     // prgpack's archive of the examples
let damaged;     // the same with a bit flipped
let awkward;     // programs with long names and comments

const TOUCH = 44;

before(async () => {
  chromium = await startBrowser();
  work = chromium.work;
  ({ page, problems } = await fileOnlyPage(chromium.browser));
  await installPackHold(page);
  d = driver(page, chromium.downloads, chromium.site);

  const result = run(prgpack, [...EXAMPLES.map((n) => path.join(examplesDir, n)), "-oexamples.92s"], work);
  assert.equal(result.status, 0, result.err);
  archive = path.join(work, "examples.92s");
  damaged = path.join(work, "damaged-archive-with-a-long-name.92s");
  const bytes = fs.readFileSync(archive);
  bytes[100] ^= 0x10;
  fs.writeFileSync(damaged, bytes);
  const broken = fs.readFileSync(path.join(examplesDir, "hello.92p"));
  broken[broken.length - 1] ^= 0x01;
  awkward = [
    ["a-program-file-whose-name-goes-on-and-on-without-a-single-space.92p",
     fargoProgram("A comment that runs on for a while, longer than a phone is wide, " + "x".repeat(60))],
    ["broken-file-with-a-name-too-long-for-any-phone-screen-at-all.92p", broken],
  ].map(([name, file]) => {
    fs.writeFileSync(path.join(work, name), file);
    return path.join(work, name);
  });
});

after(async () => {
  if (chromium) await chromium.close();
});

// Elements that reach past the window's left or right edge, other than
// inside a box that scrolls or clips on its own; boxes other than the
// transcripts that scroll sideways on their own (a long name or comment
// must wrap, not push the Remove buttons out of sight); and whether the page
// itself scrolls sideways.
async function sideways() {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const clipped = (node) => {
      for (let up = node.parentElement; up; up = up.parentElement) {
        if (getComputedStyle(up).overflowX !== "visible") return true;
      }
      return false;
    };
    const out = [];
    for (const node of document.body.querySelectorAll("*")) {
      const box = node.getBoundingClientRect();
      if (box.width === 0 || node.closest("[hidden]") || clipped(node)) continue;
      if (box.right > width + 0.5 || box.left < -0.5) out.push((node.id || node.tagName) + " " + box.left + "-" + box.right);
    }
    for (const node of document.body.querySelectorAll("*")) {
      if (node.tagName === "PRE" || node.closest("[hidden]")) continue;
      const overflow = getComputedStyle(node).overflowX;
      if ((overflow === "auto" || overflow === "scroll") && node.scrollWidth > node.clientWidth + 1) {
        out.push((node.id || node.className || node.tagName) + " scrolls sideways: " + node.scrollWidth + " > " + node.clientWidth);
      }
    }
    if (document.documentElement.scrollWidth > width) out.push("the page: " + document.documentElement.scrollWidth);
    return out;
  });
}

// Touch targets smaller than 44x44 CSS px: buttons, things that look like
// one, file choosers (their labels), checkboxes with their labels, links that
// download, and the folds' summaries.
async function smallTargets() {
  return page.evaluate((touch) => {
    const targets = document.querySelectorAll("button, .button, .file-button, summary, .check label, a[download]");
    const small = [];
    for (const node of targets) {
      const box = node.getBoundingClientRect();
      if (box.width === 0 || node.closest("[hidden]")) continue;
      if (box.width < touch - 0.5 || box.height < touch - 0.5) {
        small.push((node.id || node.textContent.trim().slice(0, 30)) + " " + box.width + "x" + box.height);
      }
    }
    // Each checkbox lies inside its label's box, so the whole label is its target.
    for (const box of document.querySelectorAll("input[type=checkbox]")) {
      const own = box.getBoundingClientRect();
      const label = box.labels[0].getBoundingClientRect();
      if (own.left < label.left || own.right > label.right || own.top < label.top || own.bottom > label.bottom) {
        small.push(box.id + " outside its label");
      }
    }
    return small;
  }, TOUCH);
}

// Checks one state at the current width (on the phone, with axe-core too).
let withAxe = false;
async function check(what) {
  assert.deepEqual(await sideways(), [], "sideways scrolling: " + what);
  assert.deepEqual(await smallTargets(), [], "small touch targets: " + what);
  assert.deepEqual(await d.emptyBoxes(), [], "empty boxes: " + what);
  if (withAxe) await d.expectAccessible(what);
}

async function openDetails() {
  await page.$$eval("details", (all) => { for (const details of all) details.open = true; });
}

// The states a user goes through, checked at one size.
async function walk(width, height, shots) {
  const at = width + "px";
  withAxe = shots === "phone";
  await page.setViewport({ width, height });
  await d.openPage();
  await check(at + ", empty");

  await d.choosePrograms([...EXAMPLES.map((n) => path.join(examplesDir, n)), ...awkward]);
  await check(at + ", programs with a refused one");
  if (shots) await page.screenshot({ path: path.join(artefacts, shots + "-programs.png"), fullPage: true });
  await page.click("#pack-remove-faulty");
  await d.typeName("a name with spaces in it/games and more.92s");
  await check(at + ", a name with a warning");
  await d.typeName("games.92s");

  // A pack held back while it runs, then cancelled.
  await page.evaluate(() => { window.holdPacks = true; });
  await page.click("#pack-button");
  await check(at + ", packing");
  if (shots) await page.screenshot({ path: path.join(artefacts, shots + "-packing.png") });
  await page.click("#pack-cancel");
  assert.equal(await d.state(), "cancelled", at);
  await check(at + ", cancelled");
  await page.evaluate(() => window.releasePacks());

  assert.equal(await d.pack(), "packed", at);
  await check(at + ", packed");
  if (shots) await page.screenshot({ path: path.join(artefacts, shots + "-packed.png") });
  await openDetails();
  await check(at + ", packed, the transcript open");
  if (shots) await page.screenshot({ path: path.join(artefacts, shots + "-packed-full.png"), fullPage: true });
  await page.click("#dense");
  await check(at + ", out of date");

  await page.$("#unpack-file").then((input) => input.uploadFile(archive));
  assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked", at);
  await openDetails();
  await check(at + ", unpacked, the transcripts open");
  if (shots) await page.screenshot({ path: path.join(artefacts, shots + "-unpacked.png") });

  await page.$("#unpack-file").then((input) => input.uploadFile(damaged));
  assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed", at);
  await openDetails();
  await check(at + ", a damaged archive");
}

describe("the layout", () => {
  for (const width of [320, 390, 430]) {
    test("fits a phone " + width + " px wide in every state", async () => {
      await walk(width, 844, width === 390 ? "phone" : null);
    });
  }

  test("fits a 1280-px window at 200 % zoom, and the desktop", async () => {
    await walk(640, 400, null);
    await walk(1280, 800, "desktop");
  });

  // A calculator name and a file name stay on one line in the tables at
  // every desktop width; the comment column gives way.
  test("keeps names unbroken in both tables from 700 to 1920 px", async () => {
    const samples = fs.readdirSync(path.join(examplesDir, "..", "tests", "data", "programs"))
      .filter((f) => f.endsWith(".92p")).sort().map((f) => path.join(examplesDir, "..", "tests", "data", "programs", f));
    const programs = [...samples, ...EXAMPLES.map((n) => path.join(examplesDir, n)), awkward[0]];
    const packedAll = path.join(work, "all.92s");
    assert.equal(run(prgpack, [...programs, "-o" + packedAll], work).status, 0);
    // The text of every name and file name that takes more than one line.
    const broken = () => page.evaluate(() => {
      const out = [];
      const selectors = "#pack-list .c-name, #pack-list .c-file, #unpack-table .c-name, #unpack-table .file-name, " +
        "#pack-chart .c-name";
      for (const cell of document.querySelectorAll(selectors)) {
        if (cell.closest("[hidden]") || cell.getClientRects().length === 0) continue;
        const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(text);
          const lines = new Set(Array.from(range.getClientRects(), (box) => Math.round(box.top)));
          if (lines.size > 1) out.push(cell.className + ": " + text.textContent);
        }
      }
      return out;
    });
    await page.setViewport({ width: 1280, height: 800 });
    await d.openPage();
    await d.choosePrograms(programs);
    assert.equal(await d.pack(), "packed");
    await page.$("#unpack-file").then((input) => input.uploadFile(packedAll));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    for (const width of [700, 800, 1024, 1280, 1600, 1920]) {
      await page.setViewport({ width, height: 800 });
      assert.deepEqual(await broken(), [], width + " px");
      assert.deepEqual(await sideways(), [], width + " px");
      assert.equal(await page.$eval("#pack-list tbody tr:last-child .c-comment", (cell) =>
        cell.getClientRects()[0].height > 40), true, width + " px: the long comment wraps");
    }
  });

  // On a phone Pack, why it is off and Remove faulty stay at the bottom of
  // the screen while the list scrolls; the keyboard's stops scroll clear of
  // them; the bar leaves with the pack side.
  test("keeps Pack in reach on a phone", async () => {
    await page.setViewport({ width: 390, height: 844 });
    await d.openPage();
    await d.choosePrograms([...EXAMPLES.map((n) => path.join(examplesDir, n)), ...awkward,
      ...EXAMPLES.map((n) => path.join(examplesDir, n))]);
    const bar = () => page.$eval("#pack-bar", (node) => node.getBoundingClientRect().top);
    for (const scroll of [0, 600, 1200]) {
      await page.evaluate((y) => window.scrollTo(0, y), scroll);
      for (const id of ["pack-button", "pack-reason", "pack-remove-faulty"]) {
        assert.equal(await d.inView("#" + id), true, id + " at " + scroll);
      }
    }
    assert.match(await d.textOf("#pack-reason"), /^prgpack stops at a file it cannot read/);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.focus("#pack-list tbody tr:nth-child(6) button");
    const focused = await page.evaluate(() => document.activeElement.getBoundingClientRect().bottom);
    assert.ok(focused <= await bar(), "the focused button lies under the bar: " + focused + " > " + await bar());
    await page.click("#pack-remove-faulty");
    assert.equal(await d.inView("#pack-button"), true);
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled), false);
    // Past the pack side the bar goes with it, over nothing of the unpack side.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    assert.ok(await bar() < await page.$eval("#unpack", (node) => node.getBoundingClientRect().top));
    await d.expectAccessible("the phone's bar");
  });

  test("shows programs as cards on a phone and as a table on a desktop", async () => {
    const rowDisplay = () => page.$eval("#pack-list tbody tr", (row) => getComputedStyle(row).display);
    await page.setViewport({ width: 390, height: 844 });
    await d.openPage();
    await d.choosePrograms(EXAMPLES.map((n) => path.join(examplesDir, n)));
    assert.equal(await rowDisplay(), "grid");
    await d.expectAccessible("the phone's list");
    await page.setViewport({ width: 1280, height: 800 });
    assert.equal(await rowDisplay(), "table-row");
  });

  test("lets the transcripts scroll in their own box on a phone", async () => {
    await page.setViewport({ width: 320, height: 844 });
    await d.openPage();
    await d.choosePrograms(EXAMPLES.map((n) => path.join(examplesDir, n)));
    assert.equal(await d.pack(), "packed");
    await openDetails();
    const box = await page.$eval("#pack-transcript", (pre) => ({
      whiteSpace: getComputedStyle(pre).whiteSpace, overflowX: getComputedStyle(pre).overflowX,
      scrolls: pre.scrollWidth > pre.clientWidth,
    }));
    assert.equal(box.whiteSpace, "pre");
    assert.equal(box.overflowX, "auto");
    assert.equal(box.scrolls, true);
    await d.expectAccessible("the phone's transcript");
  });

  test("is readable in dark mode", async () => {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    try {
      for (const [width, height, name] of [[1280, 800, "desktop-dark"], [390, 844, "phone-dark"]]) {
        await page.setViewport({ width, height });
        await d.openPage();
        assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), "rgb(13, 17, 23)");
        await d.choosePrograms([...EXAMPLES.map((n) => path.join(examplesDir, n)), awkward[1]]);
        await d.typeName("my games.92s");
        await d.expectAccessible(name + ", programs with a refused one and a warned name");
        await page.click("#pack-remove-faulty");
        await page.evaluate(() => { window.holdPacks = true; });
        await page.click("#pack-button");
        await d.expectAccessible(name + ", packing");
        await page.click("#pack-cancel");
        await d.expectAccessible(name + ", cancelled");
        await page.evaluate(() => window.releasePacks());
        assert.equal(await d.pack(), "packed");
        await openDetails();
        await d.expectAccessible(name + ", packed");
        await page.screenshot({ path: path.join(artefacts, name + "-packed.png") });
        await page.click("#no-comments");
        await d.expectAccessible(name + ", out of date");
        await page.$("#unpack-file").then((input) => input.uploadFile(archive));
        assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
        await openDetails();
        await d.expectAccessible(name + ", unpacked");
        await page.$("#unpack-file").then((input) => input.uploadFile(damaged));
        assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed");
        await d.expectAccessible(name + ", a damaged archive");
      }
    } finally {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    }
    assert.deepEqual(problems, []);
  });
});
