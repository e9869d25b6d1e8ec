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

// Unpacks every stream of `packed` and compares it with the program it came
// from, so that an archive the loader could not unpack is never written.
// A difference is ErrorCode::internal naming the program (its index in
// `programs`). make_archive_image has the engine make this check on its
// threads (PackOptions::check), with the same outcome.
Status verify_packed(const InputList& programs, std::span<const std::uint8_t> packed);

// Lays out the archive image around the packed stream of `programs` (in
// list order). Refuses more than MAX_PROGRAMS programs (too_many_files) and
// an image that a string variable cannot hold (archive_too_big).
Result<std::vector<std::uint8_t>> layout_archive(const InputList& programs, std::span<const std::uint8_t> packed,
                                                 bool with_comments);

// The statistics line printed after the archive is written, line break included.
std::string statistics_line(std::int64_t input_total, std::size_t program_count, std::size_t image_size);

// An archive image and what it was made of.
struct ArchiveImage {
  std::vector<std::uint8_t> packed;  // the engine's packed stream
  std::vector<std::uint8_t> image;   // the archive image around it
  std::int64_t input_total = 0;      // the bytes handed to the engine
};

// Compresses the programs (in list order, with the engine's `options`),
// checks that every stream unpacks to its program and lays out the archive
// image: everything of a pack but the time stamp and the file around it.
Result<ArchiveImage> make_archive_image(const InputList& programs, bool with_comments,
                                        const engine::PackOptions& options);

}  // namespace prgpack::archive
