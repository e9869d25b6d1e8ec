/*
 * list: what `prgunpack -l` prints below its banner, through libprgpack:
 * the archive is read and verified, then listed with each program's size
 * and packed bytes. A damaged archive gets the test's lines up to the fault
 * and the fault itself.
 *
 *     list ARCHIVE.92s
 *
 *     cc -std=c99 -o list list.c $(pkg-config --cflags --libs prgpack)
 */
#include <stdio.h>
#include <stdlib.h>

#include <prgpack.h>

#include "files.h"

int main(int argc, char** argv) {
  prgpack_archive* archive;
  uint8_t* bytes;
  size_t size = 0;
  int status;
  const char* listing;

  if (argc != 2) {
    fprintf(stderr, "usage: %s ARCHIVE.92s\n", argv[0]);
    return 2;
  }
  bytes = read_file(argv[1], &size);
  if (bytes == NULL) {
    perror(argv[1]);
    return 1;
  }
  archive = prgpack_archive_new();
  if (archive == NULL) {
    fprintf(stderr, "ERROR: %s\n", prgpack_status_text(PRGPACK_NO_MEMORY));
    free(bytes);
    return 1;
  }
  status = prgpack_archive_load(archive, bytes, size);
  free(bytes);
  if (status != PRGPACK_OK) {
    /* As far as the test got, then the fault. */
    const char* report = prgpack_archive_test_report(archive, argv[1]);
    if (report != NULL) fputs(report, stdout);
    fprintf(stderr, "ERROR: %s\n", prgpack_archive_message(archive));
    prgpack_archive_free(archive);
    return 1;
  }
  listing = prgpack_archive_listing(archive, argv[1]);
  if (listing == NULL) {
    fprintf(stderr, "ERROR: %s\n", prgpack_status_text(PRGPACK_NO_MEMORY));
    prgpack_archive_free(archive);
    return 1;
  }
  fputs(listing, stdout);
  /* -l refuses some sound archives (a stream directory out of order). */
  status = *prgpack_archive_message(archive) == '\0' ? 0 : 1;
  if (status != 0) fprintf(stderr, "ERROR: %s\n", prgpack_archive_message(archive));
  prgpack_archive_free(archive);
  return status;
}
