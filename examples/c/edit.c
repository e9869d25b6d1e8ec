/*
 * edit: changes an archive through libprgpack: adds the programs of other
 * files (program files, TI-92 group files, other archives), removes
 * programs by name, and writes the new archive.
 *
 *     edit ARCHIVE.92s NEW.92s [-u] [+FILE ...] [-NAME ...]
 *
 * +FILE adds every program FILE holds, whatever kind of file it is. -NAME
 * leaves out every program of that calculator name (ASCII case ignored, so
 * -U removes a program named `u'; * and ? are wildcards), wherever it came
 * from, once every file is added. -u: a program added replaces an earlier
 * one of its name. NEW.92s may be ARCHIVE.92s itself: the archive is read
 * whole first and replaced only once the new one is written.
 *
 * What it writes is, byte for byte, what
 *
 *     prgpack ARCHIVE.92s FILE... -u -rNAME... -oNEW.92s
 *
 * writes with the same SOURCE_DATE_EPOCH, and it prints what prgpack prints
 * below its banner (the progress line at its end alone).
 *
 *     cc -std=c99 -o edit edit.c $(pkg-config --cflags --libs prgpack)
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <prgpack.h>

#include "files.h"

/* Prints the lines the library added to the transcript since the last call:
 * the Loading, Comment and Skipped lines of the files added, and after a
 * pack its last progress line, the Creating line and the statistics. */
static void show_transcript(const prgpack_packer* packer, size_t* shown) {
  const char* transcript = prgpack_packer_transcript(packer);
  if (transcript == NULL) return;
  fputs(transcript + *shown, stdout);
  *shown = strlen(transcript);
}

/* Adds every program of the file at `path`; 0 when it could not. */
static int add_programs(prgpack_packer* packer, const char* path, size_t* shown) {
  size_t size = 0;
  uint8_t* bytes = read_file(path, &size);
  int status;
  if (bytes == NULL) {
    fprintf(stderr, "ERROR: Can't read `%s': %s\n", path, strerror(errno));
    return 0;
  }
  status = prgpack_packer_add_input(packer, path, bytes, size, NULL);
  free(bytes);
  show_transcript(packer, shown);
  if (status != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
    return 0;
  }
  return 1;
}

/* Everything but writing the new archive: the programs in, the names out,
 * the pack. *archive receives the new file's bytes; 0 when it failed.
 * *shown counts the bytes of the transcript printed. */
static int edit(prgpack_packer* packer, int argc, char** argv, size_t* shown, uint8_t** archive,
                size_t* archive_size) {
  uint8_t* existing;
  size_t existing_size = 0;
  const char* warnings;
  int i;

  /* The name is checked first: nothing is read for an archive that could
   * not be named. */
  if (prgpack_packer_check_name(packer, argv[2]) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
    return 0;
  }
  /* An archive replaces only an archive: a program file given as NEW.92s
   * by mistake is kept. */
  if ((existing = read_file(argv[2], &existing_size)) != NULL) {
    const int kind = prgpack_file_kind(existing, existing_size);
    free(existing);
    if (existing_size > 0 && kind != PRGPACK_FILE_ARCHIVE) {
      fprintf(stderr, "ERROR: Output file `%s' exists and is not a prgpack archive\n", argv[2]);
      return 0;
    }
  }
  /* -u rules every program added, wherever it stands, as in prgpack. */
  for (i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "-u") == 0) prgpack_packer_set_replace(packer, 1);
  }
  if (!add_programs(packer, argv[1], shown)) return 0;
  for (i = 3; i < argc; ++i) {
    if (argv[i][0] == '+' && !add_programs(packer, argv[i] + 1, shown)) return 0;
  }
  for (i = 3; i < argc; ++i) {
    if (argv[i][0] == '-' && strcmp(argv[i], "-u") != 0 &&
        prgpack_packer_remove_name(packer, argv[i] + 1, NULL) != PRGPACK_OK) {
      fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
      return 0;
    }
  }
  if (prgpack_packer_pack(packer, argv[2], archive, archive_size) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
    return 0;
  }
  warnings = prgpack_packer_warnings(packer, argv[2]);
  if (warnings != NULL) fputs(warnings, stderr);
  return 1;
}

int main(int argc, char** argv) {
  prgpack_packer* packer;
  uint8_t* archive = NULL;
  size_t archive_size = 0;
  size_t shown = 0;
  int usage = argc < 3;
  int i;
  int status = 1;

  /* The library must be at least the one this program was built against:
   * a program that runs with an older one would fail at its first newer
   * call. */
  if (prgpack_version_number() < PRGPACK_VERSION_NUMBER) {
    fprintf(stderr, "ERROR: libprgpack %s is older than %d.%d.%d, which this program needs\n", prgpack_version(),
            PRGPACK_VERSION_MAJOR, PRGPACK_VERSION_MINOR, PRGPACK_VERSION_PATCH);
    return 1;
  }
  for (i = 3; i < argc; ++i) {
    if (argv[i][0] != '+' && argv[i][0] != '-') usage = 1;
  }
  if (usage) {
    fprintf(stderr, "usage: %s ARCHIVE.92s NEW.92s [-u] [+FILE ...] [-NAME ...]\n", argv[0]);
    return 2;
  }
  packer = prgpack_packer_new();
  if (packer == NULL) {
    fprintf(stderr, "ERROR: %s\n", prgpack_status_text(PRGPACK_NO_MEMORY));
    return 1;
  }
  if (edit(packer, argc, argv, &shown, &archive, &archive_size)) {
    const char* failure = replace_file(argv[2], archive, archive_size);
    if (failure == NULL) {
      show_transcript(packer, &shown);
      status = 0;
    } else {
      fprintf(stderr, "ERROR: Can't create string variable `%s' : `%s'\n", argv[2], failure);
    }
  }
  prgpack_free(archive);
  prgpack_packer_free(packer);
  return status;
}
