// The page worked as people work it, at 1280x800 from file://: a result on
// screen always belongs to the programs, options and name on screen (a
// change while a pack runs cancels it, as its Cancel button does, and the
// next pack is as if none had been cancelled; a later change marks the
// result out of date); the keyboard lands on each result, which comes into view, and a
// live region tells what happens, and stays on a Remove button when the
// list is drawn again; the archive name shows its calculator variable, and
// prgpack's warnings, as it is typed (trimmed, and in UTF-8, as the command
// line gives it); the limits show before Pack; and axe-core finds nothing
// wrong in any of these states.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  EXAMPLES, driver, examplesDir, fargoProgram, fileOnlyPage, installPackHold, prgpack, run, samplesDir,
  startBrowser, until,
} from "./browser.mjs";

let chromium;
let work;
let page;
let problems;
let d;

const hello = path.join(examplesDir, "hello.92p");
const examples = EXAMPLES.map((name) => path.join(examplesDir, name));
const samples = () => fs.readdirSync(samplesDir).filter((f) => f.endsWith(".92p")).sort()
  .map((f) => path.join(samplesDir, f));

// prgpack's archive of the files given, under the name given (in a folder
// of its own, so that the variable is named as the page names it).
function toolArchive(paths, name, extra = []) {
  const dir = fs.mkdtempSync(path.join(work, "tool-"));
  const result = run(prgpack, [...paths, "-o" + name, ...extra], dir);
  assert.equal(result.status, 0, result.err);
  return fs.readFileSync(path.join(dir, name));
}

// The calculator variable named in a .92s file's header: 8 bytes at offset
// 64, up to the first zero byte.
function variableOf(file) {
  const field = file.subarray(64, 72);
  const end = field.indexOf(0);
  return field.subarray(0, end < 0 ? 8 : end).toString("latin1");
}

async function disabled(selector) {
  return page.$eval(selector, (node) => node.disabled);
}

before(async () => {
  chromium = await startBrowser();
  work = chromium.work;
  ({ page, problems } = await fileOnlyPage(chromium.browser));
  await installPackHold(page);
  await page.setViewport({ width: 1280, height: 800 });
  d = driver(page, chromium.downloads, chromium.site);
});

after(async () => {
  if (chromium) await chromium.close();
});

