// The page's worker: packs and unpacks with libprgpack (compiled to
// WebAssembly, through web/library.js) off the page's thread, so that the
// page stays responsive and the engine's progress values reach the progress
// bar while it packs. The build wraps this file in a function that is given
// openPrgpack (make_worker.cmake).
//
// Requests, each with an `id` the answer repeats (answers also repeat `op`):
//   {op: "pack", files, archiveName, options, time, stop}
//                                          files: [{name, bytes, excluded}], in the order given
//                                          (excluded: the keys of the programs left out, as
//                                          library.js names them);
//                                          options: {comments, dense, replace} (PACK_OPTIONS);
//                                          time: seconds since 1970 UTC, or absent for now;
//                                          stop: absent, or an Int32Array on a SharedArrayBuffer
//                                          whose first element the page sets to nonzero to
//                                          cancel this pack
//       -> {ok, bytes, statistics, transcript, warnings, imageSize, room,
//           programs: [{name, size, packed, position}], in archive order}
//          or {ok: false, status, message, transcript, warnings, imageSize}
//          (status 14, PRGPACK_CANCELLED with the library's message, once stopped; imageSize
//          the size the archive would have had after PRGPACK_ARCHIVE_TOO_BIG, else 0)
//   {op: "unpack", bytes, archiveName}     one .92s file, read as prgunpack -t reads it
//       -> {ok, message, listing, report, group (the bytes of a .92g of all programs),
//           programs: [{name, fileName, nameFix, comment, commentStored, size, packed, bytes}]}
//          (packed: null when the library does not give it)
//   {op: "version"}                        -> {ok, version}: the library's version
// While packing, {id, op: "progress", perMille} messages come first.
//
// The worker answers one request at a time, in the order they came, and
// reads no message while a pack runs. A pack stops by one of two roads that
// bypass this queue: where the page may share memory with it (a page that
// is cross-origin isolated), the progress callback reads the request's
// `stop` flag and cancels the pack through the library; elsewhere the page
// ends this worker and sends what it still waited for to a new one. Every
// request is a pure function of its message, so that sending it again is
// safe.

"use strict";

let ready = null;  // the binding, once the module is instantiated
let running = null;  // the pack in progress: {id, packer, stop}
let noMemory = null;  // the library's words for it, once it is loaded

// Whether the page has asked to stop this pack.
function stopAsked(stop) {
  return stop instanceof Int32Array && Atomics.load(stop, 0) !== 0;
}

function loadModule() {
  if (ready === null) {
    ready = openPrgpack().then((prgpack) => {
      const lib = prgpack.lib;
      noMemory = prgpack.statusText(prgpack.STATUS.NO_MEMORY);
      // One progress callback for the life of the module: it forwards the
      // values to the request being packed, or cancels the pack once the
      // page has asked (the pack then ends at its next check).
      prgpack.progressCallback = lib.addFunction((perMille) => {
        if (running === null) return;
        if (stopAsked(running.stop)) lib._prgpack_packer_cancel(running.packer);
        else self.postMessage({ id: running.id, op: "progress", perMille });
      }, "vii");
      return prgpack;
    });
  }
  return ready;
}

function cancelled(prgpack) {
  const status = prgpack.STATUS.CANCELLED;
  return { ok: false, status, message: prgpack.statusText(status) };
}

function pack(prgpack, request) {
  // Stopped while it waited behind another request.
  if (stopAsked(request.stop)) return cancelled(prgpack);
  const lib = prgpack.lib;
  return prgpack.withPacker(request.files, request.options, (packer, files) => {
    const refused = files.find((file) => file.refused);
    if (refused) return { ok: false, status: refused.refused.status, message: refused.refused.message };
    if (typeof request.time === "number") lib._prgpack_packer_set_time(packer, BigInt(request.time));
    lib._prgpack_packer_set_progress(packer, prgpack.progressCallback, 0);
    running = { id: request.id, packer, stop: request.stop };
    let result;
    try {
      result = prgpack.scoped((keep) => {
        const name = prgpack.stringIn(keep, request.archiveName);
        const made = prgpack.takeBuffer((out, size) => lib._prgpack_packer_pack(packer, name, out, size));
        made.warnings = prgpack.text(lib._prgpack_packer_warnings(packer, name)) || "";
        return made;
      });
    } finally {
      running = null;
    }
    const shared = {
      transcript: prgpack.text(lib._prgpack_packer_transcript(packer)),
      warnings: result.warnings,
      imageSize: lib._prgpack_packer_image_size(packer) >>> 0,
    };
    if (result.status !== prgpack.STATUS.OK) {
      return Object.assign({ ok: false, status: result.status, message: prgpack.text(lib._prgpack_packer_message(packer)) },
                           shared);
    }
    const programs = [];
    const count = lib._prgpack_packer_count(packer) >>> 0;
    for (let i = 0; i < count; i++) {
      programs.push({
        name: prgpack.shown(lib._prgpack_packer_name(packer, i)),
        size: lib._prgpack_packer_size(packer, i) >>> 0,
        packed: lib._prgpack_packer_packed_size(packer, i) >>> 0,
        position: lib._prgpack_packer_position(packer, i) >>> 0,
      });
    }
    programs.sort((a, b) => a.position - b.position);
    return Object.assign({
      ok: true,
      bytes: result.bytes,
      statistics: prgpack.text(lib._prgpack_packer_statistics(packer)),
      room: lib._prgpack_packer_room(packer) >>> 0,
      programs,
    }, shared);
  });
}

function unpack(prgpack, request) {
  return prgpack.unpack(request.bytes, request.archiveName);
}

function version(prgpack) {
  return { ok: true, version: prgpack.version };
}

const OPERATIONS = { pack, unpack, version };

// The module is made as the worker starts, before the first request: a
// worker that replaces a stopped one is then soon ready for the next.
loadModule().catch(() => { ready = null; });

self.onmessage = async (event) => {
  const request = event.data;
  let answer;
  try {
    const prgpack = await loadModule();
    answer = OPERATIONS[request.op](prgpack, request);
  } catch (error) {
    // An abort of the module (memory exhausted) leaves it unusable: the next
    // request starts a new one.
    ready = null;
    running = null;
    const message = String(error && error.message);
    answer = { ok: false, message: /memory|OOM/i.test(message) && noMemory ? noMemory : "Internal error: " + message };
  }
  answer.id = request.id;
  answer.op = request.op;
  const transfer = [];
  if (answer.bytes) transfer.push(answer.bytes.buffer);
  if (answer.group) transfer.push(answer.group.buffer);
  for (const program of answer.programs || []) if (program.bytes) transfer.push(program.bytes.buffer);
  self.postMessage(answer, transfer);
};
