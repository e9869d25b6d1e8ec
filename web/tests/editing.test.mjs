// Archives edited on the page, from file://, against the tools: the pack
// side takes group files (.92g) and archives (.92s) as prgpack does, each
// program a row that names its file, with the replace switch of -u and the
// warnings prgpack gives; a program of such a file can be removed on its
// own; the unpack side gives all programs as one group file, as prgunpack
// -g writes it; and a file dropped on the wrong side says what it is and
// where it goes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  EXAMPLES, asShown, driver, examplesDir, fargoProgram, fileOnlyPage, prgpack, prgunpack, run, source,
  startBrowser, until,
} from "./browser.mjs";

let chromium;
let work;
let page;
let problems;
let d;
let dir;  // the test files, named as the page shows them

const groups = path.join(source, "tests", "data", "groups");
const strings = path.join(source, "tests", "data", "ti92-strings");

// prgpack run in the test files' folder; its archive, its output and its warnings.
function tool(args, name = "archive.92s") {
  const result = run(prgpack, [...args, "-o" + name], dir);
  assert.equal(result.status, 0, result.err);
  const archive = fs.readFileSync(path.join(dir, name));
  fs.rmSync(path.join(dir, name));
  return { archive, out: result.out, warnings: result.err.split("\n").filter((line) => line.startsWith("Warning:")) };
}

const inDir = (...names) => names.map((name) => path.join(dir, name));

before(async () => {
  chromium = await startBrowser();
  work = chromium.work;
  ({ page, problems } = await fileOnlyPage(chromium.browser));
  await page.setViewport({ width: 1280, height: 900 });
  d = driver(page, chromium.downloads, chromium.site);

  dir = fs.mkdtempSync(path.join(work, "files-"));
  for (const name of EXAMPLES) fs.copyFileSync(path.join(examplesDir, name), path.join(dir, name));
  for (const name of ["mixed.92g", "programs.92g"]) fs.copyFileSync(path.join(groups, name), path.join(dir, name));
  fs.copyFileSync(path.join(strings, "misc_str.92s"), path.join(dir, "notes.92s"));
  // A newer HELLO: another program of the same name on the calculator.
  const newer = fargoProgram("Hello again");
  newer.fill(0, 64, 72);
  newer.write("HELLO", 64, "latin1");
  fs.writeFileSync(path.join(dir, "HELLO.92p"), newer);
  const made = run(prgpack, [...EXAMPLES, "-oexamples.92s"], dir);
  assert.equal(made.status, 0, made.err);
});

after(async () => {
  if (chromium) await chromium.close();
});

