// Writing output files so that a failed or interrupted run leaves nothing
// behind: every file is written to a temporary file beside its target and
// renamed into place only once it is complete. A temporary file is removed
// when its write fails, when the process ends through exit and when a
// signal ends it, whichever (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGXCPU, the real-time signals, a fault ...; on Windows: Ctrl+C,
// Ctrl+Break and closing the console window). Every call into the operating system that
// writing a file needs is made in this module: safe_write.cpp on POSIX
// systems, safe_write_windows.cpp on Windows. Failures are system errors
// (see file_io.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/file_io.h"

namespace prgpack::platform {

// Sets the process up for safe writes; call it first thing in main.
// `tool_name` names the temporary files (".prgpack-..."). A file-size limit
// (SIGXFSZ) then makes a write fail with EFBIG like a full disk, and a
// closed pipe (SIGPIPE) with EPIPE, both ordinary write errors; every other
// signal that would end the process (all but SIGKILL and SIGSTOP, which
// cannot be caught) removes the temporary files before it ends the process
// as it would have; a signal the process was started with ignored stays
// ignored, and one handled before main (by a sanitizer) keeps its handler.
// On Windows a console control handler does the same for Ctrl+C,
// Ctrl+Break and a closed console.
void prepare_safe_writes(const char* tool_name);

// Writes `bytes` as the file `path`, replacing an existing file whole. A
// regular file, a new file and a symbolic link (dangling or not) are written
// through a temporary file beside the file the link finally names, which is
// renamed over it; an existing file keeps its mode, a new one gets 0666
// minus the umask. Devices and pipes (/dev/null) are written where they are.
// On Windows an existing read-only file is refused like a file without write
// permission, one that another program holds open (not letting others
// change or rename it) with MSG_FILE_IN_USE, and devices (NUL, CON) are
// written where they are.
// On failure nothing was written.
//
// `check`, when it has a function, decides whether what `path` names may be
// replaced. It sees what the name stands for (existing_file, links
// followed, `start_size` first bytes) twice: before the temporary file is
// written, and again once it is written and flushed, right before the
// rename, so that a file swapped in under the name while the caller was
// busy (a pack takes seconds) is seen microseconds before it would be
// replaced. An Error of the check ends the write with nothing changed and
// is returned as it is. When the name no longer leads to the file the
// temporary file was written beside (a link changed in those microseconds),
// the write ends with EAGAIN (on Windows ERROR_RETRY).
struct ReplaceCheck {
  std::size_t start_size = 0;
  Status (*check)(const ExistingFile& target, const void* user) = nullptr;
  const void* user = nullptr;
};
Status replace_file(const char* path, std::span<const std::uint8_t> bytes, const ReplaceCheck& check = {});

// A directory opened for writing files into it.
struct TargetDirectory {
  int fd = -1;       // POSIX: the open directory
  std::string path;  // Windows: the directory as given
  TargetDirectory() = default;
  TargetDirectory(const TargetDirectory&) = delete;
  TargetDirectory& operator=(const TargetDirectory&) = delete;
  ~TargetDirectory();
};

// Opens `path` as a target directory.
Status open_target_directory(const std::string& path, TargetDirectory& out);

// What the entry `name` of the directory is itself (a symbolic link is not
// followed); unknown when there is no such entry.
FileIdentity entry_identity(const TargetDirectory& directory, const std::string& name);

// Files written into one directory all or none: `write_into_batch` writes
// each file to a temporary file, `commit_batch` renames them all into place.
// Whatever was not committed is removed when the batch goes (or at exit).
struct FileBatch {
  struct Pending {
    std::string temporary;
    std::string target;
    std::size_t slot;  // its place among the files removed on a signal
  };
  const TargetDirectory* directory = nullptr;
  bool replace_existing = false;  // else an existing entry is never replaced
  std::vector<Pending> pending;
  // How many files the last commit put in place, from the first written on:
  // all of them after a commit that succeeded, those before the one whose
  // rename failed after one that failed part-way, none when it stopped
  // before the first rename.
  std::size_t committed = 0;

  FileBatch(const TargetDirectory& dir, bool replace) : directory(&dir), replace_existing(replace) {}
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  ~FileBatch();
};

// Writes `bytes` to a new temporary file in the batch's directory, to become
// `name` on commit. Refuses at once (EISDIR, or EEXIST without
// replace_existing) a name that the rename could not take. On failure
// nothing of this file is left.
Status write_into_batch(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes);

// What replace_file and a batch's commit say on Windows when another program
// holds a target open (the system's code is ERROR_SHARING_VIOLATION).
inline constexpr const char* MSG_FILE_IN_USE = "The file is in use by another program";

// Renames every written file into place, in the order written. The signals
// others send (SIGINT, SIGTERM, SIGHUP, SIGQUIT ...) wait until the last
// rename is done, so that a signal never leaves some files new and the rest
// old. On Windows every existing
// target is opened for replacement before the first rename and held so
// until the last: a target that another program holds open stops the batch
// before anything is replaced (MSG_FILE_IN_USE), and Ctrl+C waits for the
// last rename as the signals do. On failure the Error's
// `program` is the index of the file whose rename failed (or that stopped
// the batch before the first rename); `batch.committed` says how many files
// before it are in place, and the rest are removed, the files of their
// names left as they were.
Status commit_batch(FileBatch& batch);

// Removes every temporary file of the batch that was not committed.
void discard_batch(FileBatch& batch);

}  // namespace prgpack::platform
