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
 *     libprgpack.so.1, symbol version PRGPACK_1.2), those marked "since
 *     1.3" new in 1.3 (PRGPACK_1.3); every other function is 1.1's
 *     (PRGPACK_1.1) and keeps its behaviour.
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
 *     _packed_size, _statistics, _image_size, _room (of the last pack, kept
 *     until this one ends), _source, _transcript, _warnings, _message,
 *     _failed_index, prgpack_packer_cancel; every call on other handles;
 *     prgpack_status_text, prgpack_version, prgpack_version_number,
 *     prgpack_limit, prgpack_variable_name, prgpack_text_utf8,
 *     prgpack_name_trimmed, prgpack_file_kind, prgpack_free;
 *   - refused with PRGPACK_BUSY, changing nothing: prgpack_packer_add_file,
 *     _add_program, _add_input, _remove, _remove_name, _set_threads,
 *     _check_name, _pack;
 *   - ignored (they return nothing): prgpack_packer_set_comments,
 *     _set_dense, _set_replace, _set_time, _set_progress and
 *     prgpack_packer_free (free the packer once prgpack_packer_pack has
 *     returned).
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

/* The formats' limits (since 1.3; prgpack_limit gives them at run time, for
 * bindings that cannot read macros). */
/* Programs in one archive. */
#define PRGPACK_MAX_PROGRAMS 256
/* Bytes of a program's variable data, from its length word on. */
#define PRGPACK_MAX_PROGRAM_SIZE 65535
/* Bytes of an archive image that a string variable holds: its 16-bit
 * length word counts the image and 3 bytes behind it. */
#define PRGPACK_MAX_IMAGE_SIZE 65532
/* Bytes of an archive name (prgpack's -o). */
#define PRGPACK_MAX_ARCHIVE_NAME 511
/* Bytes of a calculator name (a program's, the archive's variable). */
#define PRGPACK_MAX_NAME 8
/* The most bytes of a .92p file and of a .92s file that are read: a program
 * file holds a 86-byte header, the data and a 2-byte checksum; a string
 * file 93 bytes besides its image. Bytes behind them are ignored. */
#define PRGPACK_MAX_PROGRAM_FILE (86 + PRGPACK_MAX_PROGRAM_SIZE + 2)
#define PRGPACK_MAX_ARCHIVE_FILE (PRGPACK_MAX_IMAGE_SIZE + 93)
/* The most bytes of any file programs are added from (a group file's: 32
 * MiB; a bigger group is refused). */
#define PRGPACK_MAX_INPUT_FILE (32L * 1024 * 1024)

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

/* The library's version as a number, PRGPACK_VERSION_NUMBER of the library
 * itself (10300 for 1.3.0). A program checks at start-up that the library
 * it runs with is at least the one it was built against:
 * prgpack_version_number() >= PRGPACK_VERSION_NUMBER (since 1.3). */
PRGPACK_API int prgpack_version_number(void);

/* The limits above by name, for bindings (since 1.3): one of the
 * PRGPACK_LIMIT_... values gives its macro's value, anything else 0. */
enum {
  PRGPACK_LIMIT_PROGRAMS = 1,      /* PRGPACK_MAX_PROGRAMS */
  PRGPACK_LIMIT_PROGRAM_SIZE = 2,  /* PRGPACK_MAX_PROGRAM_SIZE */
  PRGPACK_LIMIT_IMAGE_SIZE = 3,    /* PRGPACK_MAX_IMAGE_SIZE */
  PRGPACK_LIMIT_ARCHIVE_NAME = 4,  /* PRGPACK_MAX_ARCHIVE_NAME */
  PRGPACK_LIMIT_NAME = 5,          /* PRGPACK_MAX_NAME */
  PRGPACK_LIMIT_PROGRAM_FILE = 6,  /* PRGPACK_MAX_PROGRAM_FILE */
  PRGPACK_LIMIT_ARCHIVE_FILE = 7,  /* PRGPACK_MAX_ARCHIVE_FILE */
  PRGPACK_LIMIT_INPUT_FILE = 8     /* PRGPACK_MAX_INPUT_FILE */
};
PRGPACK_API size_t prgpack_limit(int which);

/* The calculator variable an archive named `archive_name` is stored as:
 * the part behind the last '/', '\' or ':', its first 8 bytes, cut at the
 * last full stop among them ("sub/games.92s" gives "games"), as prgpack
 * names it. Writes it and a NUL to `out` (PRGPACK_MAX_NAME + 1 bytes) and
 * returns its length: 0 for a name that gives none (".92s", "dir/"), and
 * for a NULL argument (since 1.3). */
