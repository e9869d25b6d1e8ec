#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace prgpack::platform {

namespace {

// ---- Temporary files that a signal or exit must remove -----------------------
//
// A signal handler may only make async-signal-safe calls, so the temporary
// files live in fixed storage: the directory's descriptor and the file's
// name, which unlinkat takes as they are. A slot is filled and emptied with
// the signals that others send blocked, so the handler never sees half a
// slot.

constexpr std::size_t MAX_TEMPORARIES = 512;  // prgunpack writes at most 256 at once
constexpr std::size_t TEMPORARY_NAME_SIZE = 64;

// Every signal that ends the process unless it is handled, besides SIGKILL
// and SIGSTOP, which cannot be, and SIGPIPE and SIGXFSZ, which the tools
// ignore (a write to a closed pipe or past the file-size limit then fails
// like any other). These come from outside (kill, a terminal, a timer, a
// resource limit) and are held back while the table changes and while a
// batch is renamed; the real-time signals are added at run time.
constexpr int SENT_SIGNALS[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT,
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// These the process itself raises by a fault. They are handled as well (the
// temporary files go first), but never held: blocked, a fault would end the
// process at once.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The signals held back: SENT_SIGNALS and the real-time ones.
sigset_t held_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int s : SENT_SIGNALS) sigaddset(&held, s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&held, s);
#endif
  return held;
}

struct TemporarySlot {
  volatile std::sig_atomic_t used;
  int directory_fd;
  char name[TEMPORARY_NAME_SIZE];
};

TemporarySlot temporaries[MAX_TEMPORARIES];
char temporary_prefix[32] = ".prgpack-";
unsigned temporary_counter = 0;

void remove_temporaries() {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used) ::unlinkat(slot.directory_fd, slot.name, 0);
  }
}

void on_cleanup_signal(int signal_number) {
  remove_temporaries();
  // End as the signal would have ended the process without this handler.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

// Holds the signals that others send back while it exists.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t held = held_signals();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Call with the signals held.
bool take_slot(int directory_fd, const char* name, std::size_t& slot) {
  for (std::size_t i = 0; i < MAX_TEMPORARIES; ++i) {
    if (temporaries[i].used) continue;
    temporaries[i].directory_fd = directory_fd;
    std::snprintf(temporaries[i].name, TEMPORARY_NAME_SIZE, "%s", name);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaries[i].used = 1;
    slot = i;
    return true;
  }
  return false;
}

// Call with the signals held.
void free_slot(std::size_t slot) { temporaries[slot].used = 0; }

// ---- Writing ------------------------------------------------------------------

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Creates, writes and flushes a temporary file for `name` and adds it to the
// batch. Returns 0 or the errno value, leaving nothing behind on failure.
int write_temporary(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes,
                    mode_t mode) {
  const int dir_fd = batch.directory->fd;
  // Refuse what the rename could not do before anything is written.
  struct stat existing {};
  if (::fstatat(dir_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (!batch.replace_existing) return EEXIST;
  }

  FileBatch::Pending pending;
  pending.target = name;
  int fd = -1;
  {
    const SignalsHeld held;
    // A new name of our own: O_EXCL and O_NOFOLLOW make sure it is a new
    // file in this directory and nothing else.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      char temporary[TEMPORARY_NAME_SIZE];
      std::snprintf(temporary, sizeof temporary, "%s%ld-%u", temporary_prefix, static_cast<long>(::getpid()),
                    temporary_counter++);
      pending.temporary = temporary;
      fd = ::openat(dir_fd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return errno;
    if (!take_slot(dir_fd, pending.temporary.c_str(), pending.slot)) {
      ::close(fd);
      ::unlinkat(dir_fd, pending.temporary.c_str(), 0);
      return EMFILE;
    }
  }

  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes);
  // Some file systems cannot sync; the data are written all the same.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) error = errno;
  if (error == 0) {
    try {
      batch.pending.push_back(pending);
    } catch (...) {
      error = ENOMEM;
    }
  }
  if (error != 0) {
    const SignalsHeld held;
    ::unlinkat(dir_fd, pending.temporary.c_str(), 0);
    free_slot(pending.slot);
  }
  return error;
}

// Moves `from` to `to` within the directory unless `to` exists. Where the
// file system cannot rename without replacing, a hard link does the same.
int rename_no_replace(int dir_fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::linkat(dir_fd, from, dir_fd, to, 0) != 0) return -1;
  ::unlinkat(dir_fd, from, 0);
  return 0;
}

// Devices and pipes (such as /dev/null) cannot be replaced by a rename: they
// are written where they are.
int write_in_place(const char* path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The name a chain of symbolic links ends in, whether or not that file
// exists: a new archive is made where the link points.
int resolve_links(const std::string& path, std::string& resolved) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      resolved = current;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      resolved = current;
      return 0;
    }
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;  // it changed meanwhile
    const std::string link(target.data(), static_cast<std::size_t>(length));
    const std::size_t slash = current.rfind('/');
    // A relative target counts from the directory that holds the link.
    current = link.starts_with('/') || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
  }
  return ELOOP;
}

}  // namespace

