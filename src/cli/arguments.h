// Command-line handling of both programs: what each argument of prgpack
// means, and the preparation of the argument vector (response files, and on
// Windows the command line and its wildcards) in front of the argument walk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "core/packer.h"

namespace prgpack::cli {

// The output name holds at most 511 characters (core::file_name_too_long).
inline constexpr std::size_t OUTPUT_NAME_MAX = core::ARCHIVE_NAME_MAX;

inline constexpr const char* MSG_NO_OUTPUT = "No output file specified; type  `PRGPACK -?' for help";
inline constexpr const char* MSG_NO_INPUT = "No input file specified; type  `PRGPACK -?' for help";
inline constexpr const char* MSG_OUTPUT_NAME_TOO_LONG = core::MSG_ARCHIVE_NAME_TOO_LONG;

// What one of prgpack's arguments means, by its table (PRGPACK_ARGUMENTS).
enum class ArgumentKind {
  input,                 // a path to load
  output_name,           // -o<name>
  output_name_follows,   // -o alone: the next argument is the name
  output_name_too_long,  // -o with a name of more than OUTPUT_NAME_MAX characters
  no_comments,           // -n
  dense,                 // -x
  quiet,                 // -q
  replace,               // -u
  remove_name,           // -r<name>
  remove_name_follows,   // -r alone: the next argument is the name
  usage,                 // -? or --help (and /? on Windows)
  bad,                   // anything else beginning with '-' (--version too: it is looked for before the walk)
};

struct Argument {
  ArgumentKind kind = ArgumentKind::input;
  std::string output_name;  // for output_name
  std::string name;         // for remove_name: a calculator name, maybe with wildcards
};

Argument argument_of(ArgumentKind kind, std::string output_name = {}, std::string name = {});

// What one argument means. For -o<name>, the name is the rest of the
// argument with the white space around it removed ("-o my games.92s" names
// "my games.92s"); "-o" alone is output_name_follows, and "-o" with nothing
// but white space behind it is bad.
Argument classify_argument(std::string_view argument);

// The argument behind a lone -o as the output name, by the rule of
// -o<name>: output_name, output_name_too_long, or bad when nothing but
// white space is left.
Argument output_name_argument(std::string_view name);

// Whether -q stands among prgpack's arguments (a lone -o's name is not
// looked at). It is looked for before the banner would be printed.
bool asks_for_quiet(const std::vector<std::string>& arguments);

// Largest response file read, so that a device such as /dev/zero named
// after an '@' cannot exhaust memory.
inline constexpr std::size_t RESPONSE_FILE_MAX = 1 << 20;

// The most arguments the wildcards and response files make: an archive
// holds MAX_PROGRAMS programs, and a margin leaves room for every option.
// Where the words would pass it, the run ends with "Too many files" as the
// walk would once the programs passed MAX_PROGRAMS, but before the words
// take more memory (`*` 50,000 times in a response file, or
// `*/../*/../*/../*` over folders of folders, took gigabytes).
inline constexpr std::size_t ARGUMENTS_MAX = core::MAX_PROGRAMS + 1024;

// Appends `word` to the arguments; at ARGUMENTS_MAX of them the run ends
// with core::MSG_TOO_MANY_FILES.
void add_argument(std::vector<std::string>& out, std::string word);

// A NUL byte inside quotes would end the name at the system: a response
// file holding one is refused.
inline constexpr const char* MSG_NUL_IN_RESPONSE_FILE = "Response file `%s' holds a NUL byte inside quotes";

// One argument as typed: its text with the quotes removed, and which of its
// bytes stood outside quotes. Only those can be wildcards.
struct Word {
  std::string text;
  std::vector<bool> unquoted;  // one flag per byte of text

  void add(char c, bool outside_quotes) {
    text += c;
    unquoted.push_back(outside_quotes);
  }
  // An unquoted '*', '?' or '['.
  bool has_wildcard() const;
};

// Splits the text of a response file into words: words are separated by
// white space; double or single quotes group words and keep wildcards
// literal; a backslash is an ordinary character.
std::vector<Word> split_response_words(std::string_view text);

// split_response_words, with every word that holds an unquoted wildcard
// replaced by the names of the matching files, sorted, or kept as typed
// when nothing matches.
std::vector<std::string> split_response_text(std::string_view text);

// The text of a response file as the words are split from it: a UTF-8
// byte-order mark is dropped, and text that begins with a UTF-16 one (as
// Windows PowerShell writes files) is turned into UTF-8.
std::string response_text(std::string_view file_bytes);

// Splits a Windows command line as CommandLineToArgvW does, and drops the
// program name in front: white space (space, tab) separates words outside
// double quotes; 2n backslashes before a double quote give n backslashes and
// the quote opens or closes quoting, 2n + 1 give n backslashes and a
// literal quote; other backslashes are ordinary; in a run of quotes every
// third one is literal. The program name ends at white space, or when it
// begins with a quote, at the next quote.
std::vector<Word> split_command_line(std::string_view line);

// Folds a character (a Unicode code point) for comparison; null compares
// characters as they are.
using CaseFold = char32_t (*)(char32_t);

// Whether the name `name` (one path component, UTF-8) matches `pattern`:
// an unquoted '*' matches any run of characters, '?' one character, and
// '[...]' one character of the class ("[a-z0]", "[!a]" and "[^a]" negated;
// a ']' first in the class is a member; without a closing ']' the '[' is an
// ordinary character); everything else, and every quoted character, stands
// for itself. Both sides are compared through `fold`.
bool wildcard_match(const Word& pattern, std::string_view name, CaseFold fold = nullptr);

// Appends the names of the files an argument's unquoted wildcards match,
// sorted by name, with the folder part as typed; a word without a wildcard,
// or whose pattern matches nothing, is appended as typed. POSIX systems ask
// glob(3), one folder level with wildcards at a time, so that the matches
// are counted (add_argument) while they are found; on Windows the folders
// are read with FindFirstFileW and the names compared as Windows does,
// ignoring case.
void expand_word(const Word& word, std::vector<std::string>& out);

// Appends the words of the response file named `path` (through
// split_response_text). Returns false, appending nothing, when the file
// cannot be opened or read (a directory, say); ends the run with "Response
// file `...' too big" when it holds more than RESPONSE_FILE_MAX bytes, with
// MSG_NUL_IN_RESPONSE_FILE when a word holds a NUL byte, and at
// ARGUMENTS_MAX arguments (add_argument).
bool append_response_file(const char* path, std::vector<std::string>& out);

// The arguments behind the program name, prepared as the command shell of
// a POSIX system leaves them to the program: every argument that begins
// with '@' and names a readable file is replaced by the words of that file,
// and an '@' argument whose file cannot be opened is kept unchanged. Words
// read from a response file are not expanded again. On Windows the program
// reads its command line itself (GetCommandLineW, `argv` unused), splits it
// as split_command_line does and replaces every argument with an unquoted
// wildcard as expand_word does, before the response files.
std::vector<std::string> prepare_arguments(int argc, const char* const* argv);

}  // namespace prgpack::cli
