// Reading archives: a .92s file loaded into an Archive and verified as
// `prgunpack -t` verifies it, its programs given back as data and as .92p
// files. prgunpack, the C library and the web page all read through these
// calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/read.h"
#include "common/result.h"
#include "core/file_names.h"
#include "core/packer.h"

namespace prgpack::core {

// The comment of every .92p file prgunpack writes.
inline constexpr std::string_view PROGRAM_FILE_COMMENT = "Extracted by prgunpack";

// One program of an archive: its name, its stored comment, its packed size
// (ArchiveProgram::NO_PACKED_SIZE when the packed stream's directory is out
// of stream order), and its data once it has been unpacked.
using ArchiveProgram = archive::ArchiveProgram;

// What an Archive keeps to unpack its programs one after the other: the tree
// of the code table, rebuilt once.
struct ArchiveDecoder;
struct ArchiveDecoderDeleter {
  void operator()(ArchiveDecoder* decoder) const noexcept;
};

// One archive as far as it has been read.
struct Archive {
  std::vector<std::uint8_t> image;        // the archive image inside the string file
  std::vector<ArchiveProgram> programs;   // in directory order
  std::size_t stream_offset = 0;          // where the packed stream begins in the image
  bool directory_read = false;            // the string file and the directories are sound
  std::size_t checked = 0;                // programs unpacked and found sound, from the first on (each
                                          // program's own `unpacked` tells of the others)
  std::vector<FileName> file_names;       // prgunpack's file name for each program
  std::unique_ptr<ArchiveDecoder, ArchiveDecoderDeleter> decoder;
};

// A .92s file read from the disk, no further than a string file can reach
// (a device or a huge file is never read without end).
struct ArchiveFile {
  std::vector<std::uint8_t> bytes;
  FileIdentity identity;
};
Result<ArchiveFile> read_archive_file(const char* path);

// Reads the string file and checks it and the archive's directories; the
// programs are still to be checked. Bytes behind what a string file can
// reach are ignored. `archive` starts afresh.
Status open_archive(Archive& archive, std::span<const std::uint8_t> file);

// Unpacks and checks the next program (index `archive.checked`).
Status check_next_program(Archive& archive);

// Unpacks and checks program `index`, in any order (a selection of the
// programs); `checked` then counts it too once every program before it is.
Status check_program(Archive& archive, std::size_t index);

// The programs whose calculator names match one of `names`
// (core::name_matches: ASCII case ignored, '*' and '?'), in directory
// order, each once; every program when `names` is empty. A name that
// matches none refuses the whole selection (ErrorCode::bad_argument,
// no_program_matches).
Result<std::vector<std::size_t>> select_programs(const Archive& archive, std::span<const std::string> names);

// open_archive, then the programs of `selection` checked in its order,
// stopping at the first fault; every program in directory order when
// `selection` is empty.
Status load_archive(Archive& archive, std::span<const std::uint8_t> file, std::span<const std::string> names,
                    std::vector<std::size_t>& selection);

// open_archive, then every program checked in directory order, stopping at
// the first fault.
Status load_archive(Archive& archive, std::span<const std::uint8_t> file);

// Whether the last load found no fault.
bool archive_sound(const Archive& archive);

// For an unpacked program: its variable data, and its .92p file as
// prgunpack writes it.
std::span<const std::uint8_t> program_data(const Archive& archive, std::size_t index);
std::vector<std::uint8_t> program_file(const Archive& archive, std::size_t index);

// The folder of the group files prgunpack writes.
inline constexpr std::string_view GROUP_FOLDER = "main";

// The unpacked programs `indexes` as one TI-92 group file, in that order, in
// folder GROUP_FOLDER, as prgunpack -g writes it (tigl::group_file_bytes).
Result<std::vector<std::uint8_t>> group_file(const Archive& archive, std::span<const std::size_t> indexes);

// What -l lists of a sound archive.
struct ListingRow {
  std::size_t index = 0;
  std::int32_t size = 0;    // the unpacked size
  std::int32_t packed = 0;  // its bit stream's bytes in the packed stream
  std::string_view name;
  bool comment_stored = false;
  std::string_view comment;
};
struct Listing {
  std::vector<ListingRow> rows;  // in directory order
  std::size_t program_count = 0;  // the archive's, of which rows may show a selection
  bool any_comment = false;
  std::int64_t total = 0;         // the programs' bytes
  std::int64_t packed_total = 0;  // their bit streams' bytes
  std::int64_t stored = 0;        // what the string variable takes
  std::size_t image_size = 0;
};

// The listing of a sound archive, or of the programs `selection` of one
// (unpacked, in that order; every program when it is empty); refuses one
// whose packed stream's directory is out of stream order (each program's
// packed size is not defined there).
Result<Listing> archive_listing(const Archive& archive, std::span<const std::size_t> selection = {});

}  // namespace prgpack::core
