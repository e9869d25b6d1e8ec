/*
 * Expands response files into a flat argument list, interprets single arguments, and keeps loaded
 * programs in name order. Text from an '@' file passes through a character loop that builds one
 * word at a time, in a plain and a glob form, and hands it on at each unquoted separator. There
 * the word becomes either the matching file names or its own text. The functions share no state,
 * and running out of memory while building or sorting a list is reported through fatal.
 */
#include "front/arguments.h"

#include <glob.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "common/cli.h"
#include "common/console.h"
#include "common/file_io.h"

namespace prgpack::front {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_wildcard(char c) { return c == '*' || c == '?' || c == '['; }

// One word of a response file as typed (quotes removed) and as a glob
// pattern in which every quoted wildcard and every backslash is escaped.
struct Word {
  std::string text;
  std::string pattern;
  bool started = false;
  bool has_wildcard = false;
};

// Without a started word nothing is added, so runs of white space yield no empty arguments, while
// a quoted "" does yield one. The reset at the end readies the same object for the next word.
void finish_word(Word& word, std::vector<std::string>& out) {
  if (!word.started) return;
  bool expanded = false;
  if (word.has_wildcard) {
    glob_t matches{};
    // glob sorts its result by name; the tool never sets a locale, so that
    // is byte order.
    if (::glob(word.pattern.c_str(), 0, nullptr, &matches) == 0) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) out.emplace_back(matches.gl_pathv[i]);
      expanded = true;
    }
    ::globfree(&matches);
  }
  // Reached with expanded false for words without a live wildcard and for any glob failure, not
  // just for no match.
  if (!expanded) out.push_back(std::move(word.text));
  word = Word{};
}

}  // namespace

Argument classify_argument(std::string_view argument) {
  if (argument.empty() || argument[0] != '-') return {ArgumentKind::input, {}};
  const std::string_view option = argument.substr(1);
  if (!option.empty() && option[0] == 'o') {
    std::string_view rest = option.substr(1);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    // With nothing but white space behind the 'o' there is no name, and the argument falls through
    // to the tests below. "-o foo bar" gives "foo".
    if (!rest.empty()) {
      const std::size_t end = std::find_if(rest.begin(), rest.end(), is_space) - rest.begin();
      const std::string_view name = rest.substr(0, end);
      if (name.size() > OUTPUT_NAME_MAX) return {ArgumentKind::output_name_too_long, {}};
      return {ArgumentKind::output_name, std::string(name)};
    }
  }
  if (option == "n") return {ArgumentKind::no_comments, {}};
  if (option == "x") return {ArgumentKind::dense, {}};
  if (cli::is_help_option(argument)) return {ArgumentKind::usage, {}};
  return {ArgumentKind::bad, {}};
}

int compare_names(const char* a, const char* b) {
  // Plain char may be signed, which would sort bytes from 0x80 up before the letters.
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

void insert_sorted(ProgramEntry entry, InputList& list) {
  // The binary search relies on the list already being in compare_names order.
  const auto place = std::upper_bound(list.begin(), list.end(), entry,
                                      [](const ProgramEntry& a, const ProgramEntry& b) {
                                        return compare_names(a.name.data(), b.name.data()) < 0;
                                      });
  try {
    list.insert(place, std::move(entry));
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }
}

const InputFile* input_named_by(const char* output_path, const std::vector<InputFile>& inputs) {
  const FileIdentity output = identity_of_path(output_path);
  for (const InputFile& input : inputs) {
    if (same_file(output, input.identity)) return &input;
  }
  return nullptr;
}

std::vector<std::string> split_response_text(std::string_view text) {
  std::vector<std::string> out;
  Word word;
  char quote = 0;
  for (const char c : text) {
    // NUL has to be caught here: outside quotes `quote` is 0 too, so the closing-quote test below
    // would swallow it without ending the word.
    if (quote == 0 && (is_space(c) || c == '\0')) {
      finish_word(word, out);
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
      word.started = true;
    } else if (c == quote) {
      // Closing a quote does not end the word: a"b c"d becomes the single word ab cd.
      quote = 0;
    } else {
      word.started = true;
      word.text += c;
      // For "a*"* the text is a** and the pattern a\**, so just the last star matches freely.
      if (c == '\\' || (quote != 0 && is_wildcard(c))) word.pattern += '\\';
      word.pattern += c;
      if (quote == 0 && is_wildcard(c)) word.has_wildcard = true;
    }
  }
  // Ends a last word that has no separator behind it, even if its quote was never closed.
  finish_word(word, out);
  return out;
}

std::vector<std::string> prepare_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  try {
    for (int i = 1; i < argc; ++i) {
      const char* argument = argv[i];
      if (argument[0] != '@') {
        out.emplace_back(argument);
        continue;
      }
      FileHandle file(std::fopen(argument + 1, "rb"));
      if (!file) {
        out.emplace_back(argument);
        continue;
      }
      // The one byte beyond the limit tells a file of exactly the maximum size from a larger one.
      std::string text(RESPONSE_FILE_MAX + 1, '\0');
      const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
      if (std::ferror(file.get())) {  // e.g. a directory: not a response file
        out.emplace_back(argument);
        continue;
      }
      if (got > RESPONSE_FILE_MAX) fatal("Response file `%s' too big", argument + 1);
      text.resize(got);
      for (std::string& word : split_response_text(text)) out.push_back(std::move(word));
    }
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }
  return out;
}

}  // namespace prgpack::front
