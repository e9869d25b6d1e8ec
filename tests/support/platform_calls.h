// The safe writer's calls as the platform tests read them: 0, or the
// system's error number (and, for a batch, the index of the file whose
// rename failed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_io.h"
#include "platform/safe_write.h"
#include "results.h"

namespace prgpack::test {

using platform::FileBatch;
using platform::TargetDirectory;

inline int open_target(const std::string& path, TargetDirectory& out) {
  return system_error_of(platform::open_target_directory(path, out));
}
inline int write_into(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes) {
  return system_error_of(platform::write_into_batch(batch, name, bytes));
}
inline int commit(FileBatch& batch, std::size_t& failed) {
  const Status committed = platform::commit_batch(batch);
  if (!committed) failed = committed.error().program;
  return system_error_of(committed);
}
inline int replace(const char* path, std::span<const std::uint8_t> bytes) {
  return system_error_of(platform::replace_file(path, bytes));
}
inline int create_directories(const std::string& path) { return system_error_of(platform::create_directories(path)); }

}  // namespace prgpack::test
