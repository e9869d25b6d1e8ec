// The file helpers on Windows: wide-character API calls behind UTF-8 names,
// and the system's own error texts.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/file_io.h"
#include "platform/windows_support.h"

namespace prgpack::platform {

namespace {

// How much of `path` names the place where directories start: "C:\", "C:",
// "\", "\\server\share\" (also in the long form, "\\?\C:\" and
// "\\?\UNC\server\share\"), or nothing for a relative path.
std::size_t root_length(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    std::size_t at = 8;
    for (int part = 0; part < 2; ++part) {  // the server and the share
      while (at < path.size() && path[at] != L'\\') ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.starts_with(L"\\\\?\\")) return 4 + root_length(path.substr(4));
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {  // the server and the share
      while (at < path.size() && !is_separator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

}  // namespace

const char PATH_SEPARATOR = '\\';

int last_system_error() { return static_cast<int>(::GetLastError()); }

std::string system_error_text(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? utf8_of(std::wstring_view(text, length)) : "";
  ::LocalFree(text);
  // The texts end in a line break, and long ones are broken into lines.
  for (char& c : message) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (message.empty()) message = "Error " + std::to_string(error);
  return message;
}

Error system_error(int error) {
  return Error{ErrorCode::system, system_error_text(error), Error::NO_PROGRAM, error};
}

namespace {

// Why a name Windows calls invalid cannot be opened. One with a wildcard
// ('*', '?') is most often a pattern that matched nothing, kept as typed
// (cli::expand_word): Windows says of such a pattern that the file, or its
// folder, is not there, and so does this, as the Linux programs do. When the
// pattern does match files, the name was meant as it stands (quoted), and
// it stays an invalid name.
DWORD invalid_name_error(const std::wstring& name) {
  const std::size_t start = name.starts_with(L"\\\\?\\") ? 4 : 0;
  if (name.find_first_of(L"*?", start) == std::wstring::npos) return ERROR_INVALID_NAME;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(name.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    return ERROR_INVALID_NAME;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? error : ERROR_INVALID_NAME;
}

}  // namespace

Result<FileHandle> open_for_reading(const char* path) {
  const std::wstring name = wide_path(path);
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return system_error(static_cast<int>(error == ERROR_INVALID_NAME ? invalid_name_error(name) : error));
  }
  // Binary mode: the bytes as they are, no CR LF translation.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return system_error(ERROR_TOO_MANY_OPEN_FILES);
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) {
    ::_close(fd);
    return system_error(ERROR_NOT_ENOUGH_MEMORY);
  }
  return FileHandle(file);
}

Status create_directories(const std::string& path) {
  const std::wstring name = wide_path(path);
  const std::size_t root = root_length(name);
  for (std::size_t end = root; end <= name.size(); ++end) {
    if (end < name.size() && !is_separator(name[end])) continue;
    if (end == root || is_separator(name[end - 1])) continue;  // no name between separators
    const std::wstring directory = name.substr(0, end);
    if (::CreateDirectoryW(directory.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return system_error(static_cast<int>(error));
    }
  }
  return {};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '\\' || last == '/' || last == ':') return directory + name;
  return directory + '\\' + name;
}

PathParts split_path(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return {".", path};
  // A drive's colon and a root's separator belong to the directory.
  const bool keep = path[cut] == ':' || cut == 0 || (cut == 2 && path[1] == ':');
  return {path.substr(0, keep ? cut + 1 : cut), path.substr(cut + 1)};
}

FileIdentity identity_of_open_file(std::FILE* file) {
  if (file == nullptr) return {};
  return identity_of_handle(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
}

FileIdentity identity_of_path(const char* path) {
  // No access is needed to read what the file is; folders need backup
  // semantics to be opened at all.
  const HANDLE handle =
      ::CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileIdentity identity = identity_of_handle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return identity;
}

Result<ExistingFile> existing_file(const char* path, std::size_t count) {
  ExistingFile found;
  const std::wstring name = wide_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return found;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    found.kind = ExistingFile::Kind::other;
    return found;
  }
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return found;
    return system_error(static_cast<int>(error));
  }
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);  // a device such as NUL or CON
    found.kind = ExistingFile::Kind::other;
    return found;
  }
  found.kind = ExistingFile::Kind::regular;
  found.identity = identity_of_handle(file);
  found.size = static_cast<std::uint64_t>(size.QuadPart);
  try {
    found.start.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, found.size)));
  } catch (const std::bad_alloc&) {
    ::CloseHandle(file);
    return no_memory_error();
  }
  std::size_t got = 0;
  while (got < found.start.size()) {
    DWORD n = 0;
    if (!::ReadFile(file, found.start.data() + got, static_cast<DWORD>(found.start.size() - got), &n, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      return system_error(static_cast<int>(error));
    }
    if (n == 0) break;
    got += n;
  }
  ::CloseHandle(file);
  found.start.resize(got);
  return found;
}

}  // namespace prgpack::platform
