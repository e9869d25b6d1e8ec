// The archive image: an 8-byte header, a directory of the programs, their
// comments (optional) and the packed stream, stored as the text of a TI-92
// string variable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/program_entry.h"
#include "engine/engine.h"

namespace prgpack::archive {

// "ARC" and a zero byte.
inline constexpr std::array<std::uint8_t, 4> ARCHIVE_MAGIC = {0x41, 0x52, 0x43, 0x00};
inline constexpr std::size_t ARCHIVE_HEADER_SIZE = 8;
inline constexpr std::size_t ARCHIVE_ENTRY_SIZE = 12;
inline constexpr std::size_t ENTRY_NAME_SIZE = 8;
// Without comments every entry points at its own comment_offset field, whose
// high byte is zero: an empty string.
inline constexpr std::uint16_t NO_COMMENT_OFFSET = 8;
inline constexpr std::size_t MAX_PROGRAMS = engine::MAX_STREAMS;
inline constexpr std::size_t MAX_IMAGE_SIZE = 65535;
inline constexpr std::uint8_t PADDING_BYTE = 0x00;

inline constexpr const char* MSG_TOO_MANY_FILES = engine::pack_error_text(engine::PACK_TOO_MANY_FILES);
inline constexpr const char* MSG_IMAGE_TOO_BIG = "Outut file became too big (>65535 bytes)";
inline constexpr const char* MSG_IMAGE_TOO_BIG_FOR_STRING =
    "Output file became too big for a string variable (>65532 bytes)";

// Unpacks every stream of `packed` and compares it with the program it came
// from, so that an archive the loader could not unpack is never written.
// Returns "" when all match, else the one-line message.
std::string verify_packed(const InputList& programs, std::span<const std::uint8_t> packed);

// Lays out the archive image around the packed stream of `programs` (in list
// order). Returns "" with the image in `image`, or the one-line message.
std::string layout_archive(const InputList& programs, std::span<const std::uint8_t> packed,
                           bool with_comments, std::vector<std::uint8_t>& image);

// What the string variable takes on the calculator: the image, its 2-byte
// length word and the 3 bytes behind it.
inline constexpr std::int64_t stored_size(std::size_t image_size) {
  return static_cast<std::int64_t>(image_size) + 5;
}

// The statistics line printed after the archive is written, line break included.
std::string statistics_line(std::int64_t input_total, std::size_t program_count,
                            std::size_t image_size);

// Where making an archive image stopped.
enum class ImageStage { done, compress, verify, layout };

// An archive image and what it was made of, or the reason it was not made.
struct ArchiveImage {
  std::vector<std::uint8_t> packed;  // the engine's packed stream
  std::vector<std::uint8_t> image;   // the archive image around it
  std::int64_t input_total = 0;      // the bytes handed to the engine
  ImageStage failed = ImageStage::done;
  std::int32_t engine_error = 0;  // the engine's code when compressing failed
  std::string message;            // the one-line message of a failure
};

// Compresses the programs (in list order, with the engine's `options`),
// checks that every stream unpacks to its program and lays out the archive
// image: everything of a run but the time stamp and the file. prgpack and
// the C library both make their archives here.
ArchiveImage make_archive_image(const InputList& programs, bool with_comments,
                                const engine::PackOptions& options);

// make_archive_image, then writes the archive to `output_name` and prints
// the "Creating string variable" and statistics lines. Every failure ends
// the run through fatal.
void build_archive(const InputList& programs, const char* output_name, bool with_comments,
                   const engine::PackOptions& options = {});

}  // namespace prgpack::archive
