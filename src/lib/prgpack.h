/*
 * prgpack.h: the C interface of the prgpack library.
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
 *     a call that succeeded.
 *   - Strings returned by the library belong to the handle and stay valid
 *     until the next call that changes the handle, or its free.
 *   - Byte buffers returned through `uint8_t** out` are the caller's: release
 *     each with prgpack_free. After a failure *out is NULL and *out_size 0.
 *   - Names and comments are the calculator's bytes, passed on unchanged
 *     (not necessarily UTF-8); they never contain a NUL.
 *   - Every function accepts a NULL handle: it then fails with
 *     PRGPACK_BAD_ARGUMENT, returns 0 or NULL, or does nothing.
 *
 * Threads: separate handles may be used on separate threads at the same
 * time, and one handle from one thread at a time. prgpack_packer_pack
 * searches and parses the programs on a thread per core (at most one per
 * program) and calls the progress callback on the calling thread, with the
 * same values whatever the number of threads.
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

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. 1 to 7 are the compression engine's codes, same numbers. */
enum {
  PRGPACK_OK = 0,
  PRGPACK_NO_MEMORY = 1,        /* memory ran out */
  PRGPACK_TOO_MANY_FILES = 2,   /* more than 256 programs */
  PRGPACK_INPUT_TOO_BIG = 3,    /* a program of more than 65535 bytes */
  PRGPACK_OUTPUT_TOO_BIG = 4,   /* a program's packed bits begin too far into the archive */
  PRGPACK_SIZE_MISMATCH = 5,    /* a packed stream unpacks to another size */
  PRGPACK_NO_DATA = 6,          /* nothing to pack: no program added */
  PRGPACK_DAMAGED = 7,          /* a packed stream is damaged */
  PRGPACK_BAD_PROGRAM = 8,      /* a program file or program refused by the reader */
  PRGPACK_ARCHIVE_TOO_BIG = 9,  /* the archive is bigger than a string variable holds */
  PRGPACK_BAD_ARCHIVE = 10,     /* a .92s file prgunpack refuses */
  PRGPACK_INTERNAL_ERROR = 11,  /* the packed data did not unpack to the programs */
  PRGPACK_BAD_ARGUMENT = 12     /* a NULL pointer, an index out of range, a bad name */
};

/* A short English text for a status code ("Unknown status" for others). */
PRGPACK_API const char* prgpack_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH". */
PRGPACK_API const char* prgpack_version(void);

/* Releases a buffer the library returned; NULL is allowed. */
PRGPACK_API void prgpack_free(void* buffer);

/* ---- Packing ----------------------------------------------------------- */

typedef struct prgpack_packer prgpack_packer;

/* Progress callback: per-mille values from 0 to 999 while the programs are
 * searched, then 1000 once when the compression is done, as the tool's
 * progress line shows them. */
typedef void (*prgpack_progress_fn)(int per_mille, void* user);

/* A new, empty packer (comments on, local time now), or NULL when memory
 * runs out. */
PRGPACK_API prgpack_packer* prgpack_packer_new(void);
PRGPACK_API void prgpack_packer_free(prgpack_packer* packer);

/* Adds a program from the bytes of a whole .92p file, checked as prgpack
 * checks it. PRGPACK_BAD_PROGRAM leaves the reader's message in
 * prgpack_packer_message ("Invalid checksum", "Not a valid TI-Graph Link
 * file", ...). Programs keep the order they were added in: the new one has
 * index prgpack_packer_count() - 1. */
PRGPACK_API int prgpack_packer_add_file(prgpack_packer* packer, const uint8_t* bytes, size_t size);

/* Adds a program from its calculator name (at most 8 bytes; longer is
 * PRGPACK_BAD_ARGUMENT) and its variable data as a .92p file holds them:
 * from the variable's 2-byte length word up to, not including, the file's
 * checksum. The data must be a Fargo program with its comment inside. */
PRGPACK_API int prgpack_packer_add_program(prgpack_packer* packer, const char* name,
                                           const uint8_t* data, size_t size);

/* Removes program `index`; the programs behind it move up by one. */
PRGPACK_API int prgpack_packer_remove(prgpack_packer* packer, size_t index);

/* The programs, in the order they were added. Out of range: 0 or NULL. */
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

