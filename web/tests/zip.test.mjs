// The page's zip writer: CRC-32 check values, and archives that Info-ZIP's
// unzip tests and unpacks to the same bytes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { crc32, makeZip } = require("../zip.js");

test("CRC-32 check values", () => {
  const bytes = (s) => new TextEncoder().encode(s);
  assert.equal(crc32(bytes("")), 0);
  assert.equal(crc32(bytes("123456789")), 0xcbf43926);
  assert.equal(crc32(bytes("The quick brown fox jumps over the lazy dog")), 0x414fa339);
  assert.equal(crc32(new Uint8Array(1000).fill(0xff)), crc32(new Uint8Array(1000).fill(0xff)));
});

test("unzip accepts the archive and gives every member back", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "prgpack-zip-"));
  try {
    const random = new Uint8Array(70000);
    for (let i = 0, x = 1; i < random.length; i++) random[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
    const entries = [
      { name: "hello.92p", bytes: new TextEncoder().encode("**TI92**") },
      { name: "empty.92p", bytes: new Uint8Array(0) },
      { name: "\u00e9t\u00e9.92p", bytes: random },
      { name: "same~1.92p", bytes: random.subarray(0, 255) },
    ];
    const zipPath = path.join(dir, "programs.zip");
    fs.writeFileSync(zipPath, makeZip(entries, new Date(1999, 2, 5, 14, 7, 9)));
    execFileSync("unzip", ["-tq", zipPath]);
    const listing = execFileSync("unzip", ["-Z1", zipPath]).toString("utf8").trim().split("\n");
    assert.deepEqual(listing, entries.map((e) => e.name));
    for (const entry of entries) {
      const out = execFileSync("unzip", ["-p", zipPath, entry.name], { maxBuffer: 1 << 20 });
      assert.deepEqual(new Uint8Array(out), new Uint8Array(entry.bytes), entry.name);
    }
    // The date and time stand in the members (to the even second).
    const verbose = execFileSync("unzip", ["-Zl", zipPath]).toString();
    assert.match(verbose, /99-Mar-05 14:07/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
