// Reading prgpack archives back: the TI-Graph Link string file around the
// archive image, the image's header and directory, and the programs in its
// packed stream.
//
// Every function here works on bytes held in memory, reads nothing outside
// the spans it is given and reports a damaged or hostile input as a one-line
// message that says what is wrong and where ("" means the input is sound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tigl/string_file.h"
#include "tigl/program_entry.h"
#include "engine/engine.h"

namespace prgpack::unpack {

// The largest file that can hold a string variable: the image behind a 16-bit
// length word that counts the image and its three tail bytes.
inline constexpr std::size_t MAX_STRING_FILE_SIZE = archive::MAX_STRING_IMAGE_SIZE + archive::STRING_FILE_OVERHEAD;

// One program of an archive.
struct ArchiveProgram {
  // The name from the directory; data, size and comment once it is unpacked.
  ProgramEntry program;
  // False when the directory entry points at its own offset field: the
  // archive was made without comments.
  bool comment_stored = false;
  // The comment kept in the archive's comment block ("" when none).
  std::string stored_comment;
};

struct ArchiveContents {
  std::size_t stream_offset = 0;
  std::vector<ArchiveProgram> programs;  // in directory order
  // Keeps the tree of the shared code table from program to program.
  engine::DecodeContext decoder;
};

// Checks a whole string file (TI-Graph Link header, string type, size field,
// length word, the 00 00 2D tail, checksum) and copies the archive image
// into `image`. Bytes behind the checksum are ignored.
std::string read_string_file(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& image);

// Checks the image's header and directory, the comments and the packed
// stream's code table and directory, and fills `out` with the stored names
// and comments; the programs' data stay empty.
std::string read_directory(std::span<const std::uint8_t> image, ArchiveContents& out);

// Unpacks program `index` of a directory read by read_directory from the
// same image and checks that it is a Fargo program whose comment matches the
// stored one.
std::string unpack_program(std::span<const std::uint8_t> image, std::size_t index,
                           ArchiveContents& contents);

// read_directory, then unpack_program for every program.
std::string read_archive(std::span<const std::uint8_t> image, ArchiveContents& out);

}  // namespace prgpack::unpack