/* Stamps the archive with a fixed time, in seconds since 1970-01-01 00:00
 * UTC, written as UTC ("Fri Mar  5 14:07:09 1999" for 920642829), as prgpack
 * writes the time SOURCE_DATE_EPOCH names. Without it the archive gets the
 * tool's time: SOURCE_DATE_EPOCH's from the environment when it names one,
 * else the local time of the pack. */
PRGPACK_API void prgpack_packer_set_time(prgpack_packer* packer, int64_t seconds_since_epoch_utc);

/* Calls `fn` with the engine's progress values during prgpack_packer_pack;
 * NULL for none. */
PRGPACK_API void prgpack_packer_set_progress(prgpack_packer* packer, prgpack_progress_fn fn,
                                             void* user);

/* Packs the programs into the whole .92s file for the archive `archive_name`
 * (a file name or path; the calculator variable is named after it as the
 * tool names it: `games.92s` gives `games`). Every packed stream is unpacked
 * and compared with its program before the file is returned. Failures:
 * PRGPACK_NO_DATA, PRGPACK_TOO_MANY_FILES, the engine's codes,
 * PRGPACK_INTERNAL_ERROR, PRGPACK_ARCHIVE_TOO_BIG, PRGPACK_BAD_ARGUMENT (no
 * name, or more than 511 characters), PRGPACK_NO_MEMORY. */
PRGPACK_API int prgpack_packer_pack(prgpack_packer* packer, const char* archive_name, uint8_t** out,
                                    size_t* out_size);

/* After a successful pack, until the programs change: the bytes of program
 * `index`'s own packed bits (the code table and the stream directory are
 * shared and not counted), and the statistics line prgpack prints ("  2727
 * bytes in 4 files compressed to 1261 bytes. Ratio: 53.76%" and a line
 * break). Otherwise 0 and "". */
PRGPACK_API size_t prgpack_packer_packed_size(const prgpack_packer* packer, size_t index);
PRGPACK_API const char* prgpack_packer_statistics(const prgpack_packer* packer);

/* The message of the last call that failed, "" after one that succeeded. */
PRGPACK_API const char* prgpack_packer_message(const prgpack_packer* packer);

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

/* The message of the last call that failed, "" after one that succeeded. */
PRGPACK_API const char* prgpack_archive_message(const prgpack_archive* archive);

/* The programs of the directory (0 when the string file or the directory
 * could not be read), and how many of them, from the first, were unpacked
 * and found sound (all of them after PRGPACK_OK). */
PRGPACK_API size_t prgpack_archive_count(const prgpack_archive* archive);
PRGPACK_API size_t prgpack_archive_checked(const prgpack_archive* archive);

/* For index < count: the program's name, whether the archive stores its
 * comment (0 for an archive made without comments) and the stored comment
 * ("" when none). */
PRGPACK_API const char* prgpack_archive_name(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_comment_stored(const prgpack_archive* archive, size_t index);
PRGPACK_API const char* prgpack_archive_comment(const prgpack_archive* archive, size_t index);

/* For index < count: the file name prgunpack gives the program when it
 * extracts it ("NAME.92p", made safe and unique within the archive), and
 * the fix made to its name (PRGPACK_NAME_...). */
PRGPACK_API const char* prgpack_archive_file_name(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_name_fix(const prgpack_archive* archive, size_t index);

/* For index < checked: the size of the program's variable data and its .92p
 * file, byte for byte as prgunpack extracts it. */
PRGPACK_API size_t prgpack_archive_size(const prgpack_archive* archive, size_t index);
PRGPACK_API int prgpack_archive_program_file(prgpack_archive* archive, size_t index, uint8_t** out,
                                             size_t* out_size);

/* What prgunpack prints on standard output below its banner for the last
 * loaded archive, given the name of its file: with `-l` (the listing, with
 * each program's packed bytes) and with `-t` (the test's lines). After a
 * failed load both hold the lines up to the fault; the fault itself is
 * prgpack_archive_message. A listing that -l refuses (a sound archive whose
 * stream directory is out of stream order) holds its first line, and the
 * message gives -l's. NULL for a NULL argument or when memory runs out. */
PRGPACK_API const char* prgpack_archive_listing(prgpack_archive* archive, const char* archive_name);
PRGPACK_API const char* prgpack_archive_test_report(prgpack_archive* archive,
                                                    const char* archive_name);

#ifdef __cplusplus
}
#endif

#endif /* PRGPACK_H */
