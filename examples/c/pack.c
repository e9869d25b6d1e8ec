/*
 * pack: packs TI-92 Fargo programs into a .92s archive through libprgpack,
 * then reads the archive back and checks that every program comes out as it
 * went in.
 *
 *     pack ARCHIVE.92s PROGRAM.92p...
 *
 * Build it against an installed libprgpack with CMake (CMakeLists.txt
 * beside this file) or with pkg-config:
 *
 *     cc -std=c99 -o pack pack.c $(pkg-config --cflags --libs prgpack)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <prgpack.h>

#include "files.h"

static void show_progress(int per_mille, void* user) {
  const char* plural = *(const size_t*)user > 1 ? "s" : "";
  if (per_mille > 999) {
    printf("\rCompressing file%s... done\n", plural);
  } else {
    printf("\rCompressing file%s... %02d%%", plural, per_mille / 10);
  }
  fflush(stdout);
}

/* A program file as read from disk. */
struct input {
  uint8_t* bytes;
  size_t size;
};

/* Reads the archive back and compares every program with the file it came
 * from: the variable data stand behind the 86-byte header, up to the
 * two-byte checksum. */
static int check_archive(const uint8_t* file, size_t size, const char* name, const prgpack_packer* packer,
                         const struct input* inputs) {
  prgpack_archive* archive = prgpack_archive_new();
  size_t i;
  int sound = 1;
  if (archive == NULL) return 0;
  if (prgpack_archive_load(archive, file, size) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_archive_message(archive));
    prgpack_archive_free(archive);
    return 0;
  }
  fputs(prgpack_archive_listing(archive, name), stdout);
  for (i = 0; i < prgpack_packer_count(packer); ++i) {
    const size_t k = prgpack_packer_position(packer, i);
    const size_t data_size = prgpack_packer_size(packer, i);
    uint8_t* program = NULL;
    size_t program_size = 0;
    const int same = prgpack_archive_program_file(archive, k, &program, &program_size) == PRGPACK_OK &&
                     strcmp(prgpack_archive_name(archive, k), prgpack_packer_name(packer, i)) == 0 &&
                     program_size == 88 + data_size && inputs[i].size >= 88 + data_size &&
                     memcmp(program + 86, inputs[i].bytes + 86, data_size + 2) == 0;
    if (!same) {
      fprintf(stderr, "ERROR: program %u `%s' did not come back as it went in\n", (unsigned)k,
              prgpack_packer_name(packer, i));
      sound = 0;
    }
    prgpack_free(program);
  }
  prgpack_archive_free(archive);
  return sound;
}

int main(int argc, char** argv) {
  prgpack_packer* packer;
  uint8_t* archive = NULL;
  size_t archive_size = 0;
  size_t count = 0;
  struct input* inputs;
  int i;
  int status = 1;

  if (argc < 3) {
    fprintf(stderr, "usage: %s ARCHIVE.92s PROGRAM.92p...\n", argv[0]);
    return 2;
  }
  printf("libprgpack %s\n", prgpack_version());
  packer = prgpack_packer_new();
  inputs = calloc((size_t)argc, sizeof *inputs);
  if (packer == NULL || inputs == NULL) {
    fprintf(stderr, "ERROR: %s\n", prgpack_status_text(PRGPACK_NO_MEMORY));
    prgpack_packer_free(packer);
    free(inputs);
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    struct input* in = &inputs[i - 2];
    printf("Loading `%s' ...\n", argv[i]);
    in->bytes = read_file(argv[i], &in->size);
    if (in->bytes == NULL) {
      perror(argv[i]);
      goto done;
    }
    if (prgpack_packer_add_file(packer, in->bytes, in->size) != PRGPACK_OK) {
      fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
      goto done;
    }
    printf("  Comment: `%s'\n", prgpack_packer_comment(packer, prgpack_packer_count(packer) - 1));
  }

  count = prgpack_packer_count(packer);
  prgpack_packer_set_progress(packer, show_progress, &count);
  if (prgpack_packer_pack(packer, argv[1], &archive, &archive_size) != PRGPACK_OK) {
    fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
    goto done;
  }
  printf("Creating string variable `%s'...\n", argv[1]);
  if (!write_file(argv[1], archive, archive_size)) {
    perror(argv[1]);
    goto done;
  }
  fputs(prgpack_packer_statistics(packer), stdout);
  if (check_archive(archive, archive_size, argv[1], packer, inputs)) {
    printf("All %u programs unpack as they were packed.\n", (unsigned)count);
    status = 0;
  }

done:
  for (i = 0; i < argc; ++i) free(inputs[i].bytes);
  free(inputs);
  prgpack_free(archive);
  prgpack_packer_free(packer);
  return status;
}
