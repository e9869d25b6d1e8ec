/*
 * Turns the bytes of a string file back into programs. read_string_file lifts out the archive
 * image, read_directory checks the header and directory and records names, comments and the stream
 * offset, and unpack_program decodes one packed stream into its entry; read_archive runs the last
 * two over a whole image. Each of these returns an error message, which is empty on success.
 * ArchiveContents carries the stream offset and the decoder from step to step, so unpack_program
 * must be given the same image that read_directory accepted.
 */
#include "unpack/archive_reader.h"

#include <algorithm>
#include <new>

#include "archive/archive.h"
#include "archive/string_file.h"
#include "common/bytes.h"
#include "common/console.h"
#include "common/format.h"
#include "engine/engine.h"
#include "input/program_file.h"

namespace prgpack::unpack {

namespace {

// "Program 3 `name': " in front of a message about one program.
std::string about_program(std::size_t index, const ArchiveProgram& program, const std::string& what) {
  // The name comes out of the archive, so it goes through terminal_text before it is put in a
  // message.
  return format("Program %zu `%s': %s", index, terminal_text(program.program.name_text()).c_str(), what.c_str());
}

}  // namespace

// image is assigned only after the last check, so a refused file leaves it as it was.
std::string read_string_file(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& image) {
  using archive::STRING_IMAGE_OFFSET;
  using archive::STRING_LENGTH_OFFSET;
  using archive::STRING_TAG;
  using archive::STRING_TAIL_SIZE;
  using archive::STRING_TYPE;
  using input::TIGL_ENTRY_COUNT_OFFSET;
  using input::TIGL_TYPE_OFFSET;
  if (file.size() < input::TIGL_SIGNATURE.size() ||
      !std::equal(input::TIGL_SIGNATURE.begin(), input::TIGL_SIGNATURE.end(), file.begin())) {
    return input::MSG_NOT_TIGL;
  }
  // The fields read below up to the length word all lie in front of STRING_IMAGE_OFFSET, so this
  // one test covers them.
  if (file.size() < STRING_IMAGE_OFFSET) return input::MSG_SHORT_HEADER;

  const std::uint32_t entries = read_le16(file, TIGL_ENTRY_COUNT_OFFSET);
  if (entries != 1) {
    return format("The file holds %u variables (offset %zu); an archive is one string variable",
                  entries, TIGL_ENTRY_COUNT_OFFSET);
  }
  if (file[TIGL_TYPE_OFFSET] != STRING_TYPE) {
    return format("Not a string variable: type %02X at offset %zu (a string is %02X)",
                  file[TIGL_TYPE_OFFSET], TIGL_TYPE_OFFSET, STRING_TYPE);
  }
  const std::uint32_t file_size = read_le32(file, input::TIGL_FILE_SIZE_OFFSET);
  if (file_size < archive::STRING_FILE_OVERHEAD || file_size > MAX_STRING_FILE_SIZE) {
    return format("Invalid file size %u in the TI-Graph Link header (offset %zu)", file_size,
                  input::TIGL_FILE_SIZE_OFFSET);
  }
  // A longer file is accepted. The offsets below follow from file_size, not from file.size(), so
  // extra bytes at the end play no part.
  if (file_size > file.size()) {
    return format("Truncated file: the header (offset %zu) announces %u bytes, the file holds %zu",
                  input::TIGL_FILE_SIZE_OFFSET, file_size, file.size());
  }
  // The length word counts the image and the 00 00 2D tail; the file adds
  // the header, the length word itself and the checksum.
  const std::uint32_t length = read_be16(file, STRING_LENGTH_OFFSET);
  const std::uint32_t expected_length = file_size - STRING_IMAGE_OFFSET - input::TIGL_CHECKSUM_SIZE;
  // Once the two agree, the checksum ends exactly at file_size, which is within the file, so the
  // reads below stay inside it. A file of 96 bytes needs a length of 6, which puts the tail at 91
  // and the checksum at 94.
  if (length != expected_length) {
    return format("Variable length %u (offset %zu) does not match the file size, which gives %u",
                  length, STRING_LENGTH_OFFSET, expected_length);
  }
  const std::size_t image_size = length - STRING_TAIL_SIZE;
  const std::size_t tail = STRING_IMAGE_OFFSET + image_size;
  const std::size_t checksum_at = tail + STRING_TAIL_SIZE;
  const std::uint32_t stored = read_le16(file, checksum_at);
  const std::uint32_t computed =
      input::byte_sum16(file.subspan(STRING_LENGTH_OFFSET, checksum_at - STRING_LENGTH_OFFSET));
  if (stored != computed) {
    return format("Invalid checksum (offset %zu): stored %04X, computed %04X", checksum_at, stored,
                  computed);
  }
  // An ordinary string can pass every test above and stop here: it has one zero byte before the
  // tag, so its last character stands where the first zero is expected.
  if (file[tail] != 0 || file[tail + 1] != 0 || file[tail + 2] != STRING_TAG) {
    return format("The string variable does not end in 00 00 2D (offset %zu)", tail);
  }
  try {
    image.assign(file.begin() + STRING_IMAGE_OFFSET,
                 file.begin() + static_cast<std::ptrdiff_t>(tail));
  } catch (const std::bad_alloc&) {
    return MSG_NO_MEMORY;
  }
  return {};
}

// out is emptied at the start and filled only at the end, so after a refusal it holds no programs.
// The checks build on one another: the count bounds the directory, the directory bounds the stream
// offset, and both bound the comments.
std::string read_directory(std::span<const std::uint8_t> image, ArchiveContents& out) {
  using archive::ARCHIVE_ENTRY_SIZE;
  using archive::ARCHIVE_HEADER_SIZE;
  out = ArchiveContents{};
  if (image.size() < archive::ARCHIVE_MAGIC.size() ||
      !std::equal(archive::ARCHIVE_MAGIC.begin(), archive::ARCHIVE_MAGIC.end(), image.begin())) {
    return "Not a program archive: the string does not begin with `ARC' and a zero byte";
  }
  if (image.size() < ARCHIVE_HEADER_SIZE) return "Archive header is truncated";
  const std::size_t stream_offset = read_be16(image, 4);
  const std::size_t count = read_be16(image, 6);
  if (count == 0 || count > archive::MAX_PROGRAMS) {
    return format("Archive header: program count %zu is out of range (1 to %zu)", count,
                  archive::MAX_PROGRAMS);
  }
  // The count comes from 16 bits, so this cannot overflow. Two programs give 8 + 12 * 2 = 32, the
  // lowest stream offset they can have.
  const std::size_t directory_end = ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * count;
  if (directory_end > image.size()) {
    return format("Archive directory of %zu entries runs past the end of the archive (%zu bytes)",
                  count, image.size());
  }
  if (stream_offset % 2 != 0) return format("Archive header: stream offset %zu is odd", stream_offset);
  if (stream_offset < directory_end) {
    return format("Archive header: stream offset %zu points into the directory", stream_offset);
  }
  if (stream_offset >= image.size()) {
    return format("Archive header: stream offset %zu points outside the archive (%zu bytes)",
                  stream_offset, image.size());
  }

  ArchiveContents contents;
  contents.stream_offset = stream_offset;
  try {
    contents.programs.resize(count);
  } catch (const std::bad_alloc&) {
    return MSG_NO_MEMORY;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * i;
    ArchiveProgram& program = contents.programs[i];
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(entry), archive::ENTRY_NAME_SIZE,
                program.program.name.begin());
    // Byte 10 must be zero and byte 11 the entry's own position. The message shows the pair as one
    // big-endian word.
    if (image[entry + 10] != 0 || image[entry + 11] != i) {
      return format("Directory entry %zu: index %u, expected %zu", i, read_be16(image, entry + 10), i);
    }
    const std::size_t offset = read_be16(image, entry + 8);
    if (offset == archive::NO_COMMENT_OFFSET) continue;
    // Comments live in the block between the directory and the packed stream.
    const std::size_t comment = entry + offset;
    if (comment < directory_end || comment >= stream_offset) {
      return format("Directory entry %zu: comment offset %zu points outside the comment block", i,
                    offset);
    }
    const auto block_end = image.begin() + static_cast<std::ptrdiff_t>(stream_offset);
    const auto text = image.begin() + static_cast<std::ptrdiff_t>(comment);
    // The search ends where the stream begins, so a zero among the packed bytes cannot pass for a
    // missing terminator.
    const auto nul = std::find(text, block_end, 0);
    if (nul == block_end) {
      return format("Directory entry %zu: comment is not terminated before the packed stream", i);
    }
    // The flag tells an empty stored comment from none at all, as both leave stored_comment empty.
    program.comment_stored = true;
    program.stored_comment.assign(text, nul);
  }

