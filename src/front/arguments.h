// Command-line handling of prgpack: what each argument means, the name order
// of the loaded programs, and the preparation of the argument vector
// (response files) in front of the argument walk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/program_entry.h"

namespace prgpack::front {

// The output name buffer holds 511 characters and a NUL.
inline constexpr std::size_t OUTPUT_NAME_MAX = 511;

inline constexpr const char* MSG_NO_OUTPUT = "No output file specified; type  `PRGPACK -?' for help";
inline constexpr const char* MSG_NO_INPUT = "No input file specified; type  `PRGPACK -?' for help";
inline constexpr const char* MSG_OUTPUT_NAME_TOO_LONG =
    "Output file name too long (at most 511 characters)";

enum class ArgumentKind {
  input,                 // a path to load
  output_name,           // -o<name>
  output_name_too_long,  // -o with a name of more than OUTPUT_NAME_MAX characters
  no_comments,           // -n
  dense,                 // -x
  usage,                 // -? or --help
  bad,                   // anything else beginning with '-'
};

struct Argument {
  ArgumentKind kind = ArgumentKind::input;
  std::string output_name;  // for output_name
};

// What one argument means. For -o, white space behind the 'o' is skipped and
// the name runs up to the next white space or the end of the argument.
Argument classify_argument(std::string_view argument);

// Byte-wise comparison of two variable names as unsigned values, up to the
// NUL: negative, zero or positive.
int compare_names(const char* a, const char* b);

// Files `entry` behind every program whose name compares less than or equal
// to its own, so that equal names keep their load order.
void insert_sorted(ProgramEntry entry, InputList& list);

// An input file as it was loaded, to tell whether the output would replace it.
struct InputFile {
  std::string path;
  FileIdentity identity;
};

// The first of `inputs` that is the very file `output_path` names, links
// followed (an archive must never replace one of its programs), or null. A
// missing output names no input.
const InputFile* input_named_by(const char* output_path, const std::vector<InputFile>& inputs);

// Largest response file read, so that a device such as /dev/zero named
// after an '@' cannot exhaust memory.
inline constexpr std::size_t RESPONSE_FILE_MAX = 1 << 20;

// Splits the text of a response file into arguments: words are separated by
// white space; double or single quotes group words and keep wildcards
// literal; an unquoted word holding '*', '?' or '[' is replaced by the names
// of the matching files, sorted, or kept as typed when nothing matches.
std::vector<std::string> split_response_text(std::string_view text);

// The arguments behind the program name, with every argument that begins
// with '@' and names a readable file replaced by the words of that file.
// An '@' argument whose file cannot be opened is kept unchanged. Words read
// from a response file are not expanded again.
std::vector<std::string> prepare_arguments(int argc, const char* const* argv);

}  // namespace prgpack::front
