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
Error unpack_failure(const InputList& programs, std::size_t k) {
  return Error{ErrorCode::internal,
               "Internal error: the compressed data of program `" + terminal_text(programs[k].name_text()) +
                   "' do not unpack to the program; no archive was written",
               k};
}

}  // namespace

Status verify_packed(const InputList& programs, std::span<const std::uint8_t> packed) {
  std::vector<std::uint8_t> unpacked;
  engine::DecodeContext decoder;  // keeps the tree of the shared code table from stream to stream
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const ProgramEntry& program = programs[k];
    const Status decoded = engine::decompress_stream(decoder, packed, static_cast<std::int32_t>(k), unpacked);
    if (!decoded && decoded.error().code == ErrorCode::no_memory) return no_memory_error();
    if (!decoded || unpacked != program.data) return unpack_failure(programs, k);
  }
  return {};
}

Result<std::vector<std::uint8_t>> layout_archive(const InputList& programs, std::span<const std::uint8_t> packed,
                                                 bool with_comments) {
  const std::size_t count = programs.size();
  if (count > MAX_PROGRAMS) return Error{ErrorCode::too_many_files, MSG_TOO_MANY_FILES};

  // Sizes in 64 bits: long comments must not wrap the length checks.
  std::uint64_t header_size = entry_offset(count);
  if (with_comments) {
    for (const ProgramEntry& program : programs) header_size += program.comment_text().size() + 1;
  }
  const std::uint64_t stream_offset = header_size + (header_size & 1);
  const std::uint64_t image_size = stream_offset + packed.size();
  if (image_size > MAX_IMAGE_SIZE) return Error{ErrorCode::archive_too_big, MSG_IMAGE_TOO_BIG};
  if (image_size > tigl::MAX_STRING_IMAGE_SIZE) {
    return Error{ErrorCode::archive_too_big, tigl::MSG_IMAGE_TOO_BIG_FOR_STRING};
  }

  std::vector<std::uint8_t> image;
  try {
    image.assign(static_cast<std::size_t>(image_size), PADDING_BYTE);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  std::copy(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), image.begin());
  write_be16(image, HEADER_STREAM_OFFSET, static_cast<std::uint32_t>(stream_offset));
  write_be16(image, HEADER_PROGRAM_COUNT, static_cast<std::uint32_t>(count));

  std::size_t comment_pos = entry_offset(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ProgramEntry& program = programs[i];
    const std::size_t entry = entry_offset(i);
    // The name is taken as a string: bytes behind its first NUL stay zero,
    // as the name order sees them.
    const std::string_view name = program.name_text();
    std::copy_n(name.begin(), std::min(name.size(), ENTRY_NAME_SIZE),
                image.begin() + static_cast<std::ptrdiff_t>(entry + ENTRY_NAME));
    if (with_comments) {
      const std::string_view comment = program.comment_text();
      write_be16(image, entry + ENTRY_COMMENT_OFFSET, static_cast<std::uint32_t>(comment_pos - entry));
      std::copy(comment.begin(), comment.end(), image.begin() + static_cast<std::ptrdiff_t>(comment_pos));
      comment_pos += comment.size() + 1;  // the terminating zero is already there
    } else {
      write_be16(image, entry + ENTRY_COMMENT_OFFSET, NO_COMMENT_OFFSET);
    }
    image[entry + ENTRY_ZERO] = 0;
    image[entry + ENTRY_INDEX] = static_cast<std::uint8_t>(i);
  }
  std::copy(packed.begin(), packed.end(), image.begin() + static_cast<std::ptrdiff_t>(stream_offset));
  return image;
}

std::string statistics_line(std::int64_t input_total, std::size_t program_count, std::size_t image_size) {
  const std::int64_t stored = stored_size(image_size);
  const double ratio =
      input_total == 0 ? 0.0
                       : 100.0 * static_cast<double>(input_total - stored) / static_cast<double>(input_total);
  return format("  %lli bytes in %zu files compressed to %lli bytes. Ratio: %.2f%%\n",
                static_cast<long long>(input_total), program_count, static_cast<long long>(stored), ratio);
}

Result<ArchiveImage> make_archive_image(const InputList& programs, bool with_comments,
                                        const engine::PackOptions& options) {
  ArchiveImage made;
  try {
    std::vector<std::span<const std::uint8_t>> streams;
    streams.reserve(programs.size());
    for (const ProgramEntry& program : programs) {
      streams.emplace_back(program.data.data(), static_cast<std::size_t>(program.size));
      made.input_total += program.size;
    }
    // The engine checks its packed stream as verify_packed does, each
    // stream on one of its threads.
    engine::PackContext context{options};
    context.options.check = true;
    Result<std::vector<std::uint8_t>> packed = engine::compress_streams(context, streams);
    if (!packed) {
      const Error& error = packed.error();
      if (error.code == engine::PACK_CHECK_FAILED && error.names_program()) {
        return unpack_failure(programs, error.program);
      }
      return std::move(packed).error();
    }
    made.packed = std::move(packed).value();
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  Result<std::vector<std::uint8_t>> image = layout_archive(programs, made.packed, with_comments);
  if (!image) return std::move(image).error();
  made.image = std::move(image).value();
  return made;
}

}  // namespace prgpack::archive
