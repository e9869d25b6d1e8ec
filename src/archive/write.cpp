/*
 * Builds an archive image in memory from programs that stay where they are. make_archive_image
 * drives the work: it hands all programs to the engine in one call, has archive_image_size work
 * out and limit the length, allocates the buffer once, and lets write_archive_image fill the
 * middle of it. The size calculation and the layout must agree on comments and padding, because
 * the layout finds the stream's place from the image length. statistics_line only formats the
 * figures of a finished archive.
 */
#include "archive/write.h"

#include <algorithm>
#include <new>
#include <utility>

#include "common/bytes.h"
#include "common/format.h"
#include "common/text.h"
#include "tigl/string_file.h"

namespace prgpack::archive {

namespace {

// Program k's packed stream does not unpack to the program.
Error unpack_failure(const ProgramEntry& program, std::size_t k) {
  return Error{ErrorCode::internal,
               "Internal error: the compressed data of program `" + shown_text(program.name_text()) +
                   "' do not unpack to the program; no archive was written",
               k};
}

}  // namespace

// Two programs with the comments "abc" and "" take 32 bytes of header and directory plus 4 + 1 for
// the comments. That makes 37, padded to 38, and a packed stream of 100 bytes gives 138.
Result<std::size_t> archive_image_size(ProgramRefs programs, std::size_t packed_size, bool with_comments,
                                       std::uint64_t* length) {
  const std::size_t count = programs.size();
  if (count > MAX_PROGRAMS) return Error{ErrorCode::too_many_files, MSG_TOO_MANY_FILES};
  // Sizes in 64 bits: long comments must not wrap the length checks.
  std::uint64_t header_size = entry_offset(count);
  if (with_comments) {
    for (const ProgramEntry* program : programs) header_size += program->comment_text().size() + 1;
  }
  const std::uint64_t image_size = header_size + (header_size & 1) + packed_size;
  // Stored before the limits are tested, so a refused size is still reported. The too_many_files
  // return above leaves it untouched.
  if (length != nullptr) *length = image_size;
  // The larger limit comes first, so an image beyond both gets this message.
  if (image_size > MAX_IMAGE_SIZE) return Error{ErrorCode::archive_too_big, MSG_IMAGE_TOO_BIG};
  if (image_size > tigl::MAX_STRING_IMAGE_SIZE) {
    return Error{ErrorCode::archive_too_big, tigl::MSG_IMAGE_TOO_BIG_FOR_STRING};
  }
  return static_cast<std::size_t>(image_size);
}

// The span must have exactly the computed length: the stream is placed against its end, and a
// longer span would shift the stream offset.
void write_archive_image(ProgramRefs programs, std::span<const std::uint8_t> packed, bool with_comments,
                         std::span<std::uint8_t> image) {
  const std::size_t count = programs.size();
  const std::size_t stream_offset = image.size() - packed.size();
  // This must come before the other writes: it supplies the zero fill of short names, the end of
  // each comment and the padding byte.
  std::fill(image.begin(), image.end(), PADDING_BYTE);
  std::copy(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), image.begin());
  write_be16(image, HEADER_STREAM_OFFSET, static_cast<std::uint32_t>(stream_offset));
  write_be16(image, HEADER_PROGRAM_COUNT, static_cast<std::uint32_t>(count));

  std::size_t comment_pos = entry_offset(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ProgramEntry& program = *programs[i];
    const std::size_t entry = entry_offset(i);
    // The name is taken as a string: bytes behind its first NUL stay zero,
    // as the name order sees them.
    const std::string_view name = program.name_text();
    std::copy_n(name.begin(), std::min(name.size(), ENTRY_NAME_SIZE),
                image.begin() + static_cast<std::ptrdiff_t>(entry + ENTRY_NAME));
    if (with_comments) {
      const std::string_view comment = program.comment_text();
      // The distance counts from the entry, not from the image. With two programs and a first
      // comment "abc", entry 0 stores 32 - 8 = 24 and entry 1 stores 36 - 20 = 16.
      write_be16(image, entry + ENTRY_COMMENT_OFFSET, static_cast<std::uint32_t>(comment_pos - entry));
      std::copy(comment.begin(), comment.end(), image.begin() + static_cast<std::ptrdiff_t>(comment_pos));
      comment_pos += comment.size() + 1;  // the terminating zero is already there
    } else {
      write_be16(image, entry + ENTRY_COMMENT_OFFSET, NO_COMMENT_OFFSET);
    }
    image[entry + ENTRY_ZERO] = 0;
    // read_directory refuses an entry whose index differs from its position.
    image[entry + ENTRY_INDEX] = static_cast<std::uint8_t>(i);
  }
  std::copy(packed.begin(), packed.end(), image.begin() + static_cast<std::ptrdiff_t>(stream_offset));
}

// The ratio is the share saved, measured on the stored size: 1000 bytes in and an image of 595
// give 600 stored and 40.00%. It turns negative when the archive is larger than its input, and an
// empty input gives 0 instead of a division by zero.
std::string statistics_line(std::int64_t input_total, std::size_t program_count, std::size_t image_size) {
  const std::int64_t stored = stored_size(image_size);
  const double ratio =
      input_total == 0 ? 0.0
                       : 100.0 * static_cast<double>(input_total - stored) / static_cast<double>(input_total);
  return format("  %lli bytes in %zu files compressed to %lli bytes. Ratio: %.2f%%\n",
                static_cast<long long>(input_total), program_count, static_cast<long long>(stored), ratio);
}

Result<ArchiveImage> make_archive_image(ProgramRefs programs, bool with_comments, const engine::PackOptions& options,
                                        std::size_t front, std::size_t back, std::uint64_t* length) {
  // Cleared first, so that a failure before the size is known leaves 0.
  if (length != nullptr) *length = 0;
  ArchiveImage made;
  try {
    std::vector<std::span<const std::uint8_t>> streams;
    streams.reserve(programs.size());
    for (const ProgramEntry* program : programs) {
      // These spans point into the programs' own data, which must stay unchanged until compression
      // is done.
      streams.emplace_back(program->data.data(), static_cast<std::size_t>(program->size));
      made.input_total += program->size;
    }
    // The engine checks every stream it writes, each on one of its threads:
    // an archive the loader could not unpack is never made.
    engine::PackContext context{options, {}};
    // Switched on whatever the caller's options say.
    context.options.check = true;
    Result<std::vector<std::uint8_t>> packed = engine::compress_streams(context, streams);
    if (!packed) {
      const Error& error = packed.error();
      // Only a failed check that names a program gets the message of its own; other engine errors
      // pass through unchanged.
      if (error.code == engine::PACK_CHECK_FAILED && error.names_program()) {
        return unpack_failure(*programs[error.program], error.program);
      }
      return std::move(packed).error();
    }
    Result<std::size_t> image_size = archive_image_size(programs, packed->size(), with_comments, length);
    if (!image_size) return std::move(image_size).error();
    made.image_size = *image_size;
    // Allocated only once the size has passed its limits. The bytes in front and behind are zero
    // and are left for the caller to fill.
    made.bytes.resize(front + made.image_size + back);
    write_archive_image(programs, *packed, with_comments,
                        std::span(made.bytes).subspan(front, made.image_size));
    made.packed_sizes = std::move(context.stream_bytes);
  } catch (const std::bad_alloc&) {
    // Covers every allocation in the block; the partly made result is dropped.
    return no_memory_error();
  }
  return made;
}

}  // namespace prgpack::archive
