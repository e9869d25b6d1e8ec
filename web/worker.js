// The page's worker: runs libprgpack (compiled to WebAssembly) off the page's
// thread, so that the page stays responsive and the engine's progress values
// reach the progress bar while it packs.
//
// Requests, each with an `id` the answer repeats (answers also repeat `op`):
//   {op: "inspect", bytes}                 one .92p file, read as prgpack reads it
//       -> {ok, name, comment, size} or {ok: false, message}
//   {op: "pack", files, archiveName, options, time, stop}
//                                          files: the .92p files' bytes, in the order given;
//                                          options: {comments, dense} (PACK_OPTIONS);
//                                          time: seconds since 1970 UTC, or absent for now;
//                                          stop: absent, or an Int32Array on a SharedArrayBuffer
//                                          whose first element the page sets to nonzero to
//                                          cancel this pack
//       -> {ok, bytes, statistics, programs: [{name, size, packed, position}], in archive order}
//          or {ok: false, status, message} (status 14, "Packing cancelled", once stopped)
//   {op: "unpack", bytes, archiveName}     one .92s file, read as prgunpack -t reads it
//       -> {ok, message, listing, report,
//           programs: [{name, fileName, nameFix, comment, commentStored, size, packed, bytes}]}
//          (packed: null when the listing does not give it)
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

// Packing options by the name the page gives them: each sets one switch of
// the packer. A new option of the packer is one line here and one checkbox
// (data-option) on the page.
const PACK_OPTIONS = {
  comments: (lib, packer, on) => lib._prgpack_packer_set_comments(packer, on ? 1 : 0),
  dense: (lib, packer, on) => lib._prgpack_packer_set_dense(packer, on ? 1 : 0),
};

const PRGPACK_OK = 0;
const PRGPACK_CANCELLED = 14;

let ready = null;  // the module, once it is instantiated
let running = null;  // the pack in progress: {id, packer, stop}

// Whether the page has asked to stop this pack.
function stopAsked(stop) {
  return stop instanceof Int32Array && Atomics.load(stop, 0) !== 0;
}

function loadModule() {
  if (ready === null) {
    ready = createPrgpackModule().then((lib) => {
      // One progress callback for the life of the module: it forwards the
      // values to the request being packed, or cancels the pack once the
      // page has asked (the pack then ends at its next check).
      lib.progressCallback = lib.addFunction((perMille) => {
        if (running === null) return;
        if (stopAsked(running.stop)) lib._prgpack_packer_cancel(running.packer);
        else self.postMessage({ id: running.id, op: "progress", perMille });
      }, "vii");
      return lib;
    });
  }
  return ready;
}

// Calculator texts are bytes (not UTF-8): each byte becomes the character of
// the same code, as Latin-1 reads them.
function text(lib, pointer) {
  if (pointer === 0) return null;
  const heap = lib.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) end++;
  let out = "";
  for (let i = pointer; i < end; i += 4096) {
    out += String.fromCharCode.apply(null, heap.subarray(i, Math.min(end, i + 4096)));
  }
  return out;
}

// A JavaScript string of character codes 0-255 as a NUL-terminated C string.
function withCString(lib, string, body) {
  const pointer = lib._malloc(string.length + 1);
  if (pointer === 0) throw new Error("Not enough memory");
  for (let i = 0; i < string.length; i++) lib.HEAPU8[pointer + i] = string.charCodeAt(i) & 0xff;
  lib.HEAPU8[pointer + string.length] = 0;
  try {
    return body(pointer);
  } finally {
    lib._free(pointer);
  }
}

function withBytes(lib, bytes, body) {
  const pointer = lib._malloc(Math.max(bytes.length, 1));
  if (pointer === 0) throw new Error("Not enough memory");
  lib.HEAPU8.set(bytes, pointer);
  try {
    return body(pointer, bytes.length);
  } finally {
    lib._free(pointer);
  }
}

// Calls fn(outPointer, sizePointer) and takes the buffer it returns.
function takeBuffer(lib, fn) {
  const slots = lib._malloc(8);
  if (slots === 0) throw new Error("Not enough memory");
  try {
    const status = fn(slots, slots + 4);
    if (status !== PRGPACK_OK) return { status, bytes: null };
    const view = new DataView(lib.HEAPU8.buffer);
    const pointer = view.getUint32(slots, true);
    const size = view.getUint32(slots + 4, true);
    const bytes = lib.HEAPU8.slice(pointer, pointer + size);
    lib._prgpack_free(pointer);
    return { status, bytes };
  } finally {
    lib._free(slots);
  }
}

// Adds one .92p file to the packer: null, or the answer that gives the
// reader's message.
function addFile(lib, packer, bytes) {
  const status = withBytes(lib, bytes, (p, n) => lib._prgpack_packer_add_file(packer, p, n));
  return status === PRGPACK_OK ? null : { ok: false, message: text(lib, lib._prgpack_packer_message(packer)) };
}

function inspect(lib, request) {
  const packer = lib._prgpack_packer_new();
  try {
    const refused = addFile(lib, packer, request.bytes);
    if (refused) return refused;
    return {
      ok: true,
      name: text(lib, lib._prgpack_packer_name(packer, 0)),
      comment: text(lib, lib._prgpack_packer_comment(packer, 0)),
      size: lib._prgpack_packer_size(packer, 0),
    };
  } finally {
    lib._prgpack_packer_free(packer);
  }
}

