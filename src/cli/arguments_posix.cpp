// The start-up on POSIX systems: the shell has already split the command
// line and expanded its wildcards; response files are left to the program.
#include <glob.h>

#include <algorithm>
#include <new>

#include "cli/console.h"
#include "cli/arguments.h"

namespace prgpack::cli {

namespace {

// `text` as a glob pattern that matches itself only.
std::string literal_pattern(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The word as glob patterns, one per folder level with wildcards: each part
// holds one component with an unquoted wildcard and the components without
// one behind it (up to the next with one), quoted wildcards and every
// backslash escaped, so that they stand for themselves. "a/b*/c/d*/e" gives
// "a/b*/c/" and "d*/e".
std::vector<std::string> pattern_parts(const Word& word) {
  std::vector<std::string> parts(1);
  bool part_has_wildcard = false;
  std::size_t component_start = 0;
  while (component_start <= word.text.size()) {
    std::size_t end = word.text.find('/', component_start);
    if (end == std::string::npos) end = word.text.size();
    std::string component;
    bool wildcard = false;
    for (std::size_t i = component_start; i < end; ++i) {
      const char c = word.text[i];
      const bool special = c == '*' || c == '?' || c == '[';
      wildcard = wildcard || (special && word.unquoted[i]);
      if (c == '\\' || (special && !word.unquoted[i])) component += '\\';
      component += c;
    }
    if (wildcard && part_has_wildcard) parts.emplace_back();
    part_has_wildcard = part_has_wildcard || wildcard;
    parts.back() += component;
    if (end < word.text.size()) parts.back() += '/';
    component_start = end + 1;
  }
  return parts;
}

// Appends to `matches` every path the parts from `k` on match behind
// `prefix` (a path found so far, or ""), depth first, so that no more than
// one folder's matches wait at each level; add_argument ends the run before
// more than ARGUMENTS_MAX are held.
void glob_from(const std::vector<std::string>& parts, std::size_t k, const std::string& prefix,
               std::size_t room, std::vector<std::string>& matches) {
  glob_t found{};
  // glob sorts its result by name; the tool never sets a locale, so that
  // is byte order.
  if (::glob((literal_pattern(prefix) + parts[k]).c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      if (k + 1 < parts.size()) {
        glob_from(parts, k + 1, found.gl_pathv[i], room, matches);
      } else {
        if (matches.size() >= room) {
          ::globfree(&found);
          fatal("%s", core::MSG_TOO_MANY_FILES);
        }
        matches.emplace_back(found.gl_pathv[i]);
      }
    }
  }
  ::globfree(&found);
}

}  // namespace

void expand_word(const Word& word, std::vector<std::string>& out) {
  if (word.has_wildcard()) {
    std::vector<std::string> matches;
    glob_from(pattern_parts(word), 0, "", ARGUMENTS_MAX - std::min(out.size(), ARGUMENTS_MAX), matches);
    if (!matches.empty()) {
      // The order glob gives when it matches the whole word at once.
      std::sort(matches.begin(), matches.end());
      for (std::string& match : matches) add_argument(out, std::move(match));
      return;
    }
  }
  add_argument(out, word.text);
}

std::vector<std::string> prepare_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  try {
    for (int i = 1; i < argc; ++i) {
      const char* argument = argv[i];
      if (argument[0] != '@' || !append_response_file(argument + 1, out)) out.emplace_back(argument);
    }
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }
  return out;
}

}  // namespace prgpack::cli
