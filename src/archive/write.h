// Making an archive image: the programs compressed together, every stream
// checked against its program, and the image laid out around the packed
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/image.h"
#include "common/result.h"
#include "engine/engine.h"
#include "tigl/program_entry.h"

namespace prgpack::archive {

inline constexpr const char* MSG_TOO_MANY_FILES = engine::pack_error_text(engine::PACK_TOO_MANY_FILES);
inline constexpr const char* MSG_IMAGE_TOO_BIG = "Outut file became too big (>65535 bytes)";

// The programs of an archive, in archive order. They are read where they
// are: nothing of them is copied on the way to the image.
using ProgramRefs = std::span<const ProgramEntry* const>;

// The length of the image laid out around a packed stream of `packed_size`
// bytes. Refuses more than MAX_PROGRAMS programs (too_many_files) and an
// image that a string variable cannot hold (archive_too_big); `length`,
// when given, then still receives the length the image would have had.
Result<std::size_t> archive_image_size(ProgramRefs programs, std::size_t packed_size, bool with_comments,
                                       std::uint64_t* length = nullptr);

// Lays the image out into `out`, which holds archive_image_size bytes:
// header, directory, comments, padding and the packed stream.
void write_archive_image(ProgramRefs programs, std::span<const std::uint8_t> packed, bool with_comments,
                         std::span<std::uint8_t> out);

// The statistics line printed after the archive is written, line break included.
std::string statistics_line(std::int64_t input_total, std::size_t program_count, std::size_t image_size);

// An archive image and what it was made of.
struct ArchiveImage {
  // The image, with the room asked for in front of it and behind it (for
  // the file that will carry it).
  std::vector<std::uint8_t> bytes;
  std::size_t image_size = 0;
  std::int64_t input_total = 0;              // the bytes handed to the engine
  std::vector<std::int32_t> packed_sizes;    // each program's own bit-stream bytes, in archive order
};

// Compresses the programs (with the engine's `options`), has the engine
// unpack every stream and compare it with its program, and lays out the
// archive image at offset `front` of a buffer that has `back` more bytes
// behind it: everything of a pack but the time stamp and the file around it.
// A stream that does not unpack to its program is ErrorCode::internal
// naming the program (its index in `programs`).
// `length`, when given, receives the image's length whenever it is known:
// after an image too big for a string variable too (0 when the pack ended
// before).
Result<ArchiveImage> make_archive_image(ProgramRefs programs, bool with_comments, const engine::PackOptions& options,
                                        std::size_t front, std::size_t back, std::uint64_t* length = nullptr);

}  // namespace prgpack::archive
