/*
 * Turns the bytes of an archive image back into programs, in two steps that share one decoder.
 * read_directory checks the header, the entries, the comments and the tables of the packed stream,
 * and fills one record per program with its name, stored comment and packed size. unpack_program
 * then decodes a single stream into such a record, using the stream offset found in the first
 * step, and compares the comments. header_agrees stands apart: it judges only the first bytes and
 * also accepts a header that is cut short. Failures come back as error values with a message.
 */
#include "archive/read.h"

#include <algorithm>
#include <new>

#include "archive/image.h"
#include "common/bytes.h"
#include "common/format.h"
#include "common/text.h"
#include "engine/engine.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::archive {

namespace {

// "Program 3 `name': " in front of a message about one program. Running out
// of memory stays what it is.
Error about_program(std::size_t index, const ArchiveProgram& program, ErrorCode code, const std::string& what) {
  // The index counts from zero, so the fourth directory entry is reported as "Program 3". Decoder
  // and comment errors are both folded into bad_archive here.
  return Error{code == ErrorCode::no_memory ? code : ErrorCode::bad_archive,
               format("Program %zu `%s': %s", index, shown_text(program.program.name_text()).c_str(), what.c_str()),
               index};
}

}  // namespace

// A field that is not wholly present counts as agreeing, so an empty span gives true and five
// bytes are judged by the magic alone.
bool header_agrees(std::span<const std::uint8_t> image_start) {
  const std::span<const std::uint8_t> start = image_start.first(std::min(image_start.size(), ARCHIVE_HEADER_SIZE));
  for (std::size_t i = 0; i < ARCHIVE_MAGIC.size() && i < start.size(); ++i) {
    if (start[i] != ARCHIVE_MAGIC[i]) return false;
  }
  if (start.size() < HEADER_STREAM_OFFSET + 2) return true;
  const std::size_t stream_offset = read_be16(start, HEADER_STREAM_OFFSET);
  if (stream_offset % 2 != 0) return false;
  if (start.size() < HEADER_PROGRAM_COUNT + 2) return true;
  const std::size_t count = read_be16(start, HEADER_PROGRAM_COUNT);
  // With three programs the directory ends at 8 + 12 × 3 = 44, so a stream offset of 44 agrees and
  // 42 does not.
  return count >= 1 && count <= MAX_PROGRAMS && stream_offset >= entry_offset(count);
}

