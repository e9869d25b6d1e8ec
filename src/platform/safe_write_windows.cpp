// The safe writer on Windows: the same temporary files and renames as on
// POSIX systems, through the wide-character API, with a console control
// handler in place of the signal handlers.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/safe_write.h"
#include "platform/windows_support.h"

namespace prgpack::platform {

namespace {

// ---- Temporary files that an interrupt or exit must remove -----------------
//
// Windows calls a console control handler on a thread of its own, so the
// temporary files are listed under a lock. The handler takes the lock and
// never gives it back: from then on nothing is created or renamed, and the
// handler ends the process once the files are gone.

constexpr std::size_t MAX_TEMPORARIES = 512;  // prgunpack writes at most 256 at once

SRWLOCK temporaries_lock = SRWLOCK_INIT;
std::wstring temporaries[MAX_TEMPORARIES];
bool temporary_used[MAX_TEMPORARIES];
std::wstring temporary_prefix = L".prgpack-";
unsigned temporary_counter = 0;

class Locked {
 public:
  Locked() { ::AcquireSRWLockExclusive(&temporaries_lock); }
  ~Locked() { ::ReleaseSRWLockExclusive(&temporaries_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Call with the lock held.
void remove_listed_temporaries() {
  for (std::size_t i = 0; i < MAX_TEMPORARIES; ++i) {
    if (temporary_used[i]) ::DeleteFileW(temporaries[i].c_str());
  }
}

void remove_temporaries() {
  const Locked locked;
  remove_listed_temporaries();
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  ::AcquireSRWLockExclusive(&temporaries_lock);
  remove_listed_temporaries();
  restore_console();
  // End as Ctrl+C ends a console program that has no handler of its own.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// Call with the lock held. Returns false when every slot is taken.
bool take_slot(const std::wstring& path, std::size_t& slot) {
  for (std::size_t i = 0; i < MAX_TEMPORARIES; ++i) {
    if (temporary_used[i]) continue;
    temporaries[i] = path;
    temporary_used[i] = true;
    slot = i;
    return true;
  }
  return false;
}

// Call with the lock held.
void free_slot(std::size_t slot) { temporary_used[slot] = false; }

// ---- Writing ------------------------------------------------------------------

// Error codes are DWORDs on Windows; the interface passes them as int.
int error_code(DWORD error) { return static_cast<int>(error); }

bool write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

// What `path` begins with up to and including its last separator (or a
// drive's colon): where a file beside it goes.
std::wstring directory_part(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1]) && !(end == 2 && path[1] == L':')) --end;
  return path.substr(0, end);
}

struct Temporary {
  std::wstring path;
  std::size_t slot = 0;
};

// Creates, writes and flushes a temporary file beside `target`. Returns 0
// or the error code, leaving nothing behind on failure.
int write_temporary(const std::wstring& target, std::span<const std::uint8_t> bytes, Temporary& out) {
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    const Locked locked;
    // A new name of our own: CREATE_NEW never opens a file that exists.
    // Others may delete it (the interrupt handler runs while it is open).
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
      out.path = directory_part(target) + temporary_prefix + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(temporary_counter++);
      file = ::CreateFileW(out.path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
        return error_code(::GetLastError());
      }
    }
    if (file == INVALID_HANDLE_VALUE) return error_code(::GetLastError());
    if (!take_slot(out.path, out.slot)) {
      ::CloseHandle(file);
      ::DeleteFileW(out.path.c_str());
      return error_code(ERROR_TOO_MANY_OPEN_FILES);
    }
  }
  const bool ok = write_all(file, bytes) && ::FlushFileBuffers(file);
  DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
  if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error != ERROR_SUCCESS) {
    const Locked locked;
    ::DeleteFileW(out.path.c_str());
    free_slot(out.slot);
  }
  return error_code(error);
}

// Renames the temporary file over `target` (or only where nothing is
// there) and forgets it. Returns 0 or the error code; on failure the
// temporary file is removed.
int move_into_place(const Temporary& temporary, const std::wstring& target, bool replace) {
  const Locked locked;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  DWORD error = ERROR_SUCCESS;
  if (!::MoveFileExW(temporary.path.c_str(), target.c_str(), flags)) {
    error = ::GetLastError();
    ::DeleteFileW(temporary.path.c_str());
  }
  free_slot(temporary.slot);
  return error_code(error);
}

// The file a symbolic link finally names, or `path` itself.
std::wstring final_path(const std::wstring& path, HANDLE opened) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  std::wstring resolved(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(opened, resolved.data(), static_cast<DWORD>(resolved.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length + 1);
  }
  return path;
}

}  // namespace

void prepare_safe_writes(const char* tool_name) {
  temporary_prefix = L"." + wide_of(tool_name) + L"-";
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(remove_temporaries);
}

TargetDirectory::~TargetDirectory() = default;

