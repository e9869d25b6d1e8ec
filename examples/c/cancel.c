/*
 * cancel: stops a pack that runs, as a program with a Cancel button does:
 * once from the progress callback, once from a second thread; then packs
 * again, and the archive is the one a packer that was never cancelled makes.
 * The packs use extra packing (-x), which takes long enough to be worth
 * cancelling.
 *
 *     cancel PROGRAM.92p...
 *
 *     cc -std=c99 -pthread -o cancel cancel.c $(pkg-config --cflags --libs prgpack)
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <prgpack.h>

#include "files.h"

/* A packer with the programs, extra packing and a fixed time, or NULL. */
static prgpack_packer* new_packer(int count, char** paths) {
  prgpack_packer* packer = prgpack_packer_new();
  int i;
  if (packer == NULL) return NULL;
  for (i = 0; i < count; ++i) {
    size_t size = 0;
    uint8_t* bytes = read_file(paths[i], &size);
    int status;
    if (bytes == NULL) {
      perror(paths[i]);
      prgpack_packer_free(packer);
      return NULL;
    }
    status = prgpack_packer_add_file(packer, bytes, size);
    free(bytes);
    if (status != PRGPACK_OK) {
      fprintf(stderr, "ERROR: %s: %s\n", paths[i], prgpack_packer_message(packer));
      prgpack_packer_free(packer);
      return NULL;
    }
  }
  prgpack_packer_set_dense(packer, 1);
  prgpack_packer_set_time(packer, 920642829);
  return packer;
}

/* ---- From the callback: the user pressed Cancel at 10 % ---- */

static void cancel_at_ten_percent(int per_mille, void* user) {
  if (per_mille >= 100 && per_mille < 1000) prgpack_packer_cancel((prgpack_packer*)user);
}

/* ---- From a second thread ---- */

/* The callback tells the canceller the pack has begun, and waits until it
 * has cancelled: so the cancel surely comes while the pack runs, however
 * fast the machine. */
struct meeting {
  prgpack_packer* packer;
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  int packing;
  int cancelled;
};

static void wait_for_the_cancel(int per_mille, void* user) {
  struct meeting* m = user;
  (void)per_mille;
  pthread_mutex_lock(&m->mutex);
  if (!m->packing) {
    m->packing = 1;
    pthread_cond_broadcast(&m->changed);
    while (!m->cancelled) pthread_cond_wait(&m->changed, &m->mutex);
  }
  pthread_mutex_unlock(&m->mutex);
}

static void* canceller(void* user) {
  struct meeting* m = user;
  pthread_mutex_lock(&m->mutex);
  while (!m->packing) pthread_cond_wait(&m->changed, &m->mutex);
  prgpack_packer_cancel(m->packer);
  m->cancelled = 1;
  pthread_cond_broadcast(&m->changed);
  pthread_mutex_unlock(&m->mutex);
  return NULL;
}

/* One pack; the archive (when it succeeds) in *out. */
static int pack(prgpack_packer* packer, uint8_t** out, size_t* size) {
  const int status = prgpack_packer_pack(packer, "cancel.92s", out, size);
  printf("  %s\n", status == PRGPACK_OK ? "packed" : prgpack_packer_message(packer));
  return status;
}

int main(int argc, char** argv) {
  prgpack_packer* packer;
  prgpack_packer* fresh;
  struct meeting meeting;
  pthread_t thread;
  uint8_t* archive = NULL;
  uint8_t* expected = NULL;
  size_t size = 0;
  size_t expected_size = 0;
  int sound = 1;

  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM.92p...\n", argv[0]);
    return 2;
  }
  packer = new_packer(argc - 1, argv + 1);
  fresh = new_packer(argc - 1, argv + 1);
  if (packer == NULL || fresh == NULL) {
    prgpack_packer_free(packer);
    prgpack_packer_free(fresh);
    return 1;
  }

  printf("Cancelled from the progress callback at 10 %%:\n");
  prgpack_packer_set_progress(packer, cancel_at_ten_percent, packer);
  sound = pack(packer, &archive, &size) == PRGPACK_CANCELLED && sound;

  printf("Cancelled from a second thread:\n");
  meeting.packer = packer;
  meeting.packing = 0;
  meeting.cancelled = 0;
  pthread_mutex_init(&meeting.mutex, NULL);
  pthread_cond_init(&meeting.changed, NULL);
  prgpack_packer_set_progress(packer, wait_for_the_cancel, &meeting);
  if (pthread_create(&thread, NULL, canceller, &meeting) != 0) {
    fprintf(stderr, "ERROR: no second thread\n");
    return 1;
  }
  sound = pack(packer, &archive, &size) == PRGPACK_CANCELLED && sound;
  pthread_join(thread, NULL);
  pthread_cond_destroy(&meeting.changed);
  pthread_mutex_destroy(&meeting.mutex);

  printf("A cancel when no pack runs does nothing; packed again:\n");
  prgpack_packer_set_progress(packer, NULL, NULL);
  sound = prgpack_packer_cancel(packer) == PRGPACK_OK && sound;
  sound = pack(packer, &archive, &size) == PRGPACK_OK && sound;
  sound = prgpack_packer_pack(fresh, "cancel.92s", &expected, &expected_size) == PRGPACK_OK && sound;
  sound = archive != NULL && expected != NULL && size == expected_size && memcmp(archive, expected, size) == 0 &&
          sound;
  if (sound) printf("Both packs were cancelled, and the next one is whole.\n");
  prgpack_free(archive);
  prgpack_free(expected);
  prgpack_packer_free(packer);
  prgpack_packer_free(fresh);
  return sound ? 0 : 1;
}
