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
  // The bytes its bit stream takes in the packed stream, or NO_PACKED_SIZE
  // when the packed stream's directory is not in stream order (each
  // program's packed size is not defined there).
  std::int32_t packed_size = NO_PACKED_SIZE;
  static constexpr std::int32_t NO_PACKED_SIZE = -1;
  // Unpacked and found sound: `program` holds its data.
  bool unpacked = false;
};

struct ArchiveDirectory {
  std::size_t stream_offset = 0;
  std::vector<ArchiveProgram> programs;  // in directory order
};

// Whether the first bytes of an image (up to ARCHIVE_HEADER_SIZE of them:
// as many as a file cut short still holds) agree with an archive header,
// field by field as far as they reach: the magic, an even stream offset
// that lies behind the directory, a program count of 1 to MAX_PROGRAMS.
// These are the checks read_directory makes first that need nothing beyond
// the header, so a damaged archive (a bad checksum, a damaged stream) still
// agrees.
bool header_agrees(std::span<const std::uint8_t> image_start);

// Checks the image's header and directory, the comments and the packed
// stream's code table and directory, and gives the stored names, comments
// and packed sizes; the programs' data stay empty. `decoder` then holds the
// tree of the packed stream's code table.
Result<ArchiveDirectory> read_directory(std::span<const std::uint8_t> image, engine::DecodeContext& decoder);

// Unpacks program `index` of a directory read by read_directory from the
// same image (with the same decoder) into `program`, and checks that it is a
// Fargo program whose comment matches the stored one. A refusal names the
// program.
Status unpack_program(std::span<const std::uint8_t> image, std::size_t stream_offset, std::size_t index,
                      engine::DecodeContext& decoder, ArchiveProgram& program);

}  // namespace prgpack::archive