// The order of the checks matters: each one makes the reads after it stay inside the image.
Result<ArchiveDirectory> read_directory(std::span<const std::uint8_t> image, engine::DecodeContext& decoder) {
  // The size is tested first because std::equal would otherwise read past the end of a shorter
  // image.
  if (image.size() < ARCHIVE_MAGIC.size() || !std::equal(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), image.begin())) {
    return tigl::damaged_archive("Not a program archive: the string does not begin with `ARC' and a zero byte");
  }
  if (image.size() < ARCHIVE_HEADER_SIZE) return tigl::damaged_archive("Archive header is truncated");
  const std::size_t stream_offset = read_be16(image, HEADER_STREAM_OFFSET);
  const std::size_t count = read_be16(image, HEADER_PROGRAM_COUNT);
  // The count is bounded before it sizes the directory and the vector of programs.
  if (count == 0 || count > MAX_PROGRAMS) {
    return tigl::damaged_archive(format("Archive header: program count %zu is out of range (1 to %zu)", count, MAX_PROGRAMS));
  }
  const std::size_t directory_end = entry_offset(count);
  if (directory_end > image.size()) {
    return tigl::damaged_archive(format("Archive directory of %zu entries runs past the end of the archive (%zu bytes)", count,
                          image.size()));
  }
  if (stream_offset % 2 != 0) return tigl::damaged_archive(format("Archive header: stream offset %zu is odd", stream_offset));
  // Equality is allowed: without comments or padding the stream begins right where the directory
  // ends.
  if (stream_offset < directory_end) {
    return tigl::damaged_archive(format("Archive header: stream offset %zu points into the directory", stream_offset));
  }
  // At least one byte must remain for the packed stream.
  if (stream_offset >= image.size()) {
    return tigl::damaged_archive(format("Archive header: stream offset %zu points outside the archive (%zu bytes)", stream_offset,
                          image.size()));
  }

  ArchiveDirectory contents;
  contents.stream_offset = stream_offset;
  try {
    contents.programs.resize(count);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = entry_offset(i);
    ArchiveProgram& program = contents.programs[i];
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(entry + ENTRY_NAME), ENTRY_NAME_SIZE,
                program.program.name.begin());
    // Both bytes are read as one big-endian number for the message: the zero byte is the high
    // half, so a sound pair reads as the plain index.
    if (image[entry + ENTRY_ZERO] != 0 || image[entry + ENTRY_INDEX] != i) {
      return tigl::damaged_archive(format("Directory entry %zu: index %u, expected %zu", i, read_be16(image, entry + ENTRY_ZERO), i));
    }
    const std::size_t offset = read_be16(image, entry + ENTRY_COMMENT_OFFSET);
    // A real comment can never have this offset, since it would lie inside the entry itself.
    // comment_stored stays false, and unpack_program then skips its comparison.
    if (offset == NO_COMMENT_OFFSET) continue;
    // Comments live in the block between the directory and the packed stream.
    const std::size_t comment = entry + offset;
    // With two programs the directory ends at 32 and entry 1 begins at 20, so its offset 12 is the
    // smallest one accepted.
    if (comment < directory_end || comment >= stream_offset) {
      return tigl::damaged_archive(format("Directory entry %zu: comment offset %zu points outside the comment block", i, offset));
    }
    const auto block_end = image.begin() + static_cast<std::ptrdiff_t>(stream_offset);
    const auto text = image.begin() + static_cast<std::ptrdiff_t>(comment);
    const auto nul = std::find(text, block_end, 0);
    if (nul == block_end) {
      return tigl::damaged_archive(format("Directory entry %zu: comment is not terminated before the packed stream", i));
    }
    // Set for an empty comment too, which is how a stored "" differs from no stored comment.
    program.comment_stored = true;
    program.stored_comment.assign(text, nul);
  }

  const std::span<const std::uint8_t> packed = image.subspan(stream_offset);
  const Result<std::int32_t> streams = engine::packed_stream_count(decoder, packed);
  if (!streams) {
    if (streams.error().code == ErrorCode::no_memory) return no_memory_error();
    return tigl::damaged_archive("Packed stream: the code table or the stream directory is damaged");
  }
  // The counts must match because unpack_program uses the directory index as the stream index.
  if (static_cast<std::size_t>(*streams) != count) {
    return tigl::damaged_archive(format("Packed stream holds %d streams, the archive directory lists %zu programs",
                          static_cast<int>(*streams), count));
  }
  // Each program's bit stream, where the directory is in stream order.
  Result<std::vector<std::int32_t>> sizes = engine::packed_stream_bytes(decoder, packed);
  // Any other error is no reason to refuse the archive: the packed sizes just keep NO_PACKED_SIZE.
  if (!sizes && sizes.error().code == ErrorCode::no_memory) return no_memory_error();
  if (sizes && sizes->size() == count) {
    for (std::size_t i = 0; i < count; ++i) contents.programs[i].packed_size = (*sizes)[i];
  }
  return contents;
}

// Decodes into a local buffer first, so a failed decode or comment search leaves the record's data
// as they were. After a comment mismatch the data are already in place but `unpacked` has not been
// set, so callers must go by that flag.
Status unpack_program(std::span<const std::uint8_t> image, std::size_t stream_offset, std::size_t index,
                      engine::DecodeContext& decoder, ArchiveProgram& program) {
  // Checked here because taking a subspan that starts beyond the image would be undefined.
  if (stream_offset >= image.size()) {
    return Error{ErrorCode::bad_argument, format("Program %zu is not in the archive", index), index};
  }
  std::vector<std::uint8_t> data;
  if (const Status decoded =
          engine::decompress_stream(decoder, image.subspan(stream_offset), static_cast<std::int32_t>(index), data);
      !decoded) {
    return about_program(index, program, decoded.error().code, decoded.error().message);
  }
  const Result<std::size_t> comment = tigl::locate_comment(data);
  if (!comment) return about_program(index, program, comment.error().code, comment.error().message);
  ProgramEntry& entry = program.program;
  entry.data = std::move(data);
  // Taken from the entry, as `data` has just been moved from. Size and comment position must be
  // set before comment_text() is called below.
  entry.size = static_cast<std::int32_t>(entry.data.size());
  entry.comment = *comment;
  if (program.comment_stored && program.stored_comment != entry.comment_text()) {
    return about_program(index, program, ErrorCode::bad_archive,
                         "the comment in the archive differs from the program's own comment");
  }
  program.unpacked = true;
  return {};
}

}  // namespace prgpack::archive
