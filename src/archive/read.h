// Reading an archive image back: its header and directory, the comments,
// and the programs in its packed stream.
//
// Every function reads nothing outside the spans it is given and refuses a
// damaged or hostile image with ErrorCode::bad_archive and a one-line
// message that says what is wrong and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "engine/engine.h"
#include "tigl/program_entry.h"

namespace prgpack::archive {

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

// Checks the image's header and directory, the comments and the packed
// stream's code table and directory, and gives the stored names and
// comments; the programs' data stay empty.
Result<ArchiveContents> read_directory(std::span<const std::uint8_t> image);

// Unpacks program `index` of a directory read by read_directory from the
// same image and checks that it is a Fargo program whose comment matches the
// stored one. A refusal names the program.
Status unpack_program(std::span<const std::uint8_t> image, std::size_t index, ArchiveContents& contents);

// read_directory, then unpack_program for every program.
Result<ArchiveContents> read_archive(std::span<const std::uint8_t> image);

// What each program's bit stream takes of the packed stream, in directory
// order. Refuses a packed stream whose directory is out of stream order
// (each program's packed size is not defined there).
Result<std::vector<std::int32_t>> program_packed_bytes(std::span<const std::uint8_t> image,
                                                       const ArchiveContents& contents);

}  // namespace prgpack::archive