PRGPACK_API size_t prgpack_variable_name(const char* archive_name, char* out);

/* A text of the calculator (a program's name or comment, as the library
 * gives them: the calculator's bytes) as prgpack shows it on a terminal,
 * in UTF-8: each character of the TI-92 character set as its Unicode
 * character, control characters as visible \xNN escapes. Writes at most
 * `out_size` bytes to `out`, a NUL included (nothing when out_size is 0),
 * and returns the length of the whole text without the NUL, as snprintf
 * does: a return of out_size or more means it was cut. NULL text: 0
 * (since 1.3). */
PRGPACK_API size_t prgpack_text_utf8(const char* text, char* out, size_t out_size);

/* A name as the tools take it from their command line (an archive's or a
 * file's name, the value of an option): without the white space around it
 * (space, tab, \n, \v, \f, \r), " games.92s " as "games.92s"; for a field
 * in which a user types a name. Writes to `out` and returns as
 * prgpack_text_utf8 does; NULL name: 0 (since 1.3). */
PRGPACK_API size_t prgpack_name_trimmed(const char* name, char* out, size_t out_size);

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
 * Valid until the next prgpack_packer_add_file, _add_program, _add_input,
 * _remove, _remove_name, _set_threads, _check_name or _pack (not one
 * refused with PRGPACK_BUSY). */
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

/* Adds every program of a whole file given as its bytes, whatever kind of
 * file holds them, told by its bytes as prgpack tells it (since 1.3): a
 * .92p program file; a TI-92 group file (.92g: each Fargo program in the
 * group's order; other variables are left out, and a group without a Fargo
 * program is refused, "Group file `games.92g' holds no Fargo program"); or
 * an archive made by prgpack (.92s: every program, checked as prgunpack -t
 * checks it; a damaged one is PRGPACK_BAD_ARCHIVE, "Can't read archive
 * `games.92s': ..."). `file_name` names the file in the messages, the
 * transcript and the warnings, and is kept as each program's source (NULL
 * for none). All or none: a refusal adds nothing, and names as the failed
 * index the index the program at fault would have had. `added` (may be
 * NULL) receives how many programs were added, 0 after a failure. With
 * prgpack_packer_set_replace, each program added first removes every
 * earlier one of its calculator name (the programs behind move up), so the
 * count may grow by less. */
PRGPACK_API int prgpack_packer_add_input(prgpack_packer* packer, const char* file_name, const uint8_t* bytes,
                                         size_t size, size_t* added);

/* For index < count: the file name the program was added with
 * (prgpack_packer_add_input), "" for one added without; NULL out of range.
 * Valid as long as the program (since 1.3). */
PRGPACK_API const char* prgpack_packer_source(const prgpack_packer* packer, size_t index);

/* Nonzero: a program added replaces every earlier one of the same
 * calculator name (the calculator ignores the case of ASCII letters), as
 * prgpack -u does; zero (the default): both are kept, and packed with a
 * warning (since 1.3). */
PRGPACK_API void prgpack_packer_set_replace(prgpack_packer* packer, int replace);

/* Removes every program whose calculator name matches `pattern` ('*' any
 * bytes, '?' one byte, ASCII case ignored), as prgpack -r does; the
 * programs behind move up. `removed` (may be NULL) receives how many. A
 * pattern that matches nothing is PRGPACK_BAD_ARGUMENT, "No program matches
 * `pattern'" (since 1.3). */
PRGPACK_API int prgpack_packer_remove_name(prgpack_packer* packer, const char* pattern, size_t* removed);

/* The kind of file the bytes hold, as its first bytes show it (since 1.3). */
enum {
  PRGPACK_FILE_UNKNOWN = 0,  /* no TI-92 file */
  PRGPACK_FILE_PROGRAM = 1,  /* one program variable (.92p) */
  PRGPACK_FILE_GROUP = 2,    /* a group of variables (.92g) */
  PRGPACK_FILE_ARCHIVE = 3,  /* a string variable holding a prgpack archive (.92s) */
  PRGPACK_FILE_STRING = 4,   /* a string variable holding something else */
  PRGPACK_FILE_OTHER = 5     /* one variable of another type */
};
PRGPACK_API int prgpack_file_kind(const uint8_t* bytes, size_t size);

