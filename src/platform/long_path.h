// Windows paths longer than the old limit of MAX_PATH (260) characters: the
// form that Windows opens whatever the length. Plain string work, the same
// on every system, so that it is tested everywhere; the Windows sources use
// it for every name they hand to the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prgpack::platform {

// Paths from this many UTF-16 units on are given the long form, counted on
// the full path (a relative one with the current folder in front of it).
// Below the 248 that CreateDirectoryW takes, with room for the temporary
// files' names that are made beside a target.
inline constexpr std::size_t LONG_PATH_FROM = 200;

// How many UTF-16 units the UTF-8 `path` takes on Windows (a byte that is not
// UTF-8 counts one, as U+FFFD).
std::size_t utf16_length(std::string_view path);

// Whether `path` names its place from a drive's root ("C:\...", "C:/...") or
// a share ("\\server\share\..."), or is in the long form already.
bool is_full_windows_path(std::string_view path);

// The long form of a full path (is_full_windows_path) of at least
// LONG_PATH_FROM UTF-16 units: "\\?\C:\..." or "\\?\UNC\server\share\...".
// That form turns Windows' own processing of the name off, so it is done
// here: '/' becomes '\', runs of separators become one, "." components go
// and ".." takes the component before it away (never the drive or share).
// Shorter paths, relative ones and those already in the long form ("\\?\"
// or "\\.\") are returned as they are.
std::string extended_length_path(std::string_view path);

}  // namespace prgpack::platform
