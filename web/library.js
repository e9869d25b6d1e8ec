// The C library's binding for JavaScript: libprgpack compiled to
// WebAssembly (createPrgpackModule, web/module.cpp) and the few steps every
// caller takes with it. The page runs one copy on its own thread for what
// it asks as the user works (the names, the files' programs, the limits),
// and its worker another for packing and unpacking; both get it from
// openPrgpack(). Every rule, limit and message of the formats comes from the
// library: the binding only mirrors the header's numbers (its status codes,
// limits and file kinds) and moves bytes in and out.
//
// Texts: the library takes file and archive names as bytes, which the
// binding gives as UTF-8; its messages, transcripts and warnings come back
// in UTF-8; programs' names and comments are the calculator's bytes, shown
// through prgpack_text_utf8 as prgpack shows them on a terminal.
"use strict";

function openPrgpack() {
  // prgpack.h's status codes and limits (PRGPACK_LIMIT_...), by name.
  const STATUS = { OK: 0, NO_MEMORY: 1, TOO_MANY_FILES: 2, OUTPUT_TOO_BIG: 4, ARCHIVE_TOO_BIG: 9, CANCELLED: 14 };
  const LIMITS = {
    programs: 1, programSize: 2, imageSize: 3, archiveName: 4, name: 5, programFile: 6, archiveFile: 7, inputFile: 8,
  };
  // PRGPACK_FILE_... by value, and PRGPACK_NAME_... by value.
  const FILE_KINDS = ["unknown", "program", "group", "archive", "string", "other"];
  const NAME_FIXES = ["kept", "unsafe", "taken"];
  // (size_t)-1 of the 32-bit module, which returns a size_t as a signed number.
  const NO_INDEX = 0xffffffff;

  // Packing options by the name the page gives them (the data-option of
  // its checkboxes): each sets one switch of the packer, before any file is
  // added, since the replace rule applies as programs are added.
  const PACK_OPTIONS = {
    comments: (lib, packer, on) => lib._prgpack_packer_set_comments(packer, on ? 1 : 0),
    dense: (lib, packer, on) => lib._prgpack_packer_set_dense(packer, on ? 1 : 0),
    replace: (lib, packer, on) => lib._prgpack_packer_set_replace(packer, on ? 1 : 0),
  };

  return createPrgpackModule().then((lib) => {
    const decoder = new TextDecoder("utf-8");
    const encoder = new TextEncoder();
    const size = (value) => value >>> 0;

    function allocate(bytes) {
      const pointer = lib._malloc(Math.max(bytes, 1));
      if (pointer === 0) throw new Error("out of memory");
      return pointer;
    }

    // Runs body(keep): every pointer given to keep() is freed afterwards.
    function scoped(body) {
      const pointers = [];
      try {
        return body((pointer) => {
          pointers.push(pointer);
          return pointer;
        });
      } finally {
        for (const pointer of pointers) lib._free(pointer);
      }
    }

    function bytesIn(keep, bytes) {
      const pointer = keep(allocate(bytes.length));
      lib.HEAPU8.set(bytes, pointer);
      return pointer;
    }

    // A JavaScript string as a NUL-terminated UTF-8 C string.
    function stringIn(keep, string) {
      const bytes = encoder.encode(string);
      const pointer = keep(allocate(bytes.length + 1));
      lib.HEAPU8.set(bytes, pointer);
      lib.HEAPU8[pointer + bytes.length] = 0;
      return pointer;
    }

    // The bytes of a C string, up to its NUL.
    function bytesOf(pointer) {
      const heap = lib.HEAPU8;
      return heap.slice(pointer, heap.indexOf(0, pointer));
    }

    // A text of the library (UTF-8); null for NULL.
    const text = (pointer) => (pointer === 0 ? null : decoder.decode(bytesOf(pointer)));

    // A calculator's text (a name or a comment: its bytes) as prgpack shows it.
    function shown(pointer) {
      if (pointer === 0) return null;
      const length = size(lib._prgpack_text_utf8(pointer, 0, 0)) + 1;
      return scoped((keep) => {
        const out = keep(allocate(length));
        lib._prgpack_text_utf8(pointer, out, length);
        return text(out);
      });
    }

    // Calls fn(outPointer, sizePointer) and takes the buffer it returns.
    function takeBuffer(fn) {
      return scoped((keep) => {
        const slots = keep(allocate(8));
        const status = fn(slots, slots + 4);
        if (status !== STATUS.OK) return { status, bytes: null };
        const view = new DataView(lib.HEAPU8.buffer);
        const pointer = view.getUint32(slots, true);
        const bytes = lib.HEAPU8.slice(pointer, pointer + view.getUint32(slots + 4, true));
        lib._prgpack_free(pointer);
        return { status, bytes };
      });
    }

    const limits = {};
    for (const [name, which] of Object.entries(LIMITS)) limits[name] = size(lib._prgpack_limit(which));

    function setOptions(packer, options) {
      for (const [name, on] of Object.entries(options || {})) {
        if (!(name in PACK_OPTIONS)) throw new Error("Unknown packing option " + name);
        PACK_OPTIONS[name](lib, packer, on);
      }
    }

    // Adds the files ({name, bytes, excluded}) to the packer in their order,
    // as prgpack adds the files named on its command line, and says what
    // became of each: refused (the library's message), or the programs it
    // gave, each still in the packer (its index) or replaced by a program
    // of a later file (that file's index). `excluded` lists the programs of
    // a file the page leaves out (their keys): they are removed as soon as
    // the file is added. A program's key names it within its file: its
    // name's bytes and how many programs of the same bytes came before it
    // there. Which programs a file replaced shows by the name pointers: the
    // library keeps each program's name in one place for the program's life.
    function addFiles(packer, files) {
      const results = [];
      let standing = [];  // the entry of each program in the packer, by index
      for (const [index, file] of files.entries()) {
        const result = { refused: null, programs: [] };
        results.push(result);
        const before = new Map(standing.map((entry, i) => [lib._prgpack_packer_name(packer, i), entry]));
        const status = scoped((keep) => lib._prgpack_packer_add_input(packer, stringIn(keep, file.name),
          bytesIn(keep, file.bytes), file.bytes.length, 0));
        if (status !== STATUS.OK) {
          result.refused = { status, message: text(lib._prgpack_packer_message(packer)) };
          continue;
        }
        const now = [];
        const seen = new Map();
        const count = size(lib._prgpack_packer_count(packer));
        for (let i = 0; i < count; i++) {
          const name = lib._prgpack_packer_name(packer, i);
          if (before.has(name)) {
            now.push(before.get(name));
            before.delete(name);
            continue;
          }
          const bytes = bytesOf(name).join(",");
          const key = bytes + "#" + (seen.get(bytes) || 0);
          seen.set(bytes, (seen.get(bytes) || 0) + 1);
          const entry = {
            key, name: shown(name), comment: shown(lib._prgpack_packer_comment(packer, i)),
            size: size(lib._prgpack_packer_size(packer, i)), index: -1, replacedBy: null, file: index,
          };
          now.push(entry);
          if (!(file.excluded || []).includes(key)) result.programs.push(entry);
        }
        for (const gone of before.values()) gone.replacedBy = index;
        for (let i = now.length - 1; i >= 0; i--) {
          if (now[i].file === index && (file.excluded || []).includes(now[i].key)) {
            lib._prgpack_packer_remove(packer, i);
            now.splice(i, 1);
          }
        }
        standing = now;
      }
      standing.forEach((entry, i) => { entry.index = i; });
      return results;
    }

    // Runs body(packer, files) on a new packer holding the files, with the
    // options set; the packer is freed afterwards.
    function withPacker(files, options, body) {
      const packer = lib._prgpack_packer_new();
      if (packer === 0) throw new Error("out of memory");
      try {
        setOptions(packer, options);
        return body(packer, addFiles(packer, files));
      } finally {
        lib._prgpack_packer_free(packer);
      }
    }

    // One packer for the checks that need no programs.
    const namePacker = lib._prgpack_packer_new();

    return {
      lib, STATUS, NO_INDEX, limits, scoped, stringIn, bytesIn, text, shown, takeBuffer, withPacker,
      version: text(lib._prgpack_version()),
      statusText: (status) => text(lib._prgpack_status_text(status)),

      // What kind of TI-92 file the bytes hold: "program", "group",
      // "archive", "string" (a string variable that is no archive), "other"
      // (a variable of another type) or "unknown".
      fileKind(bytes) {
        return scoped((keep) => FILE_KINDS[lib._prgpack_file_kind(bytesIn(keep, bytes), bytes.length)] || "unknown");
      },

      // A name typed by the user as prgpack takes it from its command line:
      // without the white space around it.
      trimmedName(typed) {
        return scoped((keep) => {
          const name = stringIn(keep, typed);
          const length = size(lib._prgpack_name_trimmed(name, 0, 0)) + 1;
          const out = keep(allocate(length));
          lib._prgpack_name_trimmed(name, out, length);
          return text(out);
        });
      },

      // What an archive name gives: the calculator variable (as the
      // calculator shows it), the library's refusal (null when it takes the
      // name) and its warning (null when none).
      checkName(archiveName) {
        return scoped((keep) => {
          const name = stringIn(keep, archiveName);
          const refused = lib._prgpack_packer_check_name(namePacker, name) !== STATUS.OK;
          const variable = keep(allocate(limits.name + 1));
          lib._prgpack_variable_name(name, variable);
          const warning = refused ? "" : text(lib._prgpack_packer_warnings(namePacker, name)) || "";
          return {
            variable: shown(variable),
            problem: refused ? text(lib._prgpack_packer_message(namePacker)) : null,
            warning: warning.replace(/\n$/, "") || null,
          };
        });
      },

      // The programs the files give, as the packer holds them with these
      // options: {files (as addFiles says), count, warnings (one line each)}.
      survey(files, options) {
        return withPacker(files, options, (packer, results) => ({
          files: results,
          count: size(lib._prgpack_packer_count(packer)),
          warnings: (text(lib._prgpack_packer_warnings(packer, 0)) || "").split("\n").filter((line) => line !== ""),
        }));
      },

      // Reads and checks a whole archive, as prgunpack -t does: the
      // library's message, listing and test, and each program with the
      // bytes of its .92p file; with all of them, the bytes of one group
      // file holding them, as prgunpack -g writes it.
      unpack(bytes, archiveName) {
        const archive = lib._prgpack_archive_new();
        if (archive === 0) throw new Error("out of memory");
        try {
          lib._prgpack_archive_set_utf8(archive, 1);
          const status = scoped((keep) => lib._prgpack_archive_load(archive, bytesIn(keep, bytes), bytes.length));
          const answer = scoped((keep) => {
            const name = stringIn(keep, archiveName);
            return {
              ok: status === STATUS.OK,
              message: text(lib._prgpack_archive_message(archive)),
              listing: text(lib._prgpack_archive_listing(archive, name)),
              report: text(lib._prgpack_archive_test_report(archive, name)),
              programs: [],
              group: null,
            };
          });
          if (!answer.ok) return answer;
          const failed = () => ({ ok: false, message: text(lib._prgpack_archive_message(archive)), programs: [] });
          const count = size(lib._prgpack_archive_count(archive));
          for (let i = 0; i < count; i++) {
            const file = takeBuffer((out, outSize) => lib._prgpack_archive_program_file(archive, i, out, outSize));
            if (file.status !== STATUS.OK) return failed();
            const packed = size(lib._prgpack_archive_packed_size(archive, i));
            answer.programs.push({
              name: shown(lib._prgpack_archive_name(archive, i)),
              fileName: text(lib._prgpack_archive_file_name(archive, i)),
              nameFix: NAME_FIXES[lib._prgpack_archive_name_fix(archive, i)],
              comment: shown(lib._prgpack_archive_comment(archive, i)),
              commentStored: lib._prgpack_archive_comment_stored(archive, i) !== 0,
              size: size(lib._prgpack_archive_size(archive, i)),
              packed: packed === NO_INDEX ? null : packed,
              bytes: file.bytes,
            });
          }
          const group = takeBuffer((out, outSize) => lib._prgpack_archive_group_file(archive, 0, 0, out, outSize));
          if (group.status !== STATUS.OK) return failed();
          answer.group = group.bytes;
          return answer;
        } finally {
          lib._prgpack_archive_free(archive);
        }
      },
    };
  });
}