describe("a result belongs to what is on screen", () => {
  // Presses Pack with the worker's answer to it held back, so that the page
  // is still packing whatever the machine's speed.
  async function startHeldPack() {
    await page.evaluate(() => { window.holdPacks = true; });
    await page.click("#pack-button");
    assert.equal(await d.state(), "packing");
  }

  const cancelledFor = (what) => what.charAt(0).toUpperCase() + what.slice(1) + " changed while it packed, so " +
    "nothing was packed. Press Pack for an archive of what is on screen now.";

  // What the page shows of a cancelled pack: nothing of it, and why.
  async function expectCancelled(message) {
    assert.equal(await d.state(), "cancelled");
    assert.equal(await d.visible("#pack-cancelled"), true);
    assert.equal(await d.textOf("#pack-cancelled-message"), message);
    assert.equal(await d.visible("#pack-progress-box"), false);
    assert.equal(await d.visible("#pack-result"), false);
    assert.equal(await d.visible("#pack-error"), false);
    assert.equal(await page.$eval("#pack-download", (a) => a.hasAttribute("href")), false);
    assert.equal(await d.textOf("#pack-button"), "Pack");
    assert.deepEqual(await d.emptyBoxes(), []);
  }

  // The race of the issue: tick -x, press Pack, and while it packs untick
  // it, type another name, add and drop files, remove one. The first change
  // cancels the pack; the others then simply happen, the cancelled pack's
  // answer (had it come) shows nowhere, and the next pack is of what is on
  // screen.
  test("a change while a pack runs cancels it, and the next pack packs what is on screen", async () => {
    const programs = samples();
    const dropped = path.join(work, "dropped.92p");
    fs.copyFileSync(hello, dropped);
    const expected = toolArchive([...programs.slice(1), hello, dropped], "other.92s");
    await d.openPage();
    await d.choosePrograms(programs);
    await page.click("#dense");
    await d.watchAnnouncements();
    await startHeldPack();
    assert.equal(await d.visible("#pack-cancel"), true);
    await d.expectAccessible("the packing state");

    await page.click("label[for='dense']");
    await expectCancelled(cancelledFor("the options"));
    assert.equal((await d.announcements()).pop(), "Packing cancelled: the options changed.");
    assert.equal(await d.focused(), "dense");
    await d.expectAccessible("a pack cancelled by a change");

    await d.typeName("other.92s");
    await page.$("#pack-files").then((input) => input.uploadFile(hello));
    await until(async () => (await d.rows()).length === 15, "the chosen file");
    await d.dropFiles("#pack-drop", [{ name: "dropped.92p", bytes: fs.readFileSync(hello) }]);
    await until(async () => (await d.rows()).length === 16, "the dropped file");
    await d.untilRead();
    await page.click("#pack-list tbody tr:first-child button");
    await page.evaluate(() => window.releasePacks());
    await new Promise((resolve) => setTimeout(resolve, 200));
    await expectCancelled(cancelledFor("the options"));
    assert.equal(await d.textOf("#pack-count"), "15 of 256 programs");
    assert.equal(await page.$eval("#dense", (box) => box.checked), false);

    assert.equal(await d.pack(), "packed");
    assert.equal(await d.visible("#pack-cancelled"), false);
    assert.match(await d.textOf("#pack-summary"), /^15 programs of /);
    assert.deepEqual(await d.download("#pack-download", "other.92s"), expected);
    assert.deepEqual(problems, []);
  });

  // Each kind of change cancels the pack and is named; the keyboard stays
  // where the user works.
  test("every change to what a pack reads cancels it, and the page says which", async () => {
    const cases = [
      { change: () => page.click("#no-comments"), what: "the options", focus: "no-comments" },
      { change: () => page.type("#archive-name", "x"), what: "the archive name", focus: "archive-name" },
      { change: () => page.$("#pack-files").then((input) => input.uploadFile(hello)), what: "the programs" },
      { change: () => d.dropFiles("#pack-drop", [{ name: "more.92p", bytes: fs.readFileSync(hello) }]),
        what: "the programs" },
      { change: () => page.click("button[aria-label='Remove beep.92p']"), what: "the programs" },
      { change: () => page.click("#pack-remove-all"), what: "the programs", focus: "pack-files" },
    ];
    for (const { change, what, focus } of cases) {
      await d.openPage();
      await d.choosePrograms(examples);
      await startHeldPack();
      await change();
      await until(async () => (await d.state()) !== "packing", "the cancel by a change of " + what);
      await expectCancelled(cancelledFor(what));
      if (focus) assert.equal(await d.focused(), focus, what);
      await page.evaluate(() => window.releasePacks());
    }
  });

  test("Cancel stops a pack from the keyboard, and the next pack is as if none had been cancelled", async () => {
    const expected = toolArchive(examples, "archive.92s", ["-x"]);
    await d.openPage();
    const workers = await page.evaluate(() => window.workerLog.started);
    await d.choosePrograms(examples);
    await page.click("#dense");
    await d.watchAnnouncements();
    await page.evaluate(() => { window.holdPacks = true; });
    await page.focus("#pack-button");
    await page.keyboard.press("Enter");
    assert.equal(await d.state(), "packing");
    // The next stop of the keyboard after Pack.
    await page.keyboard.press("Tab");
    assert.equal(await d.focused(), "pack-cancel");
    await page.keyboard.press("Enter");

    await expectCancelled("Nothing was packed. Press Pack to start again.");
    assert.equal((await d.announcements()).pop(), "Packing cancelled.");
    assert.equal(await d.focused(), "pack-button");
    assert.equal(await page.$eval("#pack-button", (b) => b.disabled || b.getAttribute("aria-disabled") === "true"), false);
    await d.expectAccessible("a pack cancelled by its button");
    // From file:// the worker cannot be reached while it packs: a new one
    // takes its place.
    assert.deepEqual(await page.evaluate(() => [window.workerLog.started, window.workerLog.ended]), [workers + 1, 1]);
    await page.evaluate(() => window.releasePacks());

    await page.keyboard.press("Enter");
    assert.equal(await d.untilState("packed", "failed"), "packed");
    assert.equal(await d.visible("#pack-cancelled"), false);
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), expected);
    assert.equal((await d.announcements()).pop(),
                 "Packed 4 programs into archive.92s, " + expected.length.toLocaleString("en-US") + " bytes.");
  });

  // What the worker had not answered when it was replaced goes to the new one.
  test("an archive chosen while a pack runs is unpacked all the same when the pack is cancelled", async () => {
    const archive = path.join(work, "examples.92s");
    fs.writeFileSync(archive, toolArchive(examples, "examples.92s"));
    await d.openPage();
    await d.choosePrograms(examples);
    await page.evaluate(() => { window.holdAnswers = true; });
    await page.click("#pack-button");
    await page.$("#unpack-file").then((input) => input.uploadFile(archive));
    await until(() => page.evaluate(() => window.heldPacks() === 2), "the answers to be held");
    await page.click("#pack-cancel");
    assert.equal(await d.state(), "cancelled");
    await page.evaluate(() => window.releasePacks());
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    assert.equal(await d.textOf("#unpack-result-title"), "examples.92s: 4 programs");
    assert.equal(await d.visible("#pack-result"), false);
  });

  test("a change after packing marks the result out of date, and undoing it makes it current again", async () => {
    const expected = toolArchive([hello], "archive.92s");
    await d.openPage();
    await d.choosePrograms([hello]);
    assert.equal(await d.pack(), "packed");

    const current = async () => ({
      state: await d.state(),
      stale: await d.visible("#pack-stale") ? await d.textOf("#pack-stale") : "",
      href: await page.$eval("#pack-download", (a) => a.hasAttribute("href")),
      disabled: await page.$eval("#pack-download", (a) => a.getAttribute("aria-disabled")),
    });
    const upToDate = { state: "packed", stale: "", href: true, disabled: "false" };
    const outOfDate = (what) => ({
      state: "idle", href: false, disabled: "true",
      stale: "Out of date: " + what + " changed after this archive was packed. Press Pack for an archive of what " +
        "is on screen now.",
    });

    await page.click("#dense");
    assert.deepEqual(await current(), outOfDate("the options"));
    assert.equal(await d.textOf("#pack-result-title"), "Archive out of date");
    await d.expectAccessible("an out-of-date result");
    // An out-of-date archive cannot be downloaded.
    d.forgetDownload("archive.92s");
    await page.click("#pack-download");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(fs.existsSync(path.join(chromium.downloads, "archive.92s")), false);
    await page.click("#dense");
    assert.deepEqual(await current(), upToDate);
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), expected);

    await d.typeName("other.92s");
    assert.deepEqual(await current(), outOfDate("the archive name"));
    await d.typeName("archive.92s");
    assert.deepEqual(await current(), upToDate);

    await page.$("#pack-files").then((input) => input.uploadFile(path.join(examplesDir, "beep.92p")));
    await d.untilRead();
    await page.click("#no-comments");
    assert.deepEqual(await current(), outOfDate("the programs and the options"));
    assert.equal(await d.textOf("#pack-count"), "2 of 256 programs");
    await page.click("#no-comments");
    await page.click("button[aria-label='Remove beep.92p']");
    assert.deepEqual(await current(), upToDate);
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), expected);
  });
});

