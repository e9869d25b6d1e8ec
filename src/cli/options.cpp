/*
 * Turns single command-line words into decisions by looking them up in a program's argument table.
 * Each table points at rows, and each row at its usage lines, so the accepted options and the help
 * text come from the same data. The functions keep no state: match_argument judges one word by
 * itself, and when it answers value_follows the caller must take the next word through next_value
 * or step over it. The early searches, asks_for and asks_for_version, step over it in the same
 * way, so that they agree with the programs' later walk on which words are options.
 */
#include "cli/options.h"

#include "cli/banner.h"
#include "common/format.h"
#include "common/text.h"

namespace prgpack::cli {

namespace {

// ---- prgpack ------------------------------------------------------------------

constexpr const char* PACK_INPUT_LINES[] = {
    "  filename   Name of input file, may contain wildcards. Valid input files are",
    "             TI-Graph Link *.92p Fargo 0.1.x or Fargo II programs.",
    "             Group files (*.92g) and archives (*.92s) give all their programs.",
};
constexpr const char* PACK_OUTPUT_LINES[] = {
    "  -o<name>   Specify the name of the archive to create. The program archive",
    "             will be stored into a TI-Graph Link string variable. For this",
    "             reason your file should end on .92s",
    "             The name may hold spaces; -o and the name may be two arguments.",
};
constexpr const char* PACK_NO_COMMENTS_LINES[] = {
    "  -n         Do not include the program's comments into the archive. This will",
    "             save some memory.",
};
constexpr const char* PACK_DENSE_LINES[] = {
    "  -x         Extra packing, slower: makes the archive smaller, most of all",
    "             for a single program or a few small ones.",
};
constexpr const char* PACK_QUIET_LINES[] = {"  -q         Print nothing but errors and warnings."};
constexpr const char* PACK_REPLACE_LINES[] = {
    "  -u         A program replaces an earlier one of the same name (case ignored).",
};
constexpr const char* PACK_REMOVE_LINES[] = {
    "  -r<name>   Leave out every program of that name (case ignored; * and ? are",
    "             wildcards). -r and the name may be two arguments.",
};
// Used by the rows of both programs, as are the lines for response files below.
constexpr const char* VERSION_LINES[] = {"  --version  Print the version and stop."};
constexpr const char* RESPONSE_FILE_LINES[] = {"  @file      Read further arguments from the file."};

// The order of the rows sets the order of the usage text, and also which option wins, since
// match_argument stops at the first row that fits. A spelling that begins with that of a
// value-taking row must stand before it: a row "-out" placed after "-o" would never be reached,
// because "-o" would take "ut" as its value.
constexpr ArgumentRow PACK_ROWS[] = {
    {RowKind::operand, "filename", OptionValue::none, PACK_INPUT, PACK_INPUT_LINES},
    {RowKind::option, "-o", OptionValue::attached_or_next, PACK_OUTPUT, PACK_OUTPUT_LINES},
    {RowKind::option, "-n", OptionValue::none, PACK_NO_COMMENTS, PACK_NO_COMMENTS_LINES, "comments"},
    {RowKind::option, "-x", OptionValue::none, PACK_DENSE, PACK_DENSE_LINES, "dense"},
    {RowKind::option, "-q", OptionValue::none, PACK_QUIET, PACK_QUIET_LINES},
    {RowKind::option, "-u", OptionValue::none, PACK_REPLACE, PACK_REPLACE_LINES, "replace"},
    {RowKind::option, "-r", OptionValue::attached_or_next, PACK_REMOVE, PACK_REMOVE_LINES},
    {RowKind::early_option, VERSION_OPTION, OptionValue::none, PACK_VERSION, VERSION_LINES},
    {RowKind::response_file, "@file", OptionValue::none, PACK_RESPONSE_FILE, RESPONSE_FILE_LINES},
};

// ---- prgunpack ----------------------------------------------------------------

constexpr const char* UNPACK_ARCHIVE_LINES[] = {
    "  archive    Name of a TI-Graph Link *.92s string variable made by PRGPACK.",
    "             Without -l or -t every program is extracted to a file NAME.92p.",
};
constexpr const char* UNPACK_NAME_LINES[] = {
    "  name       Only the programs of that name (case ignored; * and ? are",
    "             wildcards); without a name every program.",
};
constexpr const char* UNPACK_LIST_LINES[] = {"  -l         List the programs of the archive."};
constexpr const char* UNPACK_TEST_LINES[] = {
    "  -t         Test the archive: check every field and unpack every program."};
constexpr const char* UNPACK_DIRECTORY_LINES[] = {
    "  -d<dir>    Extract into the directory <dir> (created when missing) instead",
    "             of the current directory.",
};
constexpr const char* UNPACK_GROUP_LINES[] = {
    "  -g<file>   Extract into one TI-92 group file <file> instead of NAME.92p",
    "             files. -g and the file may be two arguments.",
};
constexpr const char* UNPACK_OVERWRITE_LINES[] = {"  -f         Overwrite existing files when extracting."};
constexpr const char* UNPACK_QUIET_LINES[] = {"  -q         Print nothing but errors (and the listing of -l)."};

// An id is not a row's position: UNPACK_GROUP has the value 2 while its row has index 5. Rows are
// found by searching, never by indexing with the id.
constexpr ArgumentRow UNPACK_ROWS[] = {
    {RowKind::operand, "archive", OptionValue::none, UNPACK_ARCHIVE, UNPACK_ARCHIVE_LINES},
    {RowKind::operand, "name", OptionValue::none, UNPACK_NAME, UNPACK_NAME_LINES},
    {RowKind::option, "-l", OptionValue::none, UNPACK_LIST, UNPACK_LIST_LINES},
    {RowKind::option, "-t", OptionValue::none, UNPACK_TEST, UNPACK_TEST_LINES},
    {RowKind::option, "-d", OptionValue::attached, UNPACK_DIRECTORY, UNPACK_DIRECTORY_LINES},
    {RowKind::option, "-g", OptionValue::attached_or_next, UNPACK_GROUP, UNPACK_GROUP_LINES},
    {RowKind::option, "-f", OptionValue::none, UNPACK_OVERWRITE, UNPACK_OVERWRITE_LINES},
    {RowKind::option, "-q", OptionValue::none, UNPACK_QUIET, UNPACK_QUIET_LINES},
    {RowKind::early_option, VERSION_OPTION, OptionValue::none, UNPACK_VERSION, VERSION_LINES},
    {RowKind::response_file, "@file", OptionValue::none, UNPACK_RESPONSE_FILE, RESPONSE_FILE_LINES},
};

}  // namespace

const ArgumentTable PRGPACK_ARGUMENTS = {
    "prgpack", "PRGPACK v1.00 for KVL II", "PRGPACK filename [filename [filename ...]] [-n] [-o...]", PACK_ROWS,
    "PRGPACK"};

const ArgumentTable PRGUNPACK_ARGUMENTS = {
    "prgunpack", "PRGUNPACK v1.00 for KVL II", "PRGUNPACK archive [name ...] [-l | -t] [-d<dir> | -g<file>] [-f]", UNPACK_ROWS,
    "PRGUNPACK"};

ArgumentMatch match_argument(const ArgumentTable& table, std::string_view argument) {
  using Kind = ArgumentMatch::Kind;
  // Tested first because a help option may begin with '-', and no row stands for it: further down
  // it would end as bad.
  if (is_help_option(argument)) return {Kind::usage, nullptr, {}};
  if (argument.empty() || argument[0] != '-') return {Kind::operand, nullptr, {}};
  for (const ArgumentRow& row : table.rows) {
    // Operand and response-file rows serve only the usage text here. A word such as "@file" that
    // still reaches this function has already been returned as an operand.
    if (row.kind != RowKind::option && row.kind != RowKind::early_option) continue;
    if (row.value == OptionValue::none || argument.size() < row.spelling.size() ||
        !argument.starts_with(row.spelling)) {
      // An option without a value must match whole, so "-nq" is not "-n" followed by "-q" but bad.
      if (argument == row.spelling) return {Kind::option, &row, {}};
      continue;
    }
    const std::string_view rest = argument.substr(row.spelling.size());
    if (rest.empty()) {
      // "-o" alone asks for the next argument; "-d" alone is refused, because its value must be
      // attached.
      if (row.value == OptionValue::attached_or_next) return {Kind::value_follows, &row, {}};
      return {Kind::bad, nullptr, {}};
    }
    // "-o out.92s" given as one argument yields "out.92s", while "-d out" given as one argument
    // yields " out" with its space.
    const std::string_view value = row.value == OptionValue::attached ? rest : trimmed(rest);
    // Reached when only white space stood behind the option. It is refused here, not treated as an
    // option standing alone, so the next argument is not taken instead.
    if (value.empty()) return {Kind::bad, nullptr, {}};
    return {Kind::option, &row, std::string(value)};
  }
  return {Kind::bad, nullptr, {}};
}

std::optional<std::string> next_value(const std::vector<std::string>& arguments, std::size_t& i) {
  if (i + 1 >= arguments.size() || arguments[i + 1].starts_with('-')) return std::nullopt;
  const std::string_view value = trimmed(arguments[i + 1]);
  if (value.empty()) return std::nullopt;
  // Moved only on success. With "-o" at 0 and its value at 1, i becomes 1 and the caller's own
  // loop step goes on to 2; after a refusal i still points at the option.
  ++i;
  return std::string(value);
}

bool asks_for(const ArgumentTable& table, const std::vector<std::string>& arguments, int id) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ArgumentMatch match = match_argument(table, arguments[i]);
    if (match.kind == ArgumentMatch::Kind::option && match.row->id == id) return true;
    // The next word is skipped without asking whether it is a usable value: in "-o -q" the -q does
    // not count, and the later walk refuses the -o. When the option is the last word, i passes the
    // end by one, which the < in the loop condition allows for.
    if (match.kind == ArgumentMatch::Kind::value_follows) ++i;
  }
  return false;
}

bool asks_for_version(const ArgumentTable& table, const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ArgumentMatch match = match_argument(table, arguments[i]);
    // Compares the row's kind, not an id, so one function serves both tables, whose version rows
    // have different ids.
    if (match.kind == ArgumentMatch::Kind::option && match.row->kind == RowKind::early_option) return true;
    if (match.kind == ArgumentMatch::Kind::value_follows) ++i;
  }
  return false;
}

std::string bad_argument_text(const ArgumentTable& table, std::string_view argument) {
  // An argument is shown as a file name is: it often is one.
  const std::string shown = shown_path(argument);
  return format("Bad argument: `%s'; type `%s -?' for help", shown.c_str(), table.help_name);
}

std::string usage_text(const ArgumentTable& table) {
  std::string text = std::string(table.synopsis) + "\n";
  for (const ArgumentRow& row : table.rows) {
    // A row without usage lines adds nothing, so an option can be accepted without being shown.
    for (const char* line : row.usage_lines) text += std::string(line) + "\n";
  }
  return text;
}

}  // namespace prgpack::cli
