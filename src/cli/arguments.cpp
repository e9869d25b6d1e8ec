#include "cli/arguments.h"

#include <cstdio>
#include <memory>
#include <new>

#include "cli/banner.h"
#include "cli/console.h"
#include "common/text.h"
#include "common/utf8.h"
#include "platform/file_io.h"

namespace prgpack::cli {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

Argument argument_of(ArgumentKind kind, std::string output_name, std::string name) {
  Argument argument;
  argument.kind = kind;
  argument.output_name = std::move(output_name);
  argument.name = std::move(name);
  return argument;
}

Argument output_name_argument(std::string_view name) {
  name = trimmed(name);
  if (name.empty()) return argument_of(ArgumentKind::bad);
  if (core::file_name_too_long(name)) return argument_of(ArgumentKind::output_name_too_long);
  return argument_of(ArgumentKind::output_name, std::string(name));
}

Argument classify_argument(std::string_view argument) {
  using Kind = ArgumentMatch::Kind;
  const ArgumentMatch match = match_argument(PRGPACK_ARGUMENTS, argument);
  switch (match.kind) {
    case Kind::operand: return argument_of(ArgumentKind::input);
    case Kind::usage: return argument_of(ArgumentKind::usage);
    case Kind::bad: return argument_of(ArgumentKind::bad);
    case Kind::value_follows:
      return argument_of(match.row->id == PACK_REMOVE ? ArgumentKind::remove_name_follows : ArgumentKind::output_name_follows);
    case Kind::option: break;
  }
  switch (match.row->id) {
    case PACK_OUTPUT: return output_name_argument(match.value);
    case PACK_NO_COMMENTS: return argument_of(ArgumentKind::no_comments);
    case PACK_DENSE: return argument_of(ArgumentKind::dense);
    case PACK_QUIET: return argument_of(ArgumentKind::quiet);
    case PACK_REPLACE: return argument_of(ArgumentKind::replace);
    case PACK_REMOVE: return argument_of(ArgumentKind::remove_name, {}, match.value);
    default: return argument_of(ArgumentKind::bad);
  }
}

bool asks_for_quiet(const std::vector<std::string>& arguments) {
  return asks_for(PRGPACK_ARGUMENTS, arguments, PACK_QUIET);
}

std::vector<Word> split_response_words(std::string_view text) {
  std::vector<Word> words;
  Word word;
  bool started = false;
  char quote = 0;
  const auto finish = [&] {
    if (started) words.push_back(std::move(word));
    word = Word{};
    started = false;
  };
  for (const char c : text) {
    if (quote == 0 && (is_space(c) || c == '\0')) {
      finish();
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
      started = true;
    } else if (c == quote) {
      quote = 0;
    } else {
      started = true;
      word.add(c, quote == 0);
    }
  }
  finish();
  return words;
}

void add_argument(std::vector<std::string>& out, std::string word) {
  if (out.size() >= ARGUMENTS_MAX) fatal("%s", core::MSG_TOO_MANY_FILES);
  out.push_back(std::move(word));
}

std::vector<std::string> split_response_text(std::string_view text) {
  std::vector<std::string> out;
  for (const Word& word : split_response_words(text)) expand_word(word, out);
  return out;
}

namespace {

// UTF-16 code units in the byte order given, as UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      i += 2;
    } else {
      append_utf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
  }
  return out;
}

}  // namespace

std::string response_text(std::string_view file_bytes) {
  if (file_bytes.starts_with("\xEF\xBB\xBF")) return std::string(file_bytes.substr(3));
  if (file_bytes.starts_with("\xFF\xFE")) return utf8_of_utf16(file_bytes.substr(2), false);
  if (file_bytes.starts_with("\xFE\xFF")) return utf8_of_utf16(file_bytes.substr(2), true);
  return std::string(file_bytes);
}

bool append_response_file(const char* path, std::vector<std::string>& out) {
  const Result<platform::FileHandle> file = platform::open_for_reading(path);
  if (!file) return false;
  std::string text(RESPONSE_FILE_MAX + 1, '\0');
  const std::size_t got = std::fread(text.data(), 1, text.size(), file->get());
  if (std::ferror(file->get())) return false;  // e.g. a directory: not a response file
  if (got > RESPONSE_FILE_MAX) fatal("Response file `%s' too big", shown_path(path).c_str());
  text.resize(got);
  const std::vector<Word> words = split_response_words(response_text(text));
  for (const Word& word : words) {
    if (word.text.find('\0') != std::string::npos) fatal(MSG_NUL_IN_RESPONSE_FILE, shown_path(path).c_str());
  }
  // Straight into `out`, so that the count of every argument is known.
  for (const Word& word : words) expand_word(word, out);
  return true;
}

}  // namespace prgpack::cli