function cancelled(lib) {
  return { ok: false, status: PRGPACK_CANCELLED, message: text(lib, lib._prgpack_status_text(PRGPACK_CANCELLED)) };
}

function pack(lib, request) {
  // Stopped while it waited behind another request.
  if (stopAsked(request.stop)) return cancelled(lib);
  const packer = lib._prgpack_packer_new();
  try {
    for (const bytes of request.files) {
      const refused = addFile(lib, packer, bytes);
      if (refused) return refused;
    }
    for (const [name, on] of Object.entries(request.options || {})) {
      if (!(name in PACK_OPTIONS)) throw new Error("Unknown packing option " + name);
      PACK_OPTIONS[name](lib, packer, on);
    }
    if (typeof request.time === "number") lib._prgpack_packer_set_time(packer, BigInt(request.time));
    lib._prgpack_packer_set_progress(packer, lib.progressCallback, 0);
    running = { id: request.id, packer, stop: request.stop };
    let result;
    try {
      result = withCString(lib, request.archiveName, (name) =>
        takeBuffer(lib, (out, size) => lib._prgpack_packer_pack(packer, name, out, size)));
    } finally {
      running = null;
    }
    if (result.status !== PRGPACK_OK) {
      return { ok: false, status: result.status, message: text(lib, lib._prgpack_packer_message(packer)) };
    }
    const programs = [];
    const count = lib._prgpack_packer_count(packer);
    for (let i = 0; i < count; i++) {
      programs.push({
        name: text(lib, lib._prgpack_packer_name(packer, i)),
        size: lib._prgpack_packer_size(packer, i),
        packed: lib._prgpack_packer_packed_size(packer, i),
        position: lib._prgpack_packer_position(packer, i),
      });
    }
    programs.sort((a, b) => a.position - b.position);
    return {
      ok: true,
      bytes: result.bytes,
      statistics: text(lib, lib._prgpack_packer_statistics(packer)),
      programs,
    };
  } finally {
    lib._prgpack_packer_free(packer);
  }
}

// The packed bytes of each program, which the library gives only in the
// listing's rows ("      0    118      54  `beep'  ..."): the rows are taken
// in index order. null when they are not all there (prgunpack -l refuses an
// archive whose stream directory is out of stream order).
function packedSizes(listing, count) {
  const sizes = [];
  for (const line of (listing || "").split("\n")) {
    const row = /^ +(\d+) +(\d+) +(\d+)  `/.exec(line);
    if (row && Number(row[1]) === sizes.length) sizes.push(Number(row[3]));
    if (sizes.length === count) return sizes;
  }
  return null;
}

function unpack(lib, request) {
  const archive = lib._prgpack_archive_new();
  try {
    const status = withBytes(lib, request.bytes, (p, n) => lib._prgpack_archive_load(archive, p, n));
    const answer = withCString(lib, request.archiveName, (name) => ({
      ok: status === PRGPACK_OK,
      message: text(lib, lib._prgpack_archive_message(archive)),
      listing: text(lib, lib._prgpack_archive_listing(archive, name)),
      report: text(lib, lib._prgpack_archive_test_report(archive, name)),
      programs: [],
    }));
    if (!answer.ok) return answer;
    const count = lib._prgpack_archive_count(archive);
    const packed = packedSizes(answer.listing, count);
    for (let i = 0; i < count; i++) {
      const file = takeBuffer(lib, (out, size) => lib._prgpack_archive_program_file(archive, i, out, size));
      if (file.status !== PRGPACK_OK) {
        return { ok: false, message: text(lib, lib._prgpack_archive_message(archive)), programs: [] };
      }
      answer.programs.push({
        name: text(lib, lib._prgpack_archive_name(archive, i)),
        fileName: text(lib, lib._prgpack_archive_file_name(archive, i)),
        nameFix: lib._prgpack_archive_name_fix(archive, i),
        comment: text(lib, lib._prgpack_archive_comment(archive, i)),
        commentStored: lib._prgpack_archive_comment_stored(archive, i) !== 0,
        size: lib._prgpack_archive_size(archive, i),
        packed: packed ? packed[i] : null,
        bytes: file.bytes,
      });
    }
    return answer;
  } finally {
    lib._prgpack_archive_free(archive);
  }
}

function version(lib) {
  return { ok: true, version: text(lib, lib._prgpack_version()) };
}

const OPERATIONS = { inspect, pack, unpack, version };

// The module is made as the worker starts, before the first request: a
// worker that replaces a stopped one is then soon ready for the next.
loadModule().catch(() => { ready = null; });

self.onmessage = async (event) => {
  const request = event.data;
  let answer;
  try {
    const lib = await loadModule();
    answer = OPERATIONS[request.op](lib, request);
  } catch (error) {
    // An abort of the module (memory exhausted) leaves it unusable: the next
    // request starts a new one.
    ready = null;
    const message = String(error && error.message);
    answer = { ok: false, message: /memory|OOM/i.test(message) ? "Not enough memory" : "Internal error: " + message };
  }
  answer.id = request.id;
  answer.op = request.op;
  const transfer = [];
  if (answer.bytes) transfer.push(answer.bytes.buffer);
  for (const program of answer.programs || []) if (program.bytes) transfer.push(program.bytes.buffer);
  self.postMessage(answer, transfer);
};