describe("flow and accessibility", () => {
  test("after Pack the result comes into view with the keyboard on its download, and the live region tells", async () => {
    await d.openPage();
    await d.expectAccessible("the empty page");
    await d.choosePrograms(examples);
    await d.watchAnnouncements();
    await page.evaluate(() => { window.holdPacks = true; });
    await page.focus("#pack-button");
    await page.keyboard.press("Enter");
    await until(() => page.evaluate(() => window.heldPacks() === 1), "the pack to end");
    // The button keeps the keyboard while it packs.
    assert.equal(await d.focused(), "pack-button");
    await page.evaluate(() => window.releasePacks());
    assert.equal(await d.untilState("packed", "failed"), "packed");

    assert.equal(await d.focused(), "pack-download");
    assert.equal(await d.inView("#pack-download"), true);
    assert.equal(await d.inView("#pack-result-title"), true);
    const said = await d.announcements();
    assert.equal(said[0], "Packing 4 programs\u2026");
    for (const step of ["Packing: 25 %", "Packing: 50 %", "Packing: 75 %"]) assert.ok(said.includes(step), step);
    assert.equal(said[said.length - 1], "Packed 4 programs into archive.92s, 1,349 bytes.");
    assert.deepEqual(await d.emptyBoxes(), []);
    await d.expectAccessible("a packed archive");

    // The download answers Enter and Space as a button does.
    for (const key of ["Enter", "Space"]) {
      d.forgetDownload("archive.92s");
      await page.focus("#pack-download");
      await page.keyboard.press(key);
      assert.equal((await d.downloaded("archive.92s")).length, 1349, key);
    }
  });

  test("a refusal takes the keyboard and says the limit", async () => {
    const dir = fs.mkdtempSync(path.join(work, "big-"));
    const paths = Array.from({ length: 220 }, (_, i) => path.join(dir, "p" + i + ".92p"));
    for (const p of paths) fs.writeFileSync(p, fargoProgram("c".repeat(300)));
    await d.openPage();
    await d.choosePrograms(paths);
    await d.watchAnnouncements();
    assert.equal(await d.pack(), "failed");
    assert.equal(await d.focused(), "pack-error");
    assert.equal(await d.inView("#pack-error"), true);
    // One limit, a string variable's, and how far the archive is past it;
    // prgpack's own words (with the 65535 bytes its offsets reach) are in
    // what it prints.
    const message = await d.textOf("#pack-error-message");
    const [, take, over] = /^The archive would take ([\d,]+) bytes, ([\d,]+) more than the 65,532 bytes a string variable holds\.$/
      .exec(message) || assert.fail(message);
    const number = (text) => Number(text.replace(/,/g, ""));
    assert.equal(number(take) - number(over), 65532);
    assert.ok(number(take) > 65535, take);
    assert.equal(await d.textOf("#pack-error-hint"), "Pack fewer programs into this one, or leave out the comments.");
    assert.equal((await d.announcements()).pop(), "Not packed: " + message);
    assert.equal(await d.textOf("#pack-error-errors"), "ERROR: Outut file became too big (>65535 bytes)");
    assert.deepEqual(await d.emptyBoxes(), []);
    await d.expectAccessible("a refused pack");
    // The refusal belongs to these programs: a change takes it away.
    await page.click("#pack-remove-all");
    assert.equal(await d.visible("#pack-error"), false);
    assert.equal(await d.state(), "idle");
  });

  test("after Unpack the table comes into view with the keyboard on its heading", async () => {
    const archive = path.join(work, "examples.92s");
    fs.writeFileSync(archive, toolArchive(examples, "examples.92s"));
    await d.openPage();
    await d.watchAnnouncements();
    await page.$("#unpack-file").then((input) => input.uploadFile(archive));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    assert.equal(await d.focused(), "unpack-result-title");
    assert.equal(await d.inView("#unpack-result-title"), true);
    assert.equal(await d.textOf("#unpack-result-title"), "examples.92s: 4 programs");
    assert.deepEqual(await d.announcements(), ["Reading examples.92s\u2026", "examples.92s holds 4 programs, all sound."]);
    assert.deepEqual(await d.emptyBoxes(), []);
    await d.expectAccessible("an unpacked archive");
    await page.$eval("#unpack-details", (details) => { details.open = true; });
    await d.expectAccessible("an unpacked archive with the transcripts open");

    // A damaged one: the message, no empty box, no program.
    const bad = fs.readFileSync(archive);
    bad[100] ^= 0x10;
    await d.dropFiles("#unpack-drop", [{ name: "bad.92s", bytes: bad }]);
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpack-failed");
    assert.equal(await d.focused(), "unpack-error");
    assert.equal(await d.textOf("#unpack-error-title"), "bad.92s cannot be unpacked");
    assert.equal(await d.visible("#unpack-files"), false);
    assert.deepEqual(await d.emptyBoxes(), []);
    await d.expectAccessible("a damaged archive");
  });

  test("Space and Enter open the file choosers", async () => {
    await d.openPage();
    for (const id of ["pack-files", "unpack-file"]) {
      for (const key of ["Space", "Enter"]) {
        await page.focus("#" + id);
        const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }), page.keyboard.press(key)]);
        assert.equal(chooser.isMultiple(), id === "pack-files", id);
        await chooser.cancel();
      }
    }
  });
});

