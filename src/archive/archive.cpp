/*
 * Turns a list of programs into one archive image and writes it out as a string variable. The
 * programs' data go through the compressor as one stream each, and the packed result is decoded
 * again and compared before a header, a table of entries and the comments are laid out in front of
 * it. Stream k, program k and entry k belong together throughout, so the list must keep its order
 * between the steps. The steps hand failures back as messages; only the outermost function prints
 * and ends through fatal.
 */
#include "archive/archive.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "archive/string_file.h"
#include "common/bytes.h"
#include "common/console.h"
#include "common/file_io.h"
#include "common/format.h"
#include "engine/engine.h"

namespace prgpack::archive {

// Returns an empty string when each stream decodes to exactly its program's data, otherwise the
// message for the first one that does not.
std::string verify_packed(const InputList& programs, std::span<const std::uint8_t> packed) {
  std::vector<std::uint8_t> unpacked;
  engine::DecodeContext decoder;  // keeps the tree of the shared code table from stream to stream
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const ProgramEntry& program = programs[k];
    const Status decoded = engine::decompress_stream(decoder, packed, static_cast<std::int32_t>(k), unpacked);
    // Running out of memory says nothing about the packed data, so it must not be reported as an
    // internal error.
    if (!decoded && decoded.error().code == engine::PACK_NO_MEMORY) return MSG_NO_MEMORY;
    if (!decoded || unpacked != program.data) {
      return "Internal error: the compressed data of program `" + terminal_text(program.name_text()) +
             "' do not unpack to the program; no archive was written";
    }
  }
  return {};
}

// Returns an empty string on success. A refusal for count or size comes before the image is
// touched, so the caller's vector then keeps its old contents.
std::string layout_archive(const InputList& programs, std::span<const std::uint8_t> packed,
                           bool with_comments, std::vector<std::uint8_t>& image) {
  const std::size_t count = programs.size();
  if (count > MAX_PROGRAMS) return MSG_TOO_MANY_FILES;

  // Sizes in 64 bits: long comments must not wrap the length checks.
  std::uint64_t header_size = ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * count;
  if (with_comments) {
    for (const ProgramEntry& program : programs) header_size += program.comment_text().size() + 1;
  }
  // The streams start at an even offset: a header of 45 bytes puts them at 46, and byte 45 keeps
  // the padding value.
  const std::uint64_t stream_offset = header_size + (header_size & 1);
  const std::uint64_t image_size = stream_offset + packed.size();
  if (image_size > MAX_IMAGE_SIZE) return MSG_IMAGE_TOO_BIG;
  if (image_size > MAX_STRING_IMAGE_SIZE) return MSG_IMAGE_TOO_BIG_FOR_STRING;

  try {
    // The fill also supplies the unused name bytes and the comments' terminators, which are not
    // written later.
    image.assign(static_cast<std::size_t>(image_size), PADDING_BYTE);
  } catch (const std::bad_alloc&) {
    return MSG_NO_MEMORY;
  }
  std::copy(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), image.begin());
  write_be16(image, 4, static_cast<std::size_t>(stream_offset));
  write_be16(image, 6, count);

  std::size_t comment_pos = ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * count;
  for (std::size_t i = 0; i < count; ++i) {
    const ProgramEntry& program = programs[i];
    const std::size_t entry = ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * i;
    // The name is taken as a string: bytes behind its first NUL stay zero,
    // as the name order sees them.
    const std::string_view name = program.name_text();
    std::copy_n(name.begin(), std::min(name.size(), ENTRY_NAME_SIZE), image.begin() + static_cast<std::ptrdiff_t>(entry));
    if (with_comments) {
      const std::string_view comment = program.comment_text();
      // The offset counts from the start of this entry, not of the image: an entry at 20 with its
      // comment at 50 stores 30.
      write_be16(image, entry + 8, comment_pos - entry);
      std::copy(comment.begin(), comment.end(), image.begin() + static_cast<std::ptrdiff_t>(comment_pos));
      comment_pos += comment.size() + 1;  // the terminating zero is already there
    } else {
      write_be16(image, entry + 8, NO_COMMENT_OFFSET);
    }
    image[entry + 10] = 0;
    // The stream number has one byte here, so MAX_PROGRAMS must not exceed 256.
    image[entry + 11] = static_cast<std::uint8_t>(i);
  }
  std::copy(packed.begin(), packed.end(), image.begin() + static_cast<std::ptrdiff_t>(stream_offset));
  return {};
}

// The ratio is the share saved: 1000 bytes stored in 400 give 60.00%, and 100 stored in 150 give
// -50.00%. An empty input gives 0 instead of a division by zero.
std::string statistics_line(std::int64_t input_total, std::size_t program_count,
                            std::size_t image_size) {
  const std::int64_t stored = stored_size(image_size);
  const double ratio =
      input_total == 0 ? 0.0
                       : 100.0 * static_cast<double>(input_total - stored) / static_cast<double>(input_total);
  return format("  %lli bytes in %zu files compressed to %lli bytes. Ratio: %.2f%%\n",
                static_cast<long long>(input_total), program_count, static_cast<long long>(stored), ratio);
}

ArchiveImage make_archive_image(const InputList& programs, bool with_comments,
                                const engine::PackOptions& options) {
  ArchiveImage made;
  const auto fail = [&made](ImageStage stage, std::string message) {
    made.failed = stage;
    made.message = std::move(message);
  };
  try {
    std::vector<std::span<const std::uint8_t>> streams;
    streams.reserve(programs.size());
    for (const ProgramEntry& program : programs) {
      // The stream covers size bytes while verify_packed compares with the whole data vector, so
      // the two lengths must agree.
      streams.emplace_back(program.data.data(), static_cast<std::size_t>(program.size));
      made.input_total += program.size;
    }
    engine::PackContext context{options};
    Result<std::vector<std::uint8_t>> packed = engine::compress_streams(context, streams);
    if (!packed) {
      made.engine_error = static_cast<std::int32_t>(packed.error().code);
      fail(ImageStage::compress, packed.error().message);
      return made;
    }
    made.packed = std::move(packed).value();
  } catch (const std::bad_alloc&) {
    made.engine_error = static_cast<std::int32_t>(engine::PACK_NO_MEMORY);
    fail(ImageStage::compress, MSG_NO_MEMORY);
    return made;
  }
  if (std::string error = verify_packed(programs, made.packed); !error.empty()) {
    // What was made before a failure stays in the result: here the packed bytes and the input
    // total are already set.
    fail(ImageStage::verify, std::move(error));
  } else if (error = layout_archive(programs, made.packed, with_comments, made.image); !error.empty()) {
    fail(ImageStage::layout, std::move(error));
  }
  return made;
}

void build_archive(const InputList& programs, const char* output_name, bool with_comments,
                   const engine::PackOptions& options) {
  // layout_archive checks this too, but only after the costly compression.
  if (programs.size() > MAX_PROGRAMS) fatal("%s", MSG_TOO_MANY_FILES);
  const ArchiveImage made = make_archive_image(programs, with_comments, options);
  if (made.failed != ImageStage::done) fatal("%s", made.message.c_str());

  std::printf("Creating string variable `%s'...\n", output_name);
  if (write_string_file(made.image, output_name) != 0) {
    fatal("Can't create string variable `%s' : `%s'", output_name,
          system_error_text(last_system_error()).c_str());
  }
  std::fputs(statistics_line(made.input_total, programs.size(), made.image.size()).c_str(), stdout);
}

}  // namespace prgpack::archive
