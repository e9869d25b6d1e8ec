// The two programs' command lines over arbitrary text: a response file's
// text as it is split into words (its byte-order marks and UTF-16 read
// first), a Windows command line as it is split, each word matched against
// both programs' tables of arguments, and wildcard patterns matched against
// names. Nothing touches the file system (no wildcard is expanded). A crash,
// a sanitizer report or a broken promise of the splitting is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "cli/arguments.h"
#include "cli/options.h"
#include "common/text.h"

namespace {

using prgpack::fuzz::check;

// Larger inputs only take longer: the matching is quadratic in the worst case.
constexpr std::size_t LARGEST_INPUT = 8 * 1024;

void check_words(const std::vector<prgpack::cli::Word>& words) {
  for (const prgpack::cli::Word& word : words) check(word.unquoted.size() == word.text.size());
}

void match(const std::vector<prgpack::cli::Word>& words) {
  using namespace prgpack::cli;
  std::vector<std::string> texts;
  for (const Word& word : words) texts.push_back(word.text);
  for (const ArgumentTable* table : {&PRGPACK_ARGUMENTS, &PRGUNPACK_ARGUMENTS}) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const ArgumentMatch m = match_argument(*table, texts[i]);
      const bool option = m.kind == ArgumentMatch::Kind::option || m.kind == ArgumentMatch::Kind::value_follows;
      check(option == (m.row != nullptr));
      if (m.kind == ArgumentMatch::Kind::operand) check(texts[i].empty() || texts[i][0] != '-');
      if (m.kind == ArgumentMatch::Kind::value_follows) {
        std::size_t next = i;
        const auto value = next_value(texts, next);
        check(value.has_value() == (next == i + 1));
        if (value) check(!value->empty() && prgpack::trimmed(*value) == *value);
      }
    }
    static_cast<void>(asks_for(*table, texts, 0));
  }
  static_cast<void>(asks_for_quiet(texts));
  for (const std::string& text : texts) static_cast<void>(classify_argument(text));
  // The first word as a pattern against the others.
  if (words.size() > 1) {
    for (std::size_t i = 1; i < words.size() && i < 16; ++i) static_cast<void>(wildcard_match(words[0], words[i].text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > LARGEST_INPUT) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<prgpack::cli::Word> response_words =
      prgpack::cli::split_response_words(prgpack::cli::response_text(bytes));
  check_words(response_words);
  match(response_words);
  const std::vector<prgpack::cli::Word> command_words = prgpack::cli::split_command_line(bytes);
  check_words(command_words);
  match(command_words);
  return 0;
}