describe("the list as it is redrawn", () => {
  test("the keyboard stays on a Remove button when the list is drawn again", async () => {
    await d.openPage();
    await d.choosePrograms(examples);
    await page.focus("button[aria-label='Remove counter.92p']");
    // More files read: the list is drawn again around the button.
    await d.choosePrograms([samples()[0]]);
    assert.equal((await d.rows()).length, 5);
    const label = () => page.evaluate(() => document.activeElement.getAttribute("aria-label"));
    assert.equal(await label(), "Remove counter.92p");
    // So it does when the replace switch (changed by a script here, so that
    // the keyboard stays where it is) draws the rows again.
    await page.focus("button[aria-label='Remove drawline.92p']");
    await page.evaluate(() => {
      const box = document.getElementById("replace");
      box.checked = !box.checked;
      box.dispatchEvent(new Event("change", { bubbles: true }));
    });
    assert.equal(await label(), "Remove drawline.92p");
    // Its own row gone, the keyboard goes to the button in its place.
    await page.keyboard.press("Enter");
    assert.equal(await label(), "Remove hello.92p");
  });

  test("the cancelled notice goes once Remove all is followed by a new set of files", async () => {
    await d.openPage();
    await d.choosePrograms(examples);
    await page.evaluate(() => { window.holdPacks = true; });
    await page.click("#pack-button");
    await page.click("#pack-cancel");
    assert.equal(await d.state(), "cancelled");
    await page.evaluate(() => window.releasePacks());
    await page.click("#pack-remove-all");
    assert.equal(await d.visible("#pack-cancelled"), true);
    await d.choosePrograms([hello]);
    assert.equal(await d.visible("#pack-cancelled"), false);
    assert.equal(await d.state(), "idle");
  });

  test("the live region counts refused files apart from the programs", async () => {
    const bad = fs.readFileSync(hello);
    bad[bad.length - 1] ^= 0x01;
    await d.openPage();
    await d.watchAnnouncements();
    await d.dropFiles("#pack-drop", [{ name: "one.92p", bytes: fs.readFileSync(hello) }, { name: "bad.92p", bytes: bad },
      { name: "two.92p", bytes: fs.readFileSync(examples[0]) }]);
    await until(async () => (await d.announcements()).length > 0, "the announcement");
    assert.deepEqual(await d.announcements(), ["3 files read, 1 refused: 2 programs in the list."]);
    const group = path.join(work, "three.92g");
    fs.copyFileSync(path.join(samplesDir, "..", "groups", "programs.92g"), group);
    await d.choosePrograms([group]);
    await until(async () => (await d.announcements()).length > 1, "the second announcement");
    assert.equal((await d.announcements()).pop(), "1 file read: 5 programs in the list.");
    assert.equal(await d.textOf("#pack-count"), "5 of 256 programs, 1 file refused");
  });

  test("the chart, its figure and the folded transcripts have accessible names", async () => {
    const archive = path.join(work, "named.92s");
    fs.writeFileSync(archive, toolArchive(examples, "named.92s"));
    await d.openPage();
    await d.choosePrograms(examples);
    assert.equal(await d.pack(), "packed");
    const caption = "Each program's bytes before and after packing (the shared code table and directory not counted)";
    assert.equal(await d.accessibleName("#pack-chart table"), caption);
    assert.equal(await d.accessibleName("#pack-result figure"), caption);
    assert.equal(await d.accessibleName("#pack-details"), "What prgpack prints");
    await page.$("#unpack-file").then((input) => input.uploadFile(archive));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    assert.equal(await d.accessibleName("#unpack-details"), "What prgunpack prints");
  });
});

