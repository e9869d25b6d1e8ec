/*
 * extract: writes every program of an archive into a folder as the .92p
 * file `prgunpack -d` writes, under the name prgunpack gives it, and shows
 * that a program's raw variable data (prgpack_archive_program_data, what
 * prgpack_packer_add_program takes) are the file's, behind its header.
 *
 *     extract ARCHIVE.92s FOLDER
 *
 *     cc -std=c99 -o extract extract.c $(pkg-config --cflags --libs prgpack)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <prgpack.h>

#include "files.h"

/* The TI-Graph Link header in front of a program's data, the checksum behind it. */
#define HEADER_SIZE 86
#define CHECKSUM_SIZE 2

/* Writes program `k`; 0 when it could not. */
static int extract_one(prgpack_archive* archive, size_t k, const char* folder) {
  uint8_t* file = NULL;
  uint8_t* data = NULL;
  size_t file_size = 0;
  size_t data_size = 0;
  const char* name = prgpack_archive_file_name(archive, k);
  char* path = malloc(strlen(folder) + strlen(name) + 2);
  int ok = 0;
  if (path == NULL) return 0;
  sprintf(path, "%s/%s", folder, name);
  if (prgpack_archive_program_file(archive, k, &file, &file_size) != PRGPACK_OK ||
      prgpack_archive_program_data(archive, k, &data, &data_size) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_archive_message(archive));
  } else if (file_size != HEADER_SIZE + data_size + CHECKSUM_SIZE ||
             memcmp(file + HEADER_SIZE, data, data_size) != 0) {
    fprintf(stderr, "ERROR: the data of `%s' are not its file's\n", name);
  } else if (!write_file(path, file, file_size)) {
    perror(path);
  } else {
    printf("  %s (%u bytes of data)\n", path, (unsigned)data_size);
    ok = 1;
  }
  prgpack_free(file);
  prgpack_free(data);
  free(path);
  return ok;
}

int main(int argc, char** argv) {
  prgpack_archive* archive;
  uint8_t* bytes;
  size_t size = 0;
  size_t k;
  int status = 0;

  if (argc != 3) {
    fprintf(stderr, "usage: %s ARCHIVE.92s FOLDER\n", argv[0]);
    return 2;
  }
  bytes = read_file(argv[1], &size);
  if (bytes == NULL) {
    perror(argv[1]);
    return 1;
  }
  archive = prgpack_archive_new();
  if (archive == NULL || prgpack_archive_load(archive, bytes, size) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", archive == NULL ? prgpack_status_text(PRGPACK_NO_MEMORY)
                                                   : prgpack_archive_message(archive));
    prgpack_archive_free(archive);
    free(bytes);
    return 1;
  }
  free(bytes);
  printf("Extracting from `%s' ...\n", argv[1]);
  for (k = 0; k < prgpack_archive_count(archive); ++k) {
    if (!extract_one(archive, k, argv[2])) {
      status = 1;
      break;
    }
  }
  prgpack_archive_free(archive);
  return status;
}
