/*
 * prgpack.h: the C interface of the prgpack library, version 1.3.
 *
 * prgpack packs TI-92 Fargo programs (TI-Graph Link .92p files) into one
 * compressed archive stored as a TI-92 string variable (a .92s file) that
 * the KVL II loader unpacks on the calculator, and reads such archives back.
 * The library makes exactly the bytes the prgpack tool writes and checks
 * archives exactly as `prgunpack -t` does; its messages are the tools'.
 *
 * Two opaque handles:
 *   - prgpack_packer: collects programs and packs them into a .92s file;
 *   - prgpack_archive: reads and verifies a .92s file and gives its
 *     programs back as .92p files.
 *
 * Conventions:
 *   - Functions that can fail return a status (PRGPACK_OK or one of the
 *     codes below); after a failure the handle's message function gives the
 *     one-line message the tool would print (without "ERROR: "), and "" after
 *     a call that succeeded. PRGPACK_BUSY is the exception: it changes
 *     nothing, the message included.
 *   - Every string the library returns belongs to the library and stays
 *     valid until the handle is freed or until the call named beside the
 *     function changes what that string reports. prgpack_status_text and
 *     prgpack_version return strings that never change.
 *   - Byte buffers returned through `uint8_t** out` are the caller's: release
 *     each with prgpack_free. After a failure *out is NULL and *out_size 0.
 *   - Names and comments are the calculator's bytes, passed on unchanged
 *     (not necessarily UTF-8); they never contain a NUL.
 *   - Every function accepts a NULL handle: it then fails with
 *     PRGPACK_BAD_ARGUMENT, returns 0 or NULL, or does nothing.
 *   - Functions marked "since 1.2" are new in version 1.2 (soname
 *     libprgpack.so.1, symbol version PRGPACK_1.2); every other function is
 *     1.1's (PRGPACK_1.1) and keeps its behaviour.
 *
 * Threads: separate handles may be used on separate threads at the same
 * time, and one handle from one thread at a time; the one exception is
 * prgpack_packer_cancel, which any thread may call while another packs.
 * prgpack_packer_pack searches and parses the programs on as many threads
 * as prgpack_packer_set_threads allows and the work can use (by default up
 * to one per core) and calls the progress callback on the calling thread,
 * with the same values whatever the number of threads.
 *
 * Inside the progress callback (during prgpack_packer_pack, on its thread)
 * the packer may be read but not changed:
 *   - allowed: prgpack_packer_count, _name, _comment, _size, _position,
 *     _packed_size, _statistics (both of the last pack, kept until this one
 *     ends), _message, _failed_index, prgpack_packer_cancel; every call on
 *     other handles; prgpack_status_text, prgpack_version, prgpack_free;
 *   - refused with PRGPACK_BUSY, changing nothing: prgpack_packer_add_file,
 *     _add_program, _remove, _set_threads, _pack;
 *   - ignored (they return nothing): prgpack_packer_set_comments,
 *     _set_dense, _set_time, _set_progress and prgpack_packer_free (free
 *     the packer once prgpack_packer_pack has returned).
 *
 * Bindings (Python's ctypes, other foreign-function interfaces) must declare
 * every function's argument and result types as this header gives them:
 * size_t as a size_t (not an int: sizes and indexes are 64 bits wide on
 * 64-bit systems, and (size_t)-1 means "none"), int64_t as a 64-bit integer,
 * every pointer as a pointer (a returned `const char*` as a pointer or a
 * string the binding copies, never frees; handles as opaque pointers). The
 * progress callback is `void (*)(int, void*)`; the binding must keep it alive
 * while the packer holds it, and must not let an exception or a language's
 * unwinding leave it. examples/python/pack.py declares all of them.
 */
#ifndef PRGPACK_H
#define PRGPACK_H

#include <stddef.h>
#include <stdint.h>

