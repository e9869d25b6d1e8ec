// The command line of both programs: one table of arguments per program,
// from which it parses its arguments, prints its usage text, and against
// which the tests hold the manual pages, the completions and the README.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prgpack::cli {

// What stands behind an option's letter.
enum class OptionValue {
  none,              // nothing: "-n"
  attached,          // a value directly behind it, taken as it is: "-ddir"
  attached_or_next,  // a value directly behind it or, when it stands alone,
                     // the next argument; white space around it is removed
};

enum class RowKind {
  operand,        // a word that does not begin with '-': a file, a name
  option,         // an option the walk meets
  early_option,   // an option looked for before the walk (--version)
  response_file,  // "@file", expanded before the walk
};

// One row of a program's table of arguments.
struct ArgumentRow {
  RowKind kind;
  std::string_view spelling;  // "-o", "--version", "filename", "@file"
  OptionValue value;
  int id;                                    // the program's own code for it
  std::span<const char* const> usage_lines;  // its lines of the usage text
  // The checkbox of the web page that sets the same, "" when it has none.
  std::string_view page_option = {};
};

// The arguments of one program.
struct ArgumentTable {
  std::string_view program;         // "prgpack"
  const char* title;                // the banner's second line, behind its indent
  const char* synopsis;             // the usage text's first line
  std::span<const ArgumentRow> rows;  // in the order of the usage text
  const char* help_name;            // how the messages name the program: "PRGPACK"
};

extern const ArgumentTable PRGPACK_ARGUMENTS;
extern const ArgumentTable PRGUNPACK_ARGUMENTS;

// The codes of prgpack's rows.
enum PackArgument : int {
  PACK_INPUT,
  PACK_OUTPUT,       // -o<name>
  PACK_NO_COMMENTS,  // -n
  PACK_DENSE,        // -x
  PACK_QUIET,        // -q
  PACK_REPLACE,      // -u
  PACK_REMOVE,       // -r<name>
  PACK_VERSION,      // --version
  PACK_RESPONSE_FILE,
};

// The codes of prgunpack's rows.
enum UnpackArgument : int {
  UNPACK_ARCHIVE,
  UNPACK_NAME,       // a name (pattern) of the programs to take
  UNPACK_GROUP,      // -g<file>
  UNPACK_LIST,       // -l
  UNPACK_TEST,       // -t
  UNPACK_DIRECTORY,  // -d<dir>
  UNPACK_OVERWRITE,  // -f
  UNPACK_QUIET,      // -q
  UNPACK_VERSION,    // --version
  UNPACK_RESPONSE_FILE,
};

// What one argument is by the table.
struct ArgumentMatch {
  enum class Kind {
    operand,        // anything that does not begin with '-' (and "" too)
    option,         // an option of the table, with its value if it takes one
    value_follows,  // an option standing alone whose value is the next argument
    usage,          // -? or --help (and /? on Windows)
    bad,            // anything else that begins with '-'
  };
  Kind kind = Kind::operand;
  const ArgumentRow* row = nullptr;  // for option and value_follows
  std::string value;                 // for option
};
ArgumentMatch match_argument(const ArgumentTable& table, std::string_view argument);

// The value of an option standing alone: arguments[i + 1], with the white
// space around it removed, and i moved onto it. None when there is no
// next argument, when it begins with '-' (an option, never a value: a
// forgotten name must not turn the next option into a file name), or
// when nothing but white space is left of it.
std::optional<std::string> next_value(const std::vector<std::string>& arguments, std::size_t& i);

// Whether any argument is the option of row `id` (the value of an option
// standing alone is not looked at). Such options (-q) are looked for
// before the banner would be printed.
bool asks_for(const ArgumentTable& table, const std::vector<std::string>& arguments, int id);

// Whether an argument is one of the table's early options (--version). It
// is looked for before anything else happens, so that the answer is one line
// whatever else the command holds; but not as the value a lone option takes
// (`-o --version`), which is a bad argument as any value beginning with '-'.
bool asks_for_version(const ArgumentTable& table, const std::vector<std::string>& arguments);

// "Bad argument: `ARGUMENT'; type `PRGPACK -?' for help": what the program
// says of an argument its table refuses.
std::string bad_argument_text(const ArgumentTable& table, std::string_view argument);

// The usage text: the synopsis and every row's lines, a line break each.
std::string usage_text(const ArgumentTable& table);

}  // namespace prgpack::cli
