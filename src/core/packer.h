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
#include "tigl/string_file.h"

namespace prgpack::core {

// What the faces name of the layers below: the progress hook the engine
// calls, and which file a program came from.
using ProgressFn = engine::ProgressFn;
using FileIdentity = platform::FileIdentity;

// The engine's message for one of its codes (ErrorCode 1 to 7 and
// cancelled), as an Error of the engine carries it.
constexpr const char* error_text(ErrorCode code) { return engine::pack_error_text(code); }

// The longest archive name taken (the tool's output name buffer held 511
// characters and a NUL).
inline constexpr std::size_t ARCHIVE_NAME_MAX = 511;
inline constexpr const char* MSG_ARCHIVE_NAME_TOO_LONG = "Output file name too long (at most 511 characters)";

// The archive's calculator variable is named after the archive's file name
// (tigl::variable_name_from_path); a name that leaves nothing of it
// (".92s", "dir/") is refused with ErrorCode::bad_argument and
// "Output file name `NAME' gives no variable name", NAME as given. pack
// checks it too; the programs check it before they read any program.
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
inline constexpr const char* MSG_TOO_MANY_FILES = archive::MSG_TOO_MANY_FILES;

struct PackSettings {
  bool with_comments = true;  // store each program's comment in the archive's directory (-n: false)
  bool dense = false;         // extra packing, slower (-x)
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

struct PackerProgram {
  ProgramEntry program;
  FileIdentity file;  // which file it was read from, when it was
};

// The programs of one archive, in the order added, and how to pack them.
struct Packer {
  std::vector<PackerProgram> programs;
  PackSettings settings;
};

// Reads the program file `path` (no further than its header announces, so
// that a device or an endless pipe is never read without end), checks it as
// tigl::read_program_file does and adds its program. Returns its index.
// A failure of any of the three add calls names, as its program, the index
// the program would have had: the count of programs before the call.
Result<std::size_t> add_program_file(Packer& packer, const char* path);

// The same for the bytes of a whole program file.
Result<std::size_t> add_program_file(Packer& packer, std::span<const std::uint8_t> file_bytes);

// Refuses a name add_program cannot give a program: an empty one, or one
// of more than NAME_SIZE_MAX bytes (bad_argument).
Status check_program_name(std::string_view name);

// Adds a program from its calculator name (check_program_name) and its
// variable data as a program file holds them, from the length word up to
// the checksum; the data must be a Fargo program with its comment inside
// (bad_program), of at most tigl::MAX_PROGRAM_SIZE bytes (input_too_big).
Result<std::size_t> add_program(Packer& packer, std::string_view name, std::span<const std::uint8_t> data);

// Removes program `index`; the programs behind it move up by one.
Status remove_program(Packer& packer, std::size_t index);

// Byte-wise comparison of two variable names as unsigned values, up to the
// NUL: negative, zero or positive.
int compare_names(const char* a, const char* b);

// Programs whose names the calculator cannot tell apart: its variable names
// ignore the case of ASCII letters. For each program that has such a name,
// by the order added, the first earlier program it clashes with.
struct NameClash {
  std::size_t first;   // the earlier program
  std::size_t second;  // the later one
};
std::vector<NameClash> name_clashes(const Packer& packer);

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

// Packs the programs into the .92s file of the archive `archive_name` (a
// file name or path; the calculator variable is named after it). Every
// packed stream is unpacked and compared with its program first. An Error
// that concerns one program names it by the order added. The checks come
// first, in this order: the archive name (empty, longer than
// ARCHIVE_NAME_MAX, check_archive_name), the time (TIME_MIN..TIME_MAX), the
// count of programs (none, more than MAX_PROGRAMS).
Result<PackedArchive> pack(const Packer& packer, std::string_view archive_name);

}  // namespace prgpack::core