describe("group files and archives on the pack side", () => {
  test("a group file's programs are rows of their file, and pack as prgpack packs the group", async () => {
    const expected = tool(["mixed.92g"]);
    await d.openPage();
    await d.choosePrograms(inDir("mixed.92g"));
    const rows = await d.rows();
    assert.deepEqual(rows.map((r) => [r.name, r.comment, r.file]), [["x1", "tiny", "mixed.92g"], ["clock", "Clock", "mixed.92g"]]);
    assert.equal(await d.textOf("#pack-count"), "2 of 256 programs");
    assert.equal(await d.pack(), "packed", await d.textOf("#pack-error"));
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), expected.archive);
    // The tool's own words, the variable it left out among them.
    assert.equal(await d.textOf("#pack-transcript"), asShown(expected.out));
    assert.match(await d.textOf("#pack-transcript"), /^  Skipped `group\\X': not a program$/m);
    await d.expectAccessible("rows of a group file");
  });

  test("an archive and a newer program pack as prgpack packs them, with and without the replace switch", async () => {
    const kept = tool(["examples.92s", "HELLO.92p"]);
    const replaced = tool(["examples.92s", "HELLO.92p", "-u"]);
    assert.equal(kept.warnings.length, 1);
    assert.deepEqual(replaced.warnings, []);
    await d.openPage();
    await d.choosePrograms(inDir("examples.92s", "HELLO.92p"));
    assert.deepEqual((await d.rows()).map((r) => [r.name, r.file]), [
      ["beep", "examples.92s"], ["counter", "examples.92s"], ["drawline", "examples.92s"], ["hello", "examples.92s"],
      ["HELLO", "HELLO.92p"]]);
    // Both kept: the warning prgpack gives, beside the list.
    assert.deepEqual(await page.$$eval("#pack-warnings p", (lines) => lines.map((p) => p.textContent)), kept.warnings);
    assert.equal(await d.pack(), "packed");
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), kept.archive);
    assert.equal(await d.textOf("#pack-transcript"), asShown(kept.out));
    assert.deepEqual((await d.textOf("#pack-errors")).split("\n"), kept.warnings);

    await page.click("#replace");
    assert.equal(await page.$eval("#replace", (box) => box.dataset.option), "replace");
    assert.equal(await d.textOf("#pack-count"), "4 of 256 programs");
    const hello = await page.$eval("#pack-list tbody tr:nth-child(4)", (row) =>
      [row.className, row.querySelector(".c-name").textContent, row.querySelector(".c-comment").textContent,
       row.querySelector("button") === null]);
    assert.deepEqual(hello, ["replaced", "hello", "Replaced by a program of HELLO.92p (the replace switch)", true]);
    assert.equal(await d.visible("#pack-warnings"), false);
    assert.equal(await d.pack(), "packed");
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), replaced.archive);
    assert.equal(await d.textOf("#pack-transcript"), asShown(replaced.out));
    await d.expectAccessible("a replaced program");
  });

  test("a program of an archive is removed on its own, as -r leaves it out", async () => {
    const expected = tool(["examples.92s", "-rcounter"]);
    await d.openPage();
    await d.choosePrograms(inDir("examples.92s"));
    await page.click("button[aria-label='Remove counter (examples.92s)']");
    assert.deepEqual((await d.rows()).map((r) => r.name), ["beep", "drawline", "hello"]);
    assert.equal(await d.focused(), "BUTTON");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
                 "Remove drawline (examples.92s)");
    assert.equal(await d.pack(), "packed");
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), expected.archive);
    // The last program of a file takes the file with it.
    for (const name of ["beep", "drawline", "hello"]) await page.click(`button[aria-label='Remove ${name} (examples.92s)']`);
    assert.equal(await d.visible("#pack-list"), false);
    assert.equal(await d.textOf("#pack-reason"), "Add the programs to pack.");
  });

  test("two programs of one calculator name get prgpack's warning", async () => {
    await d.openPage();
    await d.choosePrograms(inDir("hello.92p", "programs.92g"));
    assert.equal(await d.visible("#pack-warnings"), false);
    await d.dropFiles("#pack-drop", [{ name: "hello.92p", bytes: fs.readFileSync(path.join(dir, "hello.92p")) }]);
    await until(async () => (await d.rows()).length === 5, "the dropped file");
    await d.untilRead();
    // The list follows the files' order; prgpack gets them in the same.
    const again = tool(["hello.92p", "programs.92g", "hello.92p"]);
    assert.equal(again.warnings.length, 1);
    assert.deepEqual(await page.$$eval("#pack-warnings p", (lines) => lines.map((p) => p.textContent)), again.warnings);
    await d.expectAccessible("a warned list");
  });

  test("a string variable that is no archive is refused with prgpack's message and said what it is", async () => {
    const refused = run(prgpack, ["notes.92s", "-oout.92s"], dir);
    assert.equal(refused.status, 1);
    await d.openPage();
    await d.choosePrograms(inDir("notes.92s", "hello.92p"));
    const [row] = await d.rows();
    assert.equal("\nERROR: " + row.error + "\n\n", refused.err);
    assert.equal(await d.textOf("#pack-list tbody tr:first-child .kind-note"),
                 "This is a string variable, but not an archive made by prgpack: it holds no programs.");
    assert.equal(await d.textOf("#pack-count"), "1 of 256 programs, 1 file refused");
  });
});

describe("the unpack side", () => {
  test("offers all programs as one group file, byte for byte as prgunpack -g writes it", async () => {
    assert.equal(run(prgunpack, ["examples.92s", "-gall.92g"], dir).status, 0);
    await d.openPage();
    await page.$("#unpack-file").then((input) => input.uploadFile(path.join(dir, "examples.92s")));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    assert.equal(await d.textOf("#unpack-group"), "Download all as one group (examples.92g)");
    assert.deepEqual(await d.download("#unpack-group", "examples.92g"), fs.readFileSync(path.join(dir, "all.92g")));
  });

  test("a program, a group or a string variable dropped here says what it is and where it goes", async () => {
    const cases = [
      ["hello.92p", "This is a program: pack it above.", true],
      ["programs.92g", "This is a group file: pack its programs above.", true],
      ["notes.92s", "This is a string variable, but not an archive made by prgpack: there is nothing in it to unpack.",
       false],
    ];
    await d.openPage();
    for (const [name, hint, moves] of cases) {
      const tested = run(prgunpack, [name, "-t"], dir);
      await d.dropFiles("#unpack-drop", [{ name, bytes: fs.readFileSync(path.join(dir, name)) }]);
      assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed", name);
      assert.equal("\nERROR: " + (await d.textOf("#unpack-error-message")) + "\n\n", tested.err, name);
      assert.equal(await d.textOf("#unpack-error-hint"), hint, name);
      assert.equal(await d.visible("#unpack-move"), moves, name);
      await d.expectAccessible(name + " on the unpack side");
    }
    // "Pack it above" takes the file there.
    await d.dropFiles("#unpack-drop", [{ name: "programs.92g", bytes: fs.readFileSync(path.join(dir, "programs.92g")) }]);
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed");
    await page.click("#unpack-move");
    await until(async () => (await d.rows()).length === 3, "the group's programs");
    assert.deepEqual((await d.rows()).map((r) => [r.name, r.file]),
                     [["x1", "programs.92g"], ["pong2", "programs.92g"], ["my_prog", "programs.92g"]]);
    assert.equal(await d.visible("#unpack-error"), false);
    assert.equal(await d.focused(), "pack-files");
    assert.deepEqual(problems, []);
  });
});
