// What the Windows sources of the tool share: UTF-8 inside, UTF-16 at the
// Windows API, and which file a handle is. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/long_path.h"

namespace prgpack::platform {

// Invalid UTF-8 becomes U+FFFD.
inline std::wstring wide_of(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

// An unpaired surrogate becomes U+FFFD.
inline std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length, nullptr,
                        nullptr);
  return out;
}

inline bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A file's name as the Windows API takes it: UTF-16, and a long one in the
// long form (extended_length_path), so that the old limit of MAX_PATH
// characters never applies. What is long is the full path: a relative name
// is made full first (the current folder in front of it), for the system
// limits the name it makes of the two, however short the name typed.
inline std::wstring wide_path(std::string_view utf8) {
  if (is_full_windows_path(utf8)) return wide_of(extended_length_path(utf8));
  const std::wstring relative = wide_of(utf8);
  std::wstring full(static_cast<std::size_t>(::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr)), L'\0');
  if (full.empty()) return relative;
  const DWORD length = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size() || length < LONG_PATH_FROM) return relative;
  full.resize(length);
  return wide_of(extended_length_path(utf8_of(full)));
}

// Volume serial number and file index: what tells two names of one file.
inline FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) return {};
  return {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace prgpack::platform
