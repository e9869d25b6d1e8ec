/*
 * files.h: reading and writing whole files, for the examples. Not part of
 * the library: a program that uses libprgpack reads and writes its files
 * as it likes and hands the library the bytes.
 */
#ifndef PRGPACK_EXAMPLE_FILES_H
#define PRGPACK_EXAMPLE_FILES_H

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* Writes the file beside `path`, as PATH.new, then renames it over `path`:
 * an old file of that name (an archive being edited) is replaced whole or
 * not at all. NULL when it is done, else why it is not. (rename replaces an
 * existing file on POSIX systems; on Windows, MoveFileEx does.) */
static inline const char* replace_file(const char* path, const uint8_t* bytes, size_t size) {
  char* temporary = malloc(strlen(path) + sizeof ".new");
  const char* failure = NULL;
  FILE* in_the_way;
  if (temporary == NULL) return "Not enough memory";
  sprintf(temporary, "%s.new", path);
  in_the_way = fopen(temporary, "rb");
  if (in_the_way != NULL) {
    fclose(in_the_way);
    failure = "a file of that name and .new is in the way";
  } else {
    errno = 0;
    if (!write_file(temporary, bytes, size) || rename(temporary, path) != 0) {
      failure = errno != 0 ? strerror(errno) : "the file could not be written";
      remove(temporary);
    }
  }
  free(temporary);
  return failure;
}

#endif
