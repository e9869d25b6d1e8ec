/*
 * Rewrites full paths by their spelling alone, without asking the disk. extended_length_path
 * returns short and long-form paths early, then picks the drive or share prefix; components
 * resolves the rest into views of the caller's text, which are joined again with single
 * backslashes.
 */
#include "platform/long_path.h"

#include <vector>

#include "common/utf8.h"

namespace prgpack::platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_long_form(std::string_view path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
         is_separator(path[3]);
}

bool is_drive_path(std::string_view path) {
  return path.size() >= 3 && is_drive_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

bool is_share_path(std::string_view path) {
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
}

// The components of `path`, "." and ".." resolved; `fixed` leading ones
// (the server and share) are never taken away.
std::vector<std::string_view> components(std::string_view path, std::size_t fixed) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // At the fixed part ".." is dropped: "server\share\..\a" with `fixed` 2 gives server, share,
      // a.
      if (parts.size() > fixed) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::size_t utf16_length(std::string_view path) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = utf8_sequence_length(path.substr(i));
    // Four UTF-8 bytes encode a character above U+FFFF, which takes a surrogate pair. Length 0
    // marks a bad byte: it counts one unit and is stepped over, so the loop always advances.
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return units;
}

bool is_full_windows_path(std::string_view path) {
  return is_long_form(path) || is_drive_path(path) || is_share_path(path);
}

std::string extended_length_path(std::string_view path) {
  if (is_long_form(path) || utf16_length(path) < LONG_PATH_FROM) return std::string(path);
  std::string out;
  std::vector<std::string_view> parts;
  if (is_drive_path(path)) {
    out = "\\\\?\\";
    out += path.substr(0, 2);
    // Skips "C:\"; the drive is already in `out`, so no ".." can reach it.
    parts = components(path.substr(3), 0);
  } else if (is_share_path(path)) {
    out = "\\\\?\\UNC";
    parts = components(path.substr(2), 2);
  } else {
    return std::string(path);
  }
  // Each part brings its own separator, so "C:/a/../b" ends as "\\?\C:\b", and a drive with no
  // parts left still lacks its root backslash here.
  for (const std::string_view part : parts) {
    out += '\\';
    out += part;
  }
  // A trailing separator ("C:\games\") asks for a folder; it stays.
  if (is_separator(path.back()) || (is_drive_path(path) && parts.empty())) out += '\\';
  return out;
}

}  // namespace prgpack::platform
