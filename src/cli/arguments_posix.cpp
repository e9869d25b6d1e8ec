// The start-up on POSIX systems: the shell has already split the command
// line and expanded its wildcards; response files are left to the program.
#include <glob.h>

#include <new>

#include "cli/console.h"
#include "cli/arguments.h"

namespace prgpack::cli {

void expand_word(const Word& word, std::vector<std::string>& out) {
  if (word.has_wildcard()) {
    // The word as a glob pattern: quoted wildcards and every backslash
    // escaped, so that they stand for themselves.
    std::string pattern;
    for (std::size_t i = 0; i < word.text.size(); ++i) {
      const char c = word.text[i];
      if (c == '\\' || (!word.unquoted[i] && (c == '*' || c == '?' || c == '['))) pattern += '\\';
      pattern += c;
    }
    glob_t matches{};
    // glob sorts its result by name; the tool never sets a locale, so that
    // is byte order.
    const bool found = ::glob(pattern.c_str(), 0, nullptr, &matches) == 0;
    if (found) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) out.emplace_back(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
    if (found) return;
  }
  out.push_back(word.text);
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