  const Result<std::int32_t> streams = engine::packed_stream_count(contents.decoder, image.subspan(stream_offset));
  if (!streams) return "Packed stream: the code table or the stream directory is damaged";
  // unpack_program uses one index for both the directory entry and the stream, so the two counts
  // must be equal.
  if (static_cast<std::size_t>(*streams) != count) {
    return format("Packed stream holds %d streams, the archive directory lists %zu programs",
                  static_cast<int>(*streams), count);
  }
  out = std::move(contents);
  return {};
}

std::string unpack_program(std::span<const std::uint8_t> image, std::size_t index,
                           ArchiveContents& contents) {
  // The second test protects subspan below, whose behaviour is undefined for an offset beyond the
  // end of the image.
  if (index >= contents.programs.size() || contents.stream_offset >= image.size()) {
    return format("Program %zu is not in the archive", index);
  }
  ArchiveProgram& program = contents.programs[index];
  std::vector<std::uint8_t> data;
  if (const Status unpacked = engine::decompress_stream(contents.decoder, image.subspan(contents.stream_offset),
                                                        static_cast<std::int32_t>(index), data);
      !unpacked) {
    return about_program(index, program, unpacked.error().message);
  }
  std::string error;
  // locate_comment reads the unpacked bytes, so it has to run before data is moved into the entry.
  const auto comment = input::locate_comment(data, error);
  if (!comment) return about_program(index, program, error);
  ProgramEntry& entry = program.program;
  entry.data = std::move(data);
  entry.size = static_cast<std::int32_t>(entry.data.size());
  entry.comment = *comment;
  // The entry already has its data here, so this refusal leaves it filled, while the two above
  // leave it untouched. Without a stored comment there is nothing to compare.
  if (program.comment_stored && program.stored_comment != entry.comment_text()) {
    return about_program(index, program,
                         "the comment in the archive differs from the program's own comment");
  }
  return {};
}

// Fills a local object and moves it to out once every program has unpacked. On failure out
// therefore keeps its former value, unlike in read_directory, and the first message ends the loop.
std::string read_archive(std::span<const std::uint8_t> image, ArchiveContents& out) {
  ArchiveContents contents;
  std::string error = read_directory(image, contents);
  for (std::size_t i = 0; error.empty() && i < contents.programs.size(); ++i) {
    error = unpack_program(image, i, contents);
  }
  if (error.empty()) out = std::move(contents);
  return error;
}

}  // namespace prgpack::unpack