#if defined(PRGPACK_BUILDING_LIBRARY) && defined(__GNUC__)
#define PRGPACK_API __attribute__((visibility("default")))
#else
#define PRGPACK_API
#endif

/* The version of this header; prgpack_version gives the library's. */
#define PRGPACK_VERSION_MAJOR 1
#define PRGPACK_VERSION_MINOR 3
#define PRGPACK_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH: 10200 for 1.2.0. */
#define PRGPACK_VERSION_NUMBER \
  (PRGPACK_VERSION_MAJOR * 10000 + PRGPACK_VERSION_MINOR * 100 + PRGPACK_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. 1 to 7 are the compression engine's codes, same numbers. */
enum {
  PRGPACK_OK = 0,
  /* Memory ran out ("Not enough memory"). */
  PRGPACK_NO_MEMORY = 1,
  /* A pack of more than 256 programs ("Too many files"). */
  PRGPACK_TOO_MANY_FILES = 2,
  /* prgpack_packer_add_file or _add_program: a program whose variable data
   * are more than 65535 bytes ("Input file too big"). */
  PRGPACK_INPUT_TOO_BIG = 3,
  /* A pack whose packed stream would hold a program's bits more than 65535
   * bytes behind the start of its directory: the programs in front of it
   * (in archive order) pack to too much together ("Output file became too
   * big (>65535 bytes)"). */
  PRGPACK_OUTPUT_TOO_BIG = 4,
  /* A packed stream unpacks to another size than its directory states. */
  PRGPACK_SIZE_MISMATCH = 5,
  /* A pack with no program added ("Nothing to compress"). */
  PRGPACK_NO_DATA = 6,
  /* A packed stream is damaged. */
  PRGPACK_DAMAGED = 7,
  /* A program file or program data the reader refuses (its message). */
  PRGPACK_BAD_PROGRAM = 8,
  /* A pack whose archive image (header, directory, comments and packed
   * stream) is more than 65535 bytes ("Outut file became too big (>65535
   * bytes)", the tool's words) or more than the 65532 bytes a string
   * variable holds ("Output file became too big for a string variable
   * (>65532 bytes)"). */
  PRGPACK_ARCHIVE_TOO_BIG = 9,
  /* A .92s file prgunpack refuses (its message). */
  PRGPACK_BAD_ARCHIVE = 10,
  /* The packed data did not unpack to the programs; no archive is made. */
  PRGPACK_INTERNAL_ERROR = 11,
  /* A NULL pointer, an index out of range, a bad name, time or count. */
  PRGPACK_BAD_ARGUMENT = 12,
  /* A call that would change the packer, made from its own progress
   * callback; nothing was changed (since 1.2). */
  PRGPACK_BUSY = 13,
  /* The pack was cancelled by prgpack_packer_cancel ("Packing cancelled";
   * since 1.2). */
  PRGPACK_CANCELLED = 14
};

/* A short English text for a status code ("Unknown status" for others). */
PRGPACK_API const char* prgpack_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH", with "~dev" behind it while
 * that version is in development ("1.3.0~dev"). */
PRGPACK_API const char* prgpack_version(void);

/* Releases a buffer the library returned; NULL is allowed. */
PRGPACK_API void prgpack_free(void* buffer);

/* ---- Packing ----------------------------------------------------------- */

typedef struct prgpack_packer prgpack_packer;

/* Progress callback: per-mille values from 0 to 999 while the programs are
 * packed, never falling, then 1000 once when the compression is over (a
 * pack refused before it starts, or cancelled, ends without it). Without
 * extra packing the values are the search's, as the tool's progress line
 * shows them (what follows the search is quick); with it
 * (prgpack_packer_set_dense) they rise, each value once, through the whole
 * extra search, following the work done. The values are the same on every
 * machine and for any thread count. */
typedef void (*prgpack_progress_fn)(int per_mille, void* user);

/* A new, empty packer (comments on, local time now, threads 0: up to one per core),
 * or NULL when memory runs out. */
PRGPACK_API prgpack_packer* prgpack_packer_new(void);
PRGPACK_API void prgpack_packer_free(prgpack_packer* packer);

/* Adds a program from the bytes of a whole .92p file, checked as prgpack
 * checks it. PRGPACK_BAD_PROGRAM leaves the reader's message in
 * prgpack_packer_message ("Invalid checksum", "Not a valid TI-Graph Link
 * file", ...), PRGPACK_INPUT_TOO_BIG "Input file too big". Programs keep the
 * order they were added in: the new one has index prgpack_packer_count() - 1. */
PRGPACK_API int prgpack_packer_add_file(prgpack_packer* packer, const uint8_t* bytes, size_t size);

/* Adds a program from its calculator name (1 to 8 bytes; an empty or longer
 * one is PRGPACK_BAD_ARGUMENT) and its variable data as a .92p file holds
 * them: from the variable's 2-byte length word up to, not including, the
 * file's checksum. The data must be a Fargo program with its comment inside
 * (PRGPACK_BAD_PROGRAM), of at most 65535 bytes (PRGPACK_INPUT_TOO_BIG). */
PRGPACK_API int prgpack_packer_add_program(prgpack_packer* packer, const char* name,
                                           const uint8_t* data, size_t size);

/* Removes program `index`; the programs behind it move up by one. */
PRGPACK_API int prgpack_packer_remove(prgpack_packer* packer, size_t index);

/* The programs, in the order they were added. Out of range: 0 or NULL.
 * A name or comment stays valid until its program is removed. */
PRGPACK_API size_t prgpack_packer_count(const prgpack_packer* packer);
PRGPACK_API const char* prgpack_packer_name(const prgpack_packer* packer, size_t index);
PRGPACK_API const char* prgpack_packer_comment(const prgpack_packer* packer, size_t index);
/* The size of its variable data: the bytes the engine packs. */
PRGPACK_API size_t prgpack_packer_size(const prgpack_packer* packer, size_t index);
/* Its place in the archive, from 0: the archive orders the programs by
 * name (unsigned bytes), equal names keeping the order they were added
 * in, as the tool does. Out of range: (size_t)-1. */
PRGPACK_API size_t prgpack_packer_position(const prgpack_packer* packer, size_t index);

/* Nonzero (the default): store the programs' comments in the archive;
 * zero: leave them out, as prgpack -n does. */
PRGPACK_API void prgpack_packer_set_comments(prgpack_packer* packer, int with_comments);

/* Nonzero: extra packing, slower, as prgpack -x does: a search for the
 * code table that makes the archive smallest, most of all for a single
 * program or a few small ones (it is never larger than without it, and the
 * KVL II loader reads it as any other). It gives more symbols a code, so the
 * packed stream's space word, the memory a loader may reserve for its code
 * tree, can be up to about 1 KB larger. Zero (the default): the usual
 * packing. */
PRGPACK_API void prgpack_packer_set_dense(prgpack_packer* packer, int dense);

/* Stamps the archive with a fixed time, in seconds since 1970-01-01 00:00
 * UTC, written as UTC ("Fri Mar  5 14:07:09 1999" for 920642829), as prgpack
 * writes the time SOURCE_DATE_EPOCH names. Without it the archive gets the
 * tool's time: SOURCE_DATE_EPOCH's from the environment when it names one,
 * else the local time of the pack. A time outside 0 to 253402300799 (the
 * last second of the year 9999) is kept, and every pack fails with
 * PRGPACK_BAD_ARGUMENT ("Time out of range") until another is set. */
PRGPACK_API void prgpack_packer_set_time(prgpack_packer* packer, int64_t seconds_since_epoch_utc);

/* Calls `fn` with the engine's progress values during prgpack_packer_pack;
 * NULL for none. */
PRGPACK_API void prgpack_packer_set_progress(prgpack_packer* packer, prgpack_progress_fn fn,
                                             void* user);

/* The threads a pack may use, the calling thread among them: 0 (the
 * default) up to one per core, 1 the calling thread only (no thread is
 * started), n at most n. Never more than the work can use: one per program,
 * and no more than the programs' bytes divided by the largest program's (or
 * by 16 KB when that is more), so that small programs are packed on the
 * calling thread alone. A negative count is PRGPACK_BAD_ARGUMENT and changes
 * nothing. The archive's bytes and the progress values are the same for
 * every count (since 1.2). */
PRGPACK_API int prgpack_packer_set_threads(prgpack_packer* packer, int threads);

/* Packs the programs into the whole .92s file for the archive `archive_name`
 * (a file name or path; the calculator variable is named after it as the
 * tool names it: `games.92s` gives `games`). Every packed stream is unpacked
 * and compared with its program before the file is returned. Failures, in
 * the order they are checked: PRGPACK_BAD_ARGUMENT for the archive name (none,
 * more than 511 characters, or one that gives no variable name: ".92s",
 * "dir/" give "Output file name `dir/' gives no variable name") and for the
 * time (prgpack_packer_set_time); PRGPACK_NO_DATA, PRGPACK_TOO_MANY_FILES;
 * then the engine's codes, PRGPACK_CANCELLED, PRGPACK_INTERNAL_ERROR,
 * PRGPACK_ARCHIVE_TOO_BIG, and PRGPACK_NO_MEMORY at any point. A failed or
 * cancelled pack leaves the programs and settings as they were. */
PRGPACK_API int prgpack_packer_pack(prgpack_packer* packer, const char* archive_name, uint8_t** out,
                                    size_t* out_size);

/* Asks the pack that runs to stop; from the progress callback or from any
 * other thread. The pack then ends soon (at its next check: within 128
 * positions of the search, one step of a pass, one parse or 100 code tables
 * of the extra packing), frees all it made and returns PRGPACK_CANCELLED;
 * the next pack is as if none had been cancelled. When no pack runs, or the
 * pack has passed its last check (as at the callback's 1000), it does
 * nothing: it returns PRGPACK_OK and never cancels a later pack. Changes no
 * message (since 1.2). */
PRGPACK_API int prgpack_packer_cancel(prgpack_packer* packer);

/* After a successful pack: the bytes of program `index`'s own packed bits
 * (the code table and the stream directory are shared and not counted), and
 * the statistics line prgpack prints ("  2727 bytes in 4 files compressed to
 * 1261 bytes. Ratio: 53.76%" and a line break). Otherwise 0 and "". Both are
 * kept until the next pack ends, successfully or not, or a program is added
 * or removed; the statistics string stays valid until then. */
PRGPACK_API size_t prgpack_packer_packed_size(const prgpack_packer* packer, size_t index);
PRGPACK_API const char* prgpack_packer_statistics(const prgpack_packer* packer);

/* The message of the last call that failed, "" after one that succeeded.
 * Valid until the next prgpack_packer_add_file, _add_program, _remove,
 * _set_threads or _pack (not one refused with PRGPACK_BUSY). */
PRGPACK_API const char* prgpack_packer_message(const prgpack_packer* packer);

/* The index, in the order added, of the program at fault in the last failed
 * call of prgpack_packer_add_file, _add_program, _remove, _set_threads or
 * _pack, else (size_t)-1 (since 1.2):
 *   - after a failed add_file or add_program: the index the program would
 *     have had, prgpack_packer_count() at the call;
 *   - after a failed pack: the program whose packed data did not unpack to
 *     it (PRGPACK_INTERNAL_ERROR); the other failures of a pack concern the
 *     programs together or the arguments and name none;
 *   - after remove or set_threads, after a call that succeeded, during a
 *     pack and before the first such call: (size_t)-1.
 * PRGPACK_BUSY leaves it as it was. */
PRGPACK_API size_t prgpack_packer_failed_index(const prgpack_packer* packer);

/* ---- Reading archives -------------------------------------------------- */

typedef struct prgpack_archive prgpack_archive;

/* Name fixes for the file names chosen by prgpack_archive_file_name. */
enum {
  PRGPACK_NAME_KEPT = 0,    /* the program's own name */
  PRGPACK_NAME_UNSAFE = 1,  /* bytes not safe in a file name were replaced by '_' */
  PRGPACK_NAME_TAKEN = 2    /* another program has the name (case ignored): ~N added */
};

PRGPACK_API prgpack_archive* prgpack_archive_new(void);
PRGPACK_API void prgpack_archive_free(prgpack_archive* archive);

/* Reads a whole .92s file and verifies it as `prgunpack -t` does: the
 * string file, the archive directory, and every program unpacked and
 * checked, in directory order, stopping at the first fault.
 * PRGPACK_BAD_ARCHIVE leaves prgunpack's message in prgpack_archive_message
 * ("Invalid checksum (offset 257): stored B2F8, computed 32F8", ...). */
PRGPACK_API int prgpack_archive_load(prgpack_archive* archive, const uint8_t* bytes, size_t size);

/* The message of the last call that failed, "" after one that succeeded.
 * Valid until the next prgpack_archive_load, _program_file, _program_data
 * or _listing. */
PRGPACK_API const char* prgpack_archive_message(const prgpack_archive* archive);

/* The programs of the directory (0 when the string file or the directory
 * could not be read), and how many of them, from the first, were unpacked
 * and found sound (all of them after PRGPACK_OK). */
PRGPACK_API size_t prgpack_archive_count(const prgpack_archive* archive);
PRGPACK_API size_t prgpack_archive_checked(const prgpack_archive* archive);

/* For index < count: the program's name, whether the archive stores its
 * comment (0 for an archive made without comments) and the stored comment
 * ("" when none). The strings stay valid until the next load. */
PRGPACK_API const char* prgpack_archive_name(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_comment_stored(const prgpack_archive* archive, size_t index);
PRGPACK_API const char* prgpack_archive_comment(const prgpack_archive* archive, size_t index);

/* For index < count: the file name prgunpack gives the program when it
 * extracts it ("NAME.92p", made safe and unique within the archive; valid
 * until the next load), and the fix made to its name (PRGPACK_NAME_...). */
PRGPACK_API const char* prgpack_archive_file_name(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_name_fix(const prgpack_archive* archive, size_t index);

/* For index < checked: the size of the program's variable data and its .92p
 * file, byte for byte as prgunpack extracts it. */
PRGPACK_API size_t prgpack_archive_size(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_program_file(prgpack_archive* archive, size_t index, uint8_t** out,
                                             size_t* out_size);

/* For index < checked: the program's variable data, from its 2-byte length
 * word up to the checksum (prgpack_archive_size bytes): what
 * prgpack_packer_add_program takes (since 1.2). */
PRGPACK_API int prgpack_archive_program_data(prgpack_archive* archive, size_t index, uint8_t** out,
                                             size_t* out_size);

/* What prgunpack prints on standard output below its banner for the last
 * loaded archive, given the name of its file: with `-l` (the listing, with
 * each program's packed bytes) and with `-t` (the test's lines). After a
 * failed load both hold the lines up to the fault; the fault itself is
 * prgpack_archive_message. A listing that -l refuses (a sound archive whose
 * stream directory is out of stream order) holds its first line, and the
 * message gives -l's. NULL for a NULL argument or when memory runs out.
 * The two are kept apart: the listing stays valid until the next
 * prgpack_archive_listing or load, the test report until the next
 * prgpack_archive_test_report or load. */
PRGPACK_API const char* prgpack_archive_listing(prgpack_archive* archive, const char* archive_name);
PRGPACK_API const char* prgpack_archive_test_report(prgpack_archive* archive,
                                                    const char* archive_name);

#ifdef __cplusplus
}
#endif

#endif /* PRGPACK_H */
