// The page served cross-origin isolated, as a host that sends the
// Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy headers
// serves it: each pack shares a flag with the worker, and a cancel, by the
// button or by a change, reaches the library from the progress callback.
// The pack then ends with the library's own answer, the same worker stays,
// and the next pack is prgpack's archive.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  FIXED_TIME, ISOLATING_HEADERS, driver, installPackHold, prgpack, run, samplesDir, serve, startBrowser,
} from "./browser.mjs";

let chromium;
let server;
let origin;  // http://127.0.0.1:PORT
const served = [];

before(async () => {
  chromium = await startBrowser();
  server = serve(chromium.site, served, ISOLATING_HEADERS);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = "http://127.0.0.1:" + server.address().port;
});

after(async () => {
  if (server && server.listening) server.close();
  if (chromium) await chromium.close();
});

describe("the page cross-origin isolated", () => {
  test("cancels a pack through the library, by the button and by a change, and packs on in the same worker", async () => {
    const samples = fs.readdirSync(samplesDir).filter((f) => f.endsWith(".92p")).sort()
      .map((f) => path.join(samplesDir, f));
    const dir = fs.mkdtempSync(path.join(chromium.work, "tool-"));
    assert.equal(run(prgpack, [...samples, "-oarchive.92s", "-n"], dir).status, 0);

    const page = await chromium.browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push("console error: " + message.text());
    });
    await installPackHold(page);
    const d = driver(page, chromium.downloads, chromium.site);
    await page.goto(origin + "/index.html?time=" + FIXED_TIME);
    await d.untilState("idle");
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
    await d.choosePrograms(samples);
    await page.click("#dense");

    // The extra packing of the samples runs long enough for a cancel to
    // land once its progress shows.
    const cases = [
      { cancel: () => page.click("#pack-cancel"), message: "Nothing was packed. Press Pack to start again." },
      { cancel: () => page.click("#no-comments"), message: "The options changed while it packed, so nothing was " +
        "packed. Press Pack for an archive of what is on screen now." },
    ];
    for (const [index, { cancel, message }] of cases.entries()) {
      await page.click("#pack-button");
      await page.waitForFunction(() => document.getElementById("pack-progress").value > 0, { polling: "raf" });
      await cancel();
      assert.equal(await d.state(), "cancelled");
      assert.equal(await d.textOf("#pack-cancelled-message"), message);
      const answers = await page.waitForFunction((n) => window.workerLog.packAnswers.length === n &&
        window.workerLog.packAnswers, {}, index + 1).then((handle) => handle.jsonValue());
      assert.deepEqual(answers[index], { ok: false, status: 14, message: "Packing cancelled" });
      assert.equal(await d.state(), "cancelled");
    }
    assert.deepEqual(await page.evaluate(() => [window.workerLog.started, window.workerLog.ended]), [1, 0]);

    await page.click("#dense");
    assert.equal(await d.pack(), "packed");
    assert.deepEqual(await d.download("#pack-download", "archive.92s"), fs.readFileSync(path.join(dir, "archive.92s")));
    assert.deepEqual(served.filter((line) => !line.startsWith("200 ")), []);
    assert.deepEqual(problems, []);
  });
});