namespace {

// Handles `signal_number` with on_cleanup_signal, unless the process was
// started with it ignored (it stays ignored) or something before main
// handles it already (a sanitizer's report is kept).
void clean_up_on(int signal_number, const sigset_t& held) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = on_cleanup_signal;
  action.sa_mask = held;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void prepare_safe_writes(const char* tool_name) {
  std::snprintf(temporary_prefix, sizeof temporary_prefix, ".%s-", tool_name);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t held = held_signals();
  for (int s = 1; s < NSIG; ++s) {
    const bool fault = std::find(std::begin(FAULT_SIGNALS), std::end(FAULT_SIGNALS), s) != std::end(FAULT_SIGNALS);
    if (fault || sigismember(&held, s) == 1) clean_up_on(s, held);
  }
  std::atexit(remove_temporaries);
}

TargetDirectory::~TargetDirectory() {
  if (fd >= 0) ::close(fd);
}

Status open_target_directory(const std::string& path, TargetDirectory& out) {
  // Only names are created in it, so it needs no read permission.
#ifdef O_PATH
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return system_error(errno);
  if (out.fd >= 0) ::close(out.fd);
  out.fd = fd;
  return {};
}

FileIdentity entry_identity(const TargetDirectory& directory, const std::string& name) {
  struct stat info {};
  if (::fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileBatch::~FileBatch() { discard_batch(*this); }

Status write_into_batch(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes) {
  return system_status(write_temporary(batch, name, bytes, default_file_mode()));
}

namespace {

// Returns 0, or the error number with `failed` the index of the file whose
// rename failed.
int commit_pending(FileBatch& batch, std::size_t& failed) {
  const int dir_fd = batch.directory->fd;
  // Held around the whole loop, not each rename: a signal that arrives
  // between two renames waits until every file is in place, so that a batch
  // is never left half old, half new.
  const SignalsHeld held;
  batch.committed = 0;
  for (std::size_t i = 0; i < batch.pending.size(); ++i) {
    const FileBatch::Pending& file = batch.pending[i];
    const int moved = batch.replace_existing
                          ? ::renameat(dir_fd, file.temporary.c_str(), dir_fd, file.target.c_str())
                          : rename_no_replace(dir_fd, file.temporary.c_str(), file.target.c_str());
    if (moved != 0) {
      const int error = errno;
      failed = i;
      batch.pending.erase(batch.pending.begin(), batch.pending.begin() + static_cast<std::ptrdiff_t>(i));
      discard_batch(batch);
      return error;
    }
    free_slot(file.slot);
    batch.committed = i + 1;
  }
  batch.pending.clear();
  return 0;
}

}  // namespace

Status commit_batch(FileBatch& batch) {
  std::size_t failed = 0;
  Status committed = system_status(commit_pending(batch, failed));
  if (!committed.ok()) {
    Error error = std::move(committed).error();
    error.program = failed;
    return error;
  }
  return {};
}

void discard_batch(FileBatch& batch) {
  if (batch.pending.empty()) return;
  const SignalsHeld held;
  for (const FileBatch::Pending& file : batch.pending) {
    ::unlinkat(batch.directory->fd, file.temporary.c_str(), 0);
    free_slot(file.slot);
  }
  batch.pending.clear();
}

namespace {

// What the check says of what `path` names now.
Status run_check(const char* path, const ReplaceCheck& check) {
  if (check.check == nullptr) return {};
  Result<ExistingFile> existing = existing_file(path, check.start_size);
  if (!existing) return existing.error().code == ErrorCode::no_memory ? system_error(ENOMEM) : existing.error();
  return check.check(*existing, check.user);
}

// The check once more, and whether `path` still leads to the entry `name`
// of `dir` that the rename replaces.
Status check_again(const char* path, const ReplaceCheck& check, const TargetDirectory& dir, const std::string& name) {
  if (check.check == nullptr) return {};
  Result<ExistingFile> existing = existing_file(path, check.start_size);
  if (!existing) return existing.error().code == ErrorCode::no_memory ? system_error(ENOMEM) : existing.error();
  if (Status allowed = check.check(*existing, check.user); !allowed) return allowed;
  struct stat entry {};
  const bool entry_there = ::fstatat(dir.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  const FileIdentity replaced =
      entry_there ? FileIdentity{true, static_cast<std::uint64_t>(entry.st_dev), static_cast<std::uint64_t>(entry.st_ino)}
                  : FileIdentity{};
  const bool same = existing->kind == ExistingFile::Kind::none ? !entry_there : same_file(existing->identity, replaced);
  return same ? Status{} : system_error(EAGAIN);
}

}  // namespace

Status replace_file(const char* path, std::span<const std::uint8_t> bytes, const ReplaceCheck& check) {
  if (Status allowed = run_check(path, check); !allowed) return allowed;
  struct stat info {};
  mode_t mode = 0;
  if (::stat(path, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return system_status(write_in_place(path, bytes));
    // A file that could not be opened for writing must not be replaced either.
    if (::access(path, W_OK) != 0) return system_error(errno);
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = default_file_mode();  // a new file, or what a dangling link names
  } else {
    return system_error(errno);
  }

  // Replace the file a symbolic link names, not the link.
  std::string target;
  try {
    if (const int error = resolve_links(path, target); error != 0) return system_error(error);
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    TargetDirectory dir;
    if (Status opened = open_target_directory(directory, dir); !opened.ok()) return opened;
    FileBatch batch(dir, true);
    if (const int error = write_temporary(batch, name, bytes, mode); error != 0) return system_error(error);
    if (Status allowed = check_again(path, check, dir, name); !allowed) return allowed;  // the batch removes the file
    std::size_t failed = 0;
    return system_status(commit_pending(batch, failed));
  } catch (const std::bad_alloc&) {
    return system_error(ENOMEM);
  }
}

}  // namespace prgpack::platform
