#include "platform/process.h"

#include <cstdlib>  // which C library this is (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace prgpack::platform {

void prepare_short_run() {
#if defined(__GLIBC__)
  // Blocks up to 16 MB (more than a compression allocates at once) come from
  // the heap, which is not trimmed while the run lasts.
  constexpr int LARGE_BLOCK = 16 << 20;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
  mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK);
#endif
}

}  // namespace prgpack::platform
