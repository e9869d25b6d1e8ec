// Packing: programs collected in a Packer, packed into the whole .92s file
// of an archive. The two programs, the C library and the web page all pack
// through these calls, so they make the same bytes and the same messages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/image.h"
#include "archive/write.h"
#include "common/result.h"
#include "engine/engine.h"
#include "platform/file_io.h"
#include "tigl/layout.h"
#include "tigl/program_entry.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

// What the faces name of the layers below: the progress hook the engine
// calls, and which file a program came from.
using ProgressFn = engine::ProgressFn;
using FileIdentity = platform::FileIdentity;

// The engine's message for one of its codes (ErrorCode 1 to 7 and
// cancelled), as an Error of the engine carries it.
constexpr const char* error_text(ErrorCode code) { return engine::pack_error_text(code); }

// The longest archive name taken, in characters (common/utf8.h's
// character_count): the original tool's output name buffer held 511
// characters and a NUL. The tools take no longer path for an input either,
// so that one limit holds for every file they are given (read_input_file).
inline constexpr std::size_t ARCHIVE_NAME_MAX = 511;
inline constexpr const char* MSG_ARCHIVE_NAME_TOO_LONG = "Output file name too long (at most 511 characters)";
inline constexpr const char* MSG_INPUT_NAME_TOO_LONG = "Input file name too long (at most 511 characters)";

// Whether a file name passes ARCHIVE_NAME_MAX characters.
bool file_name_too_long(std::string_view name);

inline constexpr const char* MSG_NO_ARCHIVE_NAME = "No archive name given";

// The checks of an archive name, in this order, each refusal
// ErrorCode::bad_argument: empty (MSG_NO_ARCHIVE_NAME), longer than
// ARCHIVE_NAME_MAX (MSG_ARCHIVE_NAME_TOO_LONG), and one that leaves nothing
// of the calculator variable named after it (tigl::variable_name_from_path:
// ".92s", "dir/"), "Output file name `NAME' gives no variable name", NAME
// as given. pack checks it first; the programs check it before they read
// any program.
Status check_archive_name(std::string_view archive_name);

// A calculator variable's name has at most this many bytes, and one.
inline constexpr std::size_t NAME_SIZE_MAX = tigl::TIGL_NAME_SIZE;
inline constexpr const char* MSG_NAME_TOO_LONG = "Program name longer than 8 characters";
inline constexpr const char* MSG_NAME_EMPTY = "Empty program name";

// The moments an archive can be stamped with: the stamp shows four digits
// of the year, so up to the end of 9999.
inline constexpr std::int64_t TIME_MIN = 0;
inline constexpr std::int64_t TIME_MAX = tigl::MAX_STAMP_SECONDS;
inline constexpr const char* MSG_TIME_OUT_OF_RANGE = "Time out of range";

// At most this many programs go into one archive.
inline constexpr std::size_t MAX_PROGRAMS = archive::MAX_PROGRAMS;
// A program's variable data, and the archive image a string variable holds.
inline constexpr std::size_t MAX_PROGRAM_SIZE = tigl::MAX_PROGRAM_SIZE;
inline constexpr std::size_t MAX_IMAGE_SIZE = tigl::MAX_STRING_IMAGE_SIZE;
// The most of a program file and of an archive file that is ever read.
inline constexpr std::size_t MAX_PROGRAM_FILE_SIZE = tigl::TIGL_MIN_FILE_SIZE + tigl::MAX_PROGRAM_SIZE;
inline constexpr std::size_t MAX_ARCHIVE_FILE_SIZE = tigl::MAX_STRING_FILE_SIZE;
inline constexpr const char* MSG_TOO_MANY_FILES = archive::MSG_TOO_MANY_FILES;