describe("the archive name", () => {
  // What prgpack warns of for an archive name (its "Warning:" lines, read
  // as UTF-8), run where the name's folders exist.
  function toolWarnings(name) {
    const dir = fs.mkdtempSync(path.join(work, "name-"));
    fs.mkdirSync(path.join(dir, "sub", "dir"), { recursive: true });
    const result = run(prgpack, [hello, "-o" + name], dir);
    return Buffer.from(result.err, "latin1").toString("utf8").split("\n").filter((line) => line.startsWith("Warning:"));
  }

  // As it is typed: the variable it gives and the file it is saved as; the
  // archive packed under it holds that very variable name. The name's
  // warning is prgpack's.
  test("shows the calculator variable it gives, which the archive then holds", async () => {
    const cases = [
      ["games.92s", "games", "games.92s"],
      ["sub/dir/games.92s", "games", "games.92s"],
      ["verylongname.92s", "verylong", "verylongname.92s"],
      ["a.b.c", "a.b", "a.b.c"],
      ["GAMES", "GAMES", "GAMES.92s"],
      ["c:\\calc\\prog.92s", "prog", "prog.92s"],
      ["dev:games", "games", "games.92s"],
      ["x".repeat(511), "xxxxxxxx", "x".repeat(511) + ".92s"],
    ];
    await d.openPage();
    await d.choosePrograms([hello]);
    for (const [name, variable, file] of cases) {
      await d.typeName(name);
      assert.equal(await d.textOf("#archive-variable"), "Calculator variable " + variable + ", saved as " + file, name);
      const warned = await d.visible("#archive-name-warning") ? [await d.textOf("#archive-name-warning")] : [];
      assert.deepEqual(warned, toolWarnings(name), name);
      assert.equal(await d.pack(), "packed", name);
      if (file.length < 200) {
        const archive = await d.download("#pack-download", file);
        assert.equal(variableOf(archive), variable, name);
      }
    }
    assert.deepEqual(toolWarnings("my game.92s").length, 1);  // the table's names draw none, as in prgpack
  });

  test("refuses a name that gives no variable name, and warns as prgpack does", async () => {
    const refusals = [
      [".92s", "Output file name `.92s' gives no variable name"],
      ["dir/", "Output file name `dir/' gives no variable name"],
      ["games/.x", "Output file name `games/.x' gives no variable name"],
      ["", "No archive name given"],
      ["x".repeat(512), "Output file name too long (at most 511 characters)"],
      // Counted in characters, as prgpack counts them, not in UTF-8's bytes.
      ["\u00e9".repeat(512), "Output file name too long (at most 511 characters)"],
    ];
    await d.openPage();
    await d.choosePrograms([hello]);
    for (const [name, message] of refusals) {
      await d.typeName(name);
      assert.equal(await d.textOf("#archive-variable"), message, name);
      assert.equal(await d.textOf("#pack-reason"), message, name);
      assert.equal(await disabled("#pack-button"), true, name);
      assert.equal(await page.$eval("#archive-name", (input) => input.getAttribute("aria-invalid")), "true", name);
    }
    await d.expectAccessible("a refused name");

    await d.typeName("my game.92s");
    assert.deepEqual([await d.textOf("#archive-name-warning")], toolWarnings("my game.92s"));
    await d.expectAccessible("a name with a space");
    assert.equal(await d.pack(), "packed");
    assert.equal(variableOf(await d.download("#pack-download", "my game.92s")), "my game");
  });

  // The library takes names as bytes; the page gives them in UTF-8, as a
  // command line does, and shows the variable as the calculator shows it.
  test("packs a name beyond Latin-1 as prgpack packs it, in UTF-8", async () => {
    const name = "\u20ac\u00e9.92s";
    await d.openPage();
    await d.choosePrograms([hello]);
    await d.typeName("\u00e9".repeat(511));
    assert.equal(await disabled("#pack-button"), false, "511 characters are taken, in 1022 bytes");
    await d.typeName(name);
    // The variable holds the name's UTF-8 bytes (E2 82 AC C3 A9), each shown
    // as the calculator shows it: a circumflex, Gamma, not sign, A tilde,
    // copyright sign.
    assert.equal(await d.textOf("#archive-variable"), "Calculator variable \u00e2\u0393\u00ac\u00c3\u00a9, saved as " + name);
    assert.deepEqual(toolWarnings(name), []);
    assert.equal(await d.visible("#archive-name-warning"), false);
    assert.equal(await d.pack(), "packed");
    const archive = await d.download("#pack-download", name);
    assert.deepEqual(archive, toolArchive([hello], name));
    assert.deepEqual(archive.subarray(64, 70), Buffer.from("\u20ac\u00e9\0", "utf8"));
  });

  // White space around the name is dropped, as the command line drops it.
  test("trims the name as prgpack's -o does", async () => {
    await d.openPage();
    await d.choosePrograms([hello]);
    await d.typeName("  games \t");
    assert.equal(await d.textOf("#archive-variable"), "Calculator variable games, saved as games.92s");
    assert.equal(await d.visible("#archive-name-warning"), false);
    assert.equal(await d.pack(), "packed");
    assert.deepEqual(await d.download("#pack-download", "games.92s"), toolArchive([hello], "games"));
    assert.match(await d.textOf("#pack-transcript"), /^Creating string variable `games'\.\.\.$/m);
  });
});

describe("the limits", () => {
  test("shows the count against 256, turns Pack off past it, and removes all or the faulty ones", async () => {
    const dir = fs.mkdtempSync(path.join(work, "many-"));
    const paths = Array.from({ length: 300 }, (_, i) => path.join(dir, "p" + i + ".92p"));
    for (const p of paths) fs.copyFileSync(hello, p);
    await d.openPage();
    await d.choosePrograms(paths);
    assert.equal(await d.textOf("#pack-count"), "300 of 256 programs");
    assert.equal(await disabled("#pack-button"), true);
    assert.equal(await d.textOf("#pack-reason"), "Too many files: an archive holds at most 256 programs; remove 44.");
    // The long list scrolls in its own box, next to Pack, which the keyboard reaches.
    assert.equal(await d.inView("#pack-button"), false);
    assert.equal(await page.$eval("#pack-list-box", (box) => box.scrollHeight > box.clientHeight && box.tabIndex), 0);
    await d.expectAccessible("a list past the limit");

    await page.click("#pack-remove-all");
    assert.equal(await d.visible("#pack-list"), false);
    assert.equal(await d.visible("#pack-count"), false);
    assert.equal(await d.textOf("#pack-reason"), "Add the programs to pack.");
    assert.equal(await d.focused(), "pack-files");

    const bad = fs.readFileSync(hello);
    bad[bad.length - 1] ^= 0x01;
    await d.dropFiles("#pack-drop", [
      { name: "one.92p", bytes: fs.readFileSync(hello) }, { name: "bad1.92p", bytes: bad },
      { name: "two.92p", bytes: fs.readFileSync(examples[0]) }, { name: "bad2.92p", bytes: bad }]);
    await until(async () => (await d.rows()).length === 4, "the dropped files");
    await d.untilRead();
    assert.equal(await d.textOf("#pack-count"), "2 of 256 programs, 2 files refused");
    assert.equal(await d.textOf("#pack-reason"),
                 "prgpack stops at a file it cannot read: remove the 2 files marked in red to pack the others.");
    await d.expectAccessible("a list with refused files");
    await page.click("#pack-remove-faulty");
    assert.deepEqual((await d.rows()).map((r) => r.file), ["one.92p", "two.92p"]);
    assert.equal(await d.visible("#pack-remove-faulty"), false);
    assert.equal(await disabled("#pack-button"), false);
  });

  test("after packing, a gauge shows the archive against what a string variable holds", async () => {
    await d.openPage();
    await d.choosePrograms(examples);
    assert.equal(await d.pack(), "packed");
    const archive = await d.download("#pack-download", "archive.92s");
    const image = archive.readUInt16BE(86) - 3;
    assert.equal(image, archive.length - 93);
    assert.deepEqual(await page.$eval("#pack-gauge", (m) => [m.value, m.max]), [image, 65532]);
    assert.equal(await d.textOf("#pack-gauge-text"),
                 "The archive takes 1,256 of the 65,532 bytes a string variable holds (1.9 %).");
    assert.deepEqual(problems, []);
  });
});