/* The checks prgpack_packer_pack makes of an archive name, first of all,
 * without packing: PRGPACK_OK, or PRGPACK_BAD_ARGUMENT with the message
 * pack would give ("No archive name given", "Output file name too long (at
 * most 511 characters)", "Output file name `dir/' gives no variable
 * name"). The message is kept as the other calls' are; the failed index is
 * (size_t)-1 afterwards. PRGPACK_BUSY from the progress callback (since
 * 1.3). */
PRGPACK_API int prgpack_packer_check_name(prgpack_packer* packer, const char* archive_name);

/* What prgpack writes to standard error as warnings for these programs
 * and the archive name (NULL for the programs alone), one line each,
 * "Warning: " in front: each set of programs the calculator cannot tell
 * apart (it ignores the case of names), naming every program and the file
 * it was added from, and a variable name the calculator does not take
 * ("my games"). "" when there is none; NULL when memory runs out. Names
 * are shown as prgpack shows them on a terminal (control bytes as \xNN
 * escapes). Valid until the next prgpack_packer_warnings call; may be
 * called from the progress callback (since 1.3). */
PRGPACK_API const char* prgpack_packer_warnings(prgpack_packer* packer, const char* archive_name);

/* The archive image's size in bytes (what the string variable's text
 * holds) after the last pack: its archive's, or, after PRGPACK_ARCHIVE_TOO_BIG,
 * the size it would have had (more than PRGPACK_MAX_IMAGE_SIZE, or past the
 * 65535 bytes the archive's own offsets reach); 0 after any other failure
 * and before the first pack. prgpack_packer_room gives how much more a
 * string variable would hold: PRGPACK_MAX_IMAGE_SIZE less the image's size
 * after a successful pack, else 0. Kept as the statistics are (since 1.3). */
PRGPACK_API size_t prgpack_packer_image_size(const prgpack_packer* packer);
PRGPACK_API size_t prgpack_packer_room(const prgpack_packer* packer);

/* What prgpack prints on standard output below its banner for the programs
 * added to this packer and the packs made, in the order they were made: a
 * "Loading" line for each program (refused ones too) and the "Comment"
 * line of each one added, then for each pack that succeeded its last
 * progress line ("Compressing files... done"), "Creating string variable
 * `...'..." and the statistics line; every line ends in a line break.
 * Names and comments are shown as prgpack shows them on a terminal. The
 * programs added with prgpack_packer_add_program and _add_file have no file
 * name: their "Loading" line names `'. Valid until the next call that adds,
 * packs or frees; may be read from the progress callback (since 1.3). */
PRGPACK_API const char* prgpack_packer_transcript(const prgpack_packer* packer);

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

/* For index < count: the bytes program `index`'s own bits take in the
 * packed stream (what prgunpack -l gives as "Packed"), or (size_t)-1 when
 * the packed stream's directory is not in stream order (prgunpack -l then
 * refuses the listing) or index is out of range (since 1.3). */
PRGPACK_API size_t prgpack_archive_packed_size(const prgpack_archive* archive, size_t index);

/* The first program at index `from` or behind whose calculator name
 * matches `pattern` ('*' any bytes, '?' one byte, ASCII case ignored, as
 * prgunpack's names match), or (size_t)-1 when none does (since 1.3). */
PRGPACK_API size_t prgpack_archive_find(const prgpack_archive* archive, const char* pattern, size_t from);

/* The checked programs `indexes` (count of them, in that order; NULL for
 * every program, which must all be checked) as the bytes of one TI-92
 * group file, folder "main", byte for byte as prgunpack -g writes it
 * (since 1.3). */
PRGPACK_API int prgpack_archive_group_file(prgpack_archive* archive, const size_t* indexes, size_t count,
                                           uint8_t** out, size_t* out_size);

/* The archive image's size in bytes, once the string file and the
 * directories have been read; 0 otherwise (since 1.3). */
PRGPACK_API size_t prgpack_archive_image_size(const prgpack_archive* archive);

/* Why the last prgpack_archive_load stopped ("Program 2 `drawline': Packed
 * stream is damaged"), "" after a load that succeeded and before the
 * first: unlike prgpack_archive_message, later calls do not clear it.
 * Valid until the next load (since 1.3). */
PRGPACK_API const char* prgpack_archive_load_message(const prgpack_archive* archive);

/* Nonzero: the listing and the test report show names and comments as
 * prgunpack shows them on a terminal (prgpack_text_utf8, columns padded by
 * characters; the archive file's name in the listing and the test report
 * escaped as prgunpack escapes file names), for a program that shows them
 * as they are; zero (the default): as the archive stores them, byte for
 * byte (since 1.3). */
PRGPACK_API void prgpack_archive_set_utf8(prgpack_archive* archive, int utf8);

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