struct PackSettings {
  bool with_comments = true;  // store each program's comment in the archive's directory (-n: false)
  bool dense = false;         // extra packing, slower (-x)
  // A program added replaces every earlier one of the same calculator name
  // (-u); without it both are packed, with a warning.
  bool replace = false;
  // The moment stamped into the archive, in seconds since 1970-01-01 00:00
  // UTC, shown as UTC; without it, the SOURCE_DATE_EPOCH moment or the local
  // time of the pack (stamp_now). Outside TIME_MIN..TIME_MAX the pack is
  // refused.
  std::optional<std::int64_t> time;
  int threads = 0;  // as engine::PackOptions::threads: 0 for one per core
  ProgressFn progress = nullptr;
  void* progress_user = nullptr;
  // As engine::PackOptions::cancel: a flag the caller may set from any
  // thread to end the pack soon with ErrorCode::cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

// The kinds of file programs are read from (core/inputs.h reads them).
enum class InputKind {
  program,  // a program file: one program
  group,    // a group file: every Fargo program in it, in the group's order
  archive,  // an archive: every program it holds, with its name and comment
};

struct PackerProgram {
  ProgramEntry program;
  FileIdentity file;   // which file it was read from, when it was
  std::string source;  // that file as it was named; "" for a program given as data
  InputKind kind = InputKind::program;  // what that file is
};

// The programs of one archive, in the order added, and how to pack them.
struct Packer {
  std::vector<PackerProgram> programs;
  PackSettings settings;
};

// Refuses a name a program cannot be given: an empty one, or one of more
// than NAME_SIZE_MAX bytes (bad_argument). (Programs are added through
// core/inputs.h.)
Status check_program_name(std::string_view name);

// Removes program `index`; the programs behind it move up by one.
Status remove_program(Packer& packer, std::size_t index);

// Byte-wise comparison of two variable names as unsigned values, up to the
// NUL: negative, zero or positive.
int compare_names(const char* a, const char* b);

// Whether the calculator cannot tell the two programs' names apart: equal
// up to the NUL, the case of ASCII letters ignored.
bool same_name_ignoring_case(const ProgramEntry& a, const ProgramEntry& b);

// Programs whose names the calculator cannot tell apart: its variable names
// ignore the case of ASCII letters. For each program that has such a name,
// by the order added, the first earlier program it clashes with.
struct NameClash {
  std::size_t first;   // the earlier program
  std::size_t second;  // the later one
};
std::vector<NameClash> name_clashes(const Packer& packer);

// The same as sets: every set of two or more programs the calculator cannot
// tell apart, each by the order added, the sets by their first program.
std::vector<std::vector<std::size_t>> name_clash_sets(const Packer& packer);

// What prgpack warns of (on standard error, behind "Warning: ") once the
// programs are packed: one line for each set of programs the calculator
// cannot tell apart, naming each program and the file it came from.
std::vector<std::string> name_clash_warnings(const Packer& packer);

// The calculator variable name an archive name gives
// (tigl::variable_name_from_path, up to its first zero byte).
std::string variable_name(std::string_view archive_name);

// The warning of an archive name whose variable name holds white space (a
// space, a tab), which no name typed on the calculator holds: the
// calculator stores such a variable, but it cannot be named there.
// Nothing for other names, and for a name that gives no variable name
// (check_archive_name refuses that).
std::optional<std::string> variable_name_warning(std::string_view archive_name);

// Whether `start`, the first bytes of a file, show a TI-Graph Link file
// holding a TI-92 string variable: the signature and the string type. A
// start shorter than both is not one.
inline constexpr std::size_t STRING_FILE_START_SIZE = tigl::TIGL_TYPE_OFFSET + 1;
bool shows_string_file(std::span<const std::uint8_t> start);

// What an archive may replace. An existing regular file that is not empty
// must hold an archive: its first OUTPUT_START_SIZE bytes (or all of a
// shorter file) show a string variable file (shows_string_file) whose text
// begins as an archive image does (archive::header_agrees, as far as the
// file reaches). The whole archive is not checked: a damaged one (its
// checksum fails, its stream is damaged, it was cut short) is still an
// archive of prgpack's, and replacing it loses nothing; a string variable
// whose text is not an archive (notes kept on the calculator) is the user's.
inline constexpr std::size_t OUTPUT_START_SIZE = tigl::STRING_IMAGE_OFFSET + archive::ARCHIVE_HEADER_SIZE;
bool holds_archive(std::span<const std::uint8_t> start);

// The refusals of check_replaceable (ErrorCode::bad_argument), the output's
// name in place of %s.
inline constexpr const char* MSG_OUTPUT_NOT_A_STRING =
    "Output file `%s' exists and is not a TI-92 string variable; remove it or choose another name";
inline constexpr const char* MSG_OUTPUT_NOT_AN_ARCHIVE =
    "Output file `%s' is a TI-92 string variable but not a prgpack archive; remove it or choose another name";

// Whether the archive `archive_name` may replace `existing`, what that name
// stands for now (platform::existing_file with OUTPUT_START_SIZE bytes): a
// new name, an empty file, a device or an archive may be replaced; any other
// regular file is refused with one of the two messages above.
Status check_replaceable(std::string_view archive_name, const platform::ExistingFile& existing);

// The archive's order of programs given in `programs`: the index of the
// program at each place. The archive orders its programs by name
// (compare_names); programs with equal names keep their order.
std::vector<std::size_t> archive_order(std::span<const ProgramEntry* const> programs);

// The place in the archive of every program, by the order added.
std::vector<std::size_t> archive_positions(const Packer& packer);

struct PackedArchive {
  std::vector<std::uint8_t> file;           // the whole .92s file
  std::size_t image_size = 0;               // the archive image inside it
  std::int64_t input_total = 0;             // the programs' bytes
  std::vector<std::int32_t> packed_sizes;   // each program's own bit-stream bytes, by the order added
  std::string statistics;                   // the statistics line, line break included
};

// What a pack found out besides its result.
struct PackReport {
  // The archive image's length: after a pack that made one, and after one
  // refused as too big for a string variable (ErrorCode::archive_too_big);
  // 0 when the pack ended before it was known.
  std::uint64_t image_size = 0;
};

// Packs the programs into the .92s file of the archive `archive_name` (a
// file name or path; the calculator variable is named after it). Every
// packed stream is unpacked and compared with its program first. An Error
// that concerns one program names it by the order added. The checks come
// first, in this order: the archive name (empty, longer than
// ARCHIVE_NAME_MAX, check_archive_name), the time (TIME_MIN..TIME_MAX), the
// count of programs (none, more than MAX_PROGRAMS).
Result<PackedArchive> pack(const Packer& packer, std::string_view archive_name, PackReport* report = nullptr);

}  // namespace prgpack::core
