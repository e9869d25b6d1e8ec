// The page served over http, as a web host serves it: it asks for no file
// the folder lacks (no 404, not even a favicon) and for nothing elsewhere,
// logs no error, can be installed as an app, and after one visit opens,
// packs and unpacks with the server gone and the network off.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  EXAMPLES, FIXED_TIME, driver, examplesDir, prgpack, run, serve, startBrowser,
} from "./browser.mjs";

let chromium;
let server;
let origin;      // http://127.0.0.1:PORT
const served = [];  // "STATUS PATH" of every request the server answered

before(async () => {
  chromium = await startBrowser();
  server = serve(chromium.site, served);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = "http://127.0.0.1:" + server.address().port;
});

after(async () => {
  if (server && server.listening) server.close();
  if (chromium) await chromium.close();
});

describe("the page over http", () => {
  test("caches every file of the folder but its service worker", () => {
    const sw = fs.readFileSync(path.join(chromium.site, "sw.js"), "utf8");
    const cached = JSON.parse(/const FILES = (\[.*\]);/.exec(sw)[1]);
    const files = fs.readdirSync(chromium.site).filter((name) => name !== "sw.js");
    assert.deepEqual(cached.slice().sort(), files.sort());
  });

  test("is an app to install, and after one visit packs and unpacks offline", async () => {
    // No request interception here: it would keep the service worker out.
    const page = await chromium.browser.newPage();
    const requests = [];
    const problems = [];
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push("console error: " + message.text());
    });
    const d = driver(page, chromium.downloads, chromium.site);
    const address = origin + "/index.html?time=" + FIXED_TIME;
    await page.goto(address);
    await d.untilState("idle");
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", resolve));
      }
    });

    const cdp = await page.createCDPSession();
    const manifest = await cdp.send("Page.getAppManifest");
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).short_name, "prgpack");
    assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, []);
    assert.deepEqual(served.filter((line) => !line.startsWith("200 ")), []);
    assert.deepEqual(requests.filter((url) => !url.startsWith(origin + "/") && !/^(blob|data):/.test(url)), []);
    await d.expectAccessible("the page over http");

    // The server gone and the network off: the page still opens and works.
    await new Promise((resolve) => server.close(resolve));
    server.closeAllConnections();
    await page.setOfflineMode(true);
    const before = served.length;
    const response = await page.reload();
    await d.untilState("idle");
    assert.equal(response.fromServiceWorker(), true);
    assert.equal(served.length, before);

    const dir = fs.mkdtempSync(path.join(chromium.work, "tool-"));
    const paths = EXAMPLES.map((name) => path.join(examplesDir, name));
    assert.equal(run(prgpack, [...paths, "-oarchive.92s"], dir).status, 0);
    await d.choosePrograms(paths);
    assert.equal(await d.pack(), "packed");
    const archive = await d.download("#pack-download", "archive.92s");
    assert.deepEqual(archive, fs.readFileSync(path.join(dir, "archive.92s")));
    await page.$("#unpack-file").then((input) => input.uploadFile(path.join(dir, "archive.92s")));
    assert.equal(await d.untilState("unpacked", "unpack-failed"), "unpacked");
    assert.deepEqual(problems, []);
  });
});
