/*
 * files.h: reading and writing whole files, for the examples. Not part of
 * the library: a program that uses libprgpack reads and writes its files
 * as it likes and hands the library the bytes.
 */
#ifndef PRGPACK_EXAMPLE_FILES_H
#define PRGPACK_EXAMPLE_FILES_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* The whole file in a buffer of malloc's kind (free it with free), or NULL. */
static inline uint8_t* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  uint8_t* bytes = NULL;
  size_t used = 0;
  size_t room = 0;
  if (file == NULL) return NULL;
  for (;;) {
    if (used == room) {
      uint8_t* grown;
      room = room == 0 ? 4096 : room * 2;
      grown = realloc(bytes, room);
      if (grown == NULL) break;
      bytes = grown;
    }
    used += fread(bytes + used, 1, room - used, file);
    if (used < room) {
      fclose(file);
      *size = used;
      return bytes;
    }
  }
  free(bytes);
  fclose(file);
  return NULL;
}

/* Writes the file whole; 0 when it could not. */
static inline int write_file(const char* path, const uint8_t* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  int ok;
  if (file == NULL) return 0;
  ok = fwrite(bytes, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

#endif
