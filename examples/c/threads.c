/*
 * threads: packs the programs on 1 thread (the caller alone), on 2 and on
 * one per core (0), and shows that the archive and the progress values are
 * the same each time.
 *
 *     threads PROGRAM.92p...
 *
 *     cc -std=c99 -o threads threads.c $(pkg-config --cflags --libs prgpack)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <prgpack.h>

#include "files.h"

/* The progress values of one pack: all of them counted, the first 4096 kept. */
struct values {
  int value[4096];
  size_t count;
};

static void record(int per_mille, void* user) {
  struct values* v = user;
  if (v->count < sizeof v->value / sizeof v->value[0]) v->value[v->count] = per_mille;
  ++v->count;
}

int main(int argc, char** argv) {
  static const int counts[] = {1, 2, 0};
  static const char* const labels[] = {"1 thread (the caller alone)", "2 threads", "0 (a thread per core)"};
  static struct values values[3];
  uint8_t* archives[3] = {NULL, NULL, NULL};
  size_t sizes[3] = {0, 0, 0};
  prgpack_packer* packer = prgpack_packer_new();
  int i;
  int same = 1;

  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM.92p...\n", argv[0]);
    prgpack_packer_free(packer);
    return 2;
  }
  if (packer == NULL) return 1;
  for (i = 1; i < argc; ++i) {
    size_t size = 0;
    uint8_t* bytes = read_file(argv[i], &size);
    int status;
    if (bytes == NULL) {
      perror(argv[i]);
      prgpack_packer_free(packer);
      return 1;
    }
    status = prgpack_packer_add_file(packer, bytes, size);
    free(bytes);
    if (status != PRGPACK_OK) {
      fprintf(stderr, "ERROR: %s: %s\n", argv[i], prgpack_packer_message(packer));
      prgpack_packer_free(packer);
      return 1;
    }
  }
  prgpack_packer_set_time(packer, 920642829);
  for (i = 0; i < 3; ++i) {
    prgpack_packer_set_threads(packer, counts[i]);
    prgpack_packer_set_progress(packer, record, &values[i]);
    if (prgpack_packer_pack(packer, "threads.92s", &archives[i], &sizes[i]) != PRGPACK_OK) {
      fprintf(stderr, "ERROR: %s\n", prgpack_packer_message(packer));
      same = 0;
      break;
    }
    printf("%s: %u bytes, %u progress values\n", labels[i], (unsigned)sizes[i], (unsigned)values[i].count);
    if (i > 0) {
      same = same && sizes[i] == sizes[0] && memcmp(archives[i], archives[0], sizes[0]) == 0 &&
             values[i].count == values[0].count &&
             memcmp(values[i].value, values[0].value, sizeof values[0].value) == 0;
    }
  }
  if (same) printf("Thread counts 1, 2 and 0 give the same archive and progress values.\n");
  for (i = 0; i < 3; ++i) prgpack_free(archives[i]);
  prgpack_packer_free(packer);
  return same ? 0 : 1;
}