Status open_target_directory(const std::string& path, TargetDirectory& out) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(error_code(::GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return system_error(error_code(ERROR_DIRECTORY));
  try {
    out.path = path;
  } catch (const std::bad_alloc&) {
    return system_error(error_code(ERROR_NOT_ENOUGH_MEMORY));
  }
  return {};
}

FileIdentity entry_identity(const TargetDirectory& directory, const std::string& name) {
  const HANDLE handle = ::CreateFileW(wide_path(join_path(directory.path, name)).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const FileIdentity identity = identity_of_handle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return identity;
}

FileBatch::~FileBatch() { discard_batch(*this); }

namespace {

// write_into_batch; returns 0 or the error number.
int write_into(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes) {
  try {
    const std::string target = join_path(batch.directory->path, name);
    const std::wstring wide_target = wide_path(target);
    // Refuse what the rename could not do before anything is written. A
    // folder answers as Windows answers for a folder opened as a file.
    const DWORD attributes = ::GetFileAttributesW(wide_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return error_code(ERROR_ACCESS_DENIED);
      if (!batch.replace_existing) return error_code(ERROR_FILE_EXISTS);
      if (attributes & FILE_ATTRIBUTE_READONLY) return error_code(ERROR_ACCESS_DENIED);
    }
    Temporary temporary;
    if (const int error = write_temporary(wide_target, bytes, temporary); error != 0) return error;
    try {
      batch.pending.push_back({utf8_of(temporary.path), target, temporary.slot});
    } catch (const std::bad_alloc&) {
      const Locked locked;
      ::DeleteFileW(temporary.path.c_str());
      free_slot(temporary.slot);
      return error_code(ERROR_NOT_ENOUGH_MEMORY);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return error_code(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace

Status write_into_batch(FileBatch& batch, const std::string& name, std::span<const std::uint8_t> bytes) {
  return system_status(write_into(batch, name, bytes));
}

namespace {

// What the batch's commit does to a target that exists: it is opened first
// (for deletion, every kind of sharing allowed), which fails while another
// program holds it open without letting it be deleted, and from then on no
// other program can take it so. Windows does not rename over a file that is
// open, even by us, so the old file is moved aside through that handle, the
// new one moved into its place, and the old one deleted through the handle.
struct HeldTarget {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring aside;  // where the old file went, once it was moved aside
};

void release(std::vector<HeldTarget>& held, bool delete_old) {
  for (HeldTarget& target : held) {
    if (target.handle == INVALID_HANDLE_VALUE) continue;
    if (delete_old && !target.aside.empty()) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      ::SetFileInformationByHandle(target.handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    ::CloseHandle(target.handle);
    target.handle = INVALID_HANDLE_VALUE;
  }
}

// Opens an existing target for replacement; 0 with no handle when there is
// none. A target another program holds open is ERROR_SHARING_VIOLATION.
int hold(const std::wstring& target, HeldTarget& out) {
  out.handle = ::CreateFileW(target.c_str(), DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (out.handle != INVALID_HANDLE_VALUE) return 0;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return 0;
  return error == ERROR_LOCK_VIOLATION ? error_code(ERROR_SHARING_VIOLATION) : error_code(error);
}

// Renames the open file to `name`, a name in the same folder (Windows takes
// a plain name so, whatever the kind of path the file was opened by).
bool rename_open_file(HANDLE file, const std::wstring& name, bool replace) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(bytes));
}

// A name of our own for the old file, in its folder. Call with the lock held.
std::wstring aside_name() {
  return temporary_prefix + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(temporary_counter++);
}

Error file_in_use(std::size_t index) {
  Error error = system_error(error_code(ERROR_SHARING_VIOLATION));
  error.message = MSG_FILE_IN_USE;
  error.program = index;
  return error;
}

// Moves the temporary file over the target; with the target held, through
// moving the old file aside. Call with the lock held. Returns 0 or the
// error code; on failure the target is as it was.
int move_held(const FileBatch::Pending& file, HeldTarget& target, bool replace) {
  const std::wstring temporary = wide_path(file.temporary);
  const std::wstring destination = wide_path(file.target);
  if (target.handle != INVALID_HANDLE_VALUE) {
    target.aside = aside_name();
    if (!rename_open_file(target.handle, target.aside, false)) {
      target.aside.clear();
      return error_code(::GetLastError());
    }
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (::MoveFileExW(temporary.c_str(), destination.c_str(), flags)) return 0;
  const DWORD error = ::GetLastError();
  const std::wstring leaf = destination.substr(directory_part(destination).size());
  if (!target.aside.empty() && rename_open_file(target.handle, leaf, false)) target.aside.clear();
  return error_code(error);
}

}  // namespace

Status commit_batch(FileBatch& batch) {
  batch.committed = 0;
  std::vector<HeldTarget> held;
  try {
    held.resize(batch.pending.size());
  } catch (const std::bad_alloc&) {
    discard_batch(batch);
    return system_error(error_code(ERROR_NOT_ENOUGH_MEMORY));
  }
  // Every existing target first: one that another program holds open stops
  // the batch before anything is replaced.
  if (batch.replace_existing) {
    for (std::size_t i = 0; i < batch.pending.size(); ++i) {
      const int error = hold(wide_path(batch.pending[i].target), held[i]);
      if (error == 0) continue;
      release(held, false);
      discard_batch(batch);
      if (error == error_code(ERROR_SHARING_VIOLATION)) return file_in_use(i);
      Error failed = system_error(error);
      failed.program = i;
      return failed;
    }
  }
  // The interrupt handler waits until the last rename is done.
  const Locked locked;
  for (std::size_t i = 0; i < batch.pending.size(); ++i) {
    const FileBatch::Pending& file = batch.pending[i];
    const int error = move_held(file, held[i], batch.replace_existing);
    if (error != 0) {
      release(held, true);  // the old files of those already replaced
      for (std::size_t k = i; k < batch.pending.size(); ++k) {
        ::DeleteFileW(wide_path(batch.pending[k].temporary).c_str());
        free_slot(batch.pending[k].slot);
      }
      batch.pending.clear();
      Error failed = system_error(error);
      failed.program = i;
      return failed;
    }
    free_slot(file.slot);
    batch.committed = i + 1;
  }
  release(held, true);
  batch.pending.clear();
  return {};
}

void discard_batch(FileBatch& batch) {
  if (batch.pending.empty()) return;
  const Locked locked;
  for (const FileBatch::Pending& file : batch.pending) {
    ::DeleteFileW(wide_path(file.temporary).c_str());
    free_slot(file.slot);
  }
  batch.pending.clear();
}

namespace {

// Whether another program holds `target` open so that it cannot be
// replaced: one that does not let others delete (rename) it. Opening it for
// deletion, every kind of sharing allowed, fails then, and only then, with
// a sharing violation.
bool held_by_another_program(const std::wstring& target) {
  const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// What the check says of what `path` names now; with `target`, also whether
// `path` still leads to `target`, the file the temporary file is beside.
Status run_check(const char* path, const ReplaceCheck& check, const std::wstring* target = nullptr) {
  if (check.check == nullptr) return {};
  Result<ExistingFile> existing = existing_file(path, check.start_size);
  if (!existing) {
    return existing.error().code == ErrorCode::no_memory ? system_error(error_code(ERROR_NOT_ENOUGH_MEMORY))
                                                         : existing.error();
  }
  if (Status allowed = check.check(*existing, check.user); !allowed) return allowed;
  if (target == nullptr) return {};
  const bool there = ::GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool same = existing->kind == ExistingFile::Kind::none
                        ? !there
                        : same_file(existing->identity, identity_of_path(utf8_of(*target).c_str()));
  return same ? Status{} : system_error(error_code(ERROR_RETRY));
}

// replace_file; returns 0 or the error number (ERROR_SHARING_VIOLATION when
// another program holds the target open), or the check's own Error in
// `refused`.
int replace(const char* path, std::span<const std::uint8_t> bytes, const ReplaceCheck& check,
            std::optional<Error>& refused) {
  try {
    if (Status allowed = run_check(path, check); !allowed) {
      refused = std::move(allowed).error();
      return 0;
    }
    std::wstring target = wide_path(path);
    // What is there now, opened without changing it: a file that cannot be
    // opened for writing (a folder, no permission, in use) is not replaced.
    const HANDLE existing = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION) return error_code(ERROR_SHARING_VIOLATION);
      if (error != ERROR_FILE_NOT_FOUND) return error_code(error);
    } else {
      // Devices (NUL, CON) and pipes cannot be renamed over: they are
      // written where they are.
      if (::GetFileType(existing) != FILE_TYPE_DISK) {
        const DWORD error = write_all(existing, bytes) ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle(existing);
        return error_code(error);
      }
      BY_HANDLE_FILE_INFORMATION info{};
      const bool known = ::GetFileInformationByHandle(existing, &info);
      target = final_path(target, existing);
      ::CloseHandle(existing);
      if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return error_code(ERROR_ACCESS_DENIED);
      // One that lets others change it but not rename it stops the rename.
      if (held_by_another_program(target)) return error_code(ERROR_SHARING_VIOLATION);
    }
    Temporary temporary;
    if (const int error = write_temporary(target, bytes, temporary); error != 0) return error;
    if (Status allowed = run_check(path, check, &target); !allowed) {
      const Locked locked;
      ::DeleteFileW(temporary.path.c_str());
      free_slot(temporary.slot);
      refused = std::move(allowed).error();
      return 0;
    }
    const int error = move_into_place(temporary, target, true);
    // Opened by another program since: the rename is denied.
    if (error == error_code(ERROR_ACCESS_DENIED) && held_by_another_program(target)) {
      return error_code(ERROR_SHARING_VIOLATION);
    }
    return error;
  } catch (const std::bad_alloc&) {
    return error_code(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace

Status replace_file(const char* path, std::span<const std::uint8_t> bytes, const ReplaceCheck& check) {
  std::optional<Error> refused;
  const int error = replace(path, bytes, check, refused);
  if (refused) return std::move(*refused);
  if (error == error_code(ERROR_SHARING_VIOLATION)) {
    Error in_use = system_error(error);
    in_use.message = MSG_FILE_IN_USE;
    return in_use;
  }
  return system_status(error);
}

}  // namespace prgpack::platform
