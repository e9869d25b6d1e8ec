// The start-up on Windows, which has no shell to expand wildcards: the
// program reads its command line as typed, so that it knows what was quoted,
// splits it, and matches the unquoted wildcards against the folders itself.
#include <algorithm>
#include <new>

#include "cli/console.h"
#include "platform/windows_support.h"
#include "cli/arguments.h"

namespace prgpack::cli {

using platform::utf8_of;
using platform::wide_path;

namespace {

// Windows compares file names without regard to case.
char32_t upper_case(char32_t c) {
  if (c > 0xFFFF) return c;
  // CharUpperW takes a single character in the low word of its argument.
  const auto* upper = ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)));
  return static_cast<char32_t>(reinterpret_cast<ULONG_PTR>(upper) & 0xFFFF);
}

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// A word cut into its path components, each with the separator behind it
// as typed ("" for the last).
struct Component {
  Word pattern;
  std::string separator;
};

std::vector<Component> components_of(const Word& word) {
  std::vector<Component> parts(1);
  for (std::size_t i = 0; i < word.text.size(); ++i) {
    if (is_path_separator(word.text[i])) {
      parts.back().separator = word.text[i];
      parts.emplace_back();
    } else {
      parts.back().pattern.add(word.text[i], word.unquoted[i]);
    }
  }
  return parts;
}

// The entries of the folder `prefix` names ("" the current folder), "." and
// ".." left out, with whether each is a folder.
std::vector<std::pair<std::string, bool>> entries_of(const std::string& prefix) {
  std::vector<std::pair<std::string, bool>> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(wide_path(prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.emplace_back(utf8_of(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

bool exists(const std::string& path) { return ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Appends `path` to the matches, ending the run as add_argument does once
// they would pass `room`.
void add_match(std::vector<std::string>& out, std::string path, std::size_t room) {
  if (out.size() >= room) fatal("%s", core::MSG_TOO_MANY_FILES);
  out.push_back(std::move(path));
}

// Appends every existing path that components `k` on can make behind
// `prefix`, which ends in a separator or is empty; depth first, so that
// only the matches themselves are held, at most `room` of them.
void expand_from(const std::vector<Component>& parts, std::size_t k, const std::string& prefix, std::size_t room,
                 std::vector<std::string>& out) {
  const Component& part = parts[k];
  const bool last = k + 1 == parts.size();
  // A separator behind the last pattern ("games\*\") asks for folders; the
  // empty component behind it ends the path.
  const bool ends_here = last || (k + 2 == parts.size() && parts[k + 1].pattern.text.empty());
  if (!part.pattern.has_wildcard()) {
    const std::string path = prefix + part.pattern.text + part.separator;
    if (ends_here) {
      if (exists(path)) add_match(out, path, room);
    } else {
      expand_from(parts, k + 1, path, room, out);
    }
    return;
  }
  for (const auto& [name, is_folder] : entries_of(prefix)) {
    if (!wildcard_match(part.pattern, name, upper_case)) continue;
    if (ends_here) {
      if (last || is_folder) add_match(out, prefix + name + part.separator, room);
    } else if (is_folder) {
      expand_from(parts, k + 1, prefix + name + part.separator, room, out);
    }
  }
}

}  // namespace

void expand_word(const Word& word, std::vector<std::string>& out) {
  if (word.has_wildcard()) {
    std::vector<std::string> matches;
    expand_from(components_of(word), 0, "", ARGUMENTS_MAX - std::min(out.size(), ARGUMENTS_MAX), matches);
    if (!matches.empty()) {
      // Byte order of the UTF-8 names: the order glob gives on POSIX
      // systems, so that the same files load in the same order.
      std::sort(matches.begin(), matches.end());
      for (std::string& match : matches) add_argument(out, std::move(match));
      return;
    }
  }
  add_argument(out, word.text);
}

std::vector<std::string> prepare_arguments(int, const char* const*) {
  std::vector<std::string> out;
  try {
    for (const Word& word : split_command_line(utf8_of(::GetCommandLineW()))) {
      // "@file" names a response file, quoted or not, as it does after a
      // POSIX shell has taken the quotes away.
      if (word.text.starts_with('@') && append_response_file(word.text.c_str() + 1, out)) continue;
      expand_word(word, out);
    }
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }
  return out;
}

}  // namespace prgpack::cli
