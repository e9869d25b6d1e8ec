// Reading through the C library's streams, the same on every system.
#include <algorithm>
#include <new>

#include "platform/file_io.h"

namespace prgpack::platform {

// New bytes go after those `bytes` already holds, and a file that ends before `count` is still a
// success.
Status read_at_most(std::FILE* file, std::uint64_t count, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t CHUNK = 64 * 1024;
  try {
    while (count > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, CHUNK));
      const std::size_t old_size = bytes.size();
      // Growing by at most 64 KB a round keeps a huge `count` from reserving memory the file never
      // fills.
      bytes.resize(old_size + want);
      const std::size_t got = std::fread(bytes.data() + old_size, 1, want, file);
      // Cut back before the error check, so no zero padding stays behind.
      bytes.resize(old_size + got);
      count -= got;
      if (got < want) {
        if (std::ferror(file)) return system_error(last_system_error());
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  return {};
}

}  // namespace prgpack::platform
