/*
 * Turns the bytes of a single-variable file into a ProgramEntry and a ProgramEntry back into such
 * bytes. Reading goes from the header fields to a copy of the data, then through locate_comment
 * and the checksum, and the first failed check ends it with an Error. Writing puts the data in
 * place first and lets frame_single_variable build the header and checksum around them. Both
 * directions use byte_sum16, and no state is kept between calls.
 */
#include "tigl/program_file.h"

#include <algorithm>
#include <new>

#include "common/bytes.h"

namespace prgpack::tigl {

namespace {

// The size test comes first, so bytes too short to hold `expected` at `offset` give false and
// nothing is read past their end.
template <std::size_t N>
bool starts_with_at(std::span<const std::uint8_t> bytes, std::size_t offset,
                    const std::array<std::uint8_t, N>& expected) {
  return bytes.size() >= offset + N &&
         std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Error refused(const char* message) { return Error{ErrorCode::bad_program, message}; }

}  // namespace

Error too_big() { return Error{ErrorCode::input_too_big, MSG_TOO_BIG}; }

// The cast back to 16 bits wraps the sum at each step: 0xFFFF plus a byte of 2 becomes 1.
std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (const std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

std::array<std::uint8_t, TIGL_NAME_SIZE> name_field(std::string_view name) {
  std::array<std::uint8_t, TIGL_NAME_SIZE> field{};
  std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
  return field;
}

void frame_single_variable(std::span<std::uint8_t> file, std::string_view comment,
                           const std::array<std::uint8_t, TIGL_NAME_SIZE>& name, std::uint8_t type) {
  static constexpr std::array<std::uint8_t, 8> FOLDER_NAME = {'m', 'a', 'i', 'n', 0, 0, 0, 0};
  const auto put = [&file](std::size_t offset, const auto& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  // Must come before the fields are written: it supplies their zero padding and the attribute
  // byte. It stops at the header's end, so the data already in place survive.
  std::fill_n(file.begin(), TIGL_HEADER_SIZE, std::uint8_t{0});
  put(0, TIGL_SIGNATURE);
  put(TIGL_FOLDER_OFFSET, FOLDER_NAME);
  put(TIGL_COMMENT_OFFSET, comment.substr(0, TIGL_COMMENT_SIZE));  // zero-filled to 40 bytes
  write_le16(file, TIGL_ENTRY_COUNT_OFFSET, 1);                     // one variable
  write_le32(file, TIGL_DATA_OFFSET_FIELD, TIGL_DATA_SECTION);
  put(TIGL_NAME_OFFSET, name);
  file[TIGL_TYPE_OFFSET] = type;  // attribute and two zero bytes follow
  write_le32(file, TIGL_FILE_SIZE_OFFSET, static_cast<std::uint32_t>(file.size()));
  put(TIGL_MARKER_OFFSET, TIGL_MARKER);  // the data section's four zero bytes are there already
  // In the smallest file of 88 bytes this is 86, so the summed range is empty and the checksum is
  // 0.
  const std::size_t checksum_at = file.size() - TIGL_CHECKSUM_SIZE;
  write_le16(file, checksum_at, byte_sum16(file.subspan(TIGL_HEADER_SIZE, checksum_at - TIGL_HEADER_SIZE)));
}

bool shows_fargo_program(std::span<const std::uint8_t> data) {
  return starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO1_SIGNATURE) ||
         starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO2_SIGNATURE);
}

Result<std::size_t> locate_comment(std::span<const std::uint8_t> data) {
  std::size_t field = 0;
  std::size_t base = 0;
  if (starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO1_SIGNATURE)) {
    // Makes sure both bytes of the offset field exist before read_be16 below: at least 16 bytes of
    // data here, 24 for the other form.
    if (data.size() < FARGO1_COMMENT_FIELD + 2) return refused(MSG_SHORT_FARGO1);
    field = FARGO1_COMMENT_FIELD;
    base = FARGO1_COMMENT_BASE;
  } else if (starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO2_SIGNATURE)) {
    if (data.size() < FARGO2_COMMENT_FIELD + 2) return refused(MSG_SHORT_FARGO2);
    field = FARGO2_COMMENT_FIELD;
    base = FARGO2_COMMENT_BASE;
  } else {
    return refused(MSG_NOT_FARGO);
  }
  // A Fargo 0.1.x field holding 00 20 gives 2 + 32 = 34; the same field in a Fargo II program
  // gives 32.
  const std::size_t comment = base + read_be16(data, field);
  if (comment >= data.size()) return refused(MSG_COMMENT_OUTSIDE);
  // ProgramEntry::comment_text looks for the NUL without a bound, so one must be proven here. A
  // NUL right at `comment` passes and means an empty comment.
  if (std::find(data.begin() + static_cast<std::ptrdiff_t>(comment), data.end(), 0) == data.end()) {
    return refused(MSG_COMMENT_UNTERMINATED);
  }
  return comment;
}

std::uint64_t program_file_read_size(std::span<const std::uint8_t> header) {
  if (header.size() < TIGL_HEADER_SIZE || !has_tigl_signature(header)) return header.size();
  const std::uint32_t file_size = read_le32(header, TIGL_FILE_SIZE_OFFSET);
  // The lower bound is tested first because the unsigned subtraction would wrap below 88. Sizes
  // from 88 to 88 + 65535 = 65623 pass.
  if (file_size < TIGL_MIN_FILE_SIZE || file_size - TIGL_MIN_FILE_SIZE > MAX_PROGRAM_SIZE) return header.size();
  return file_size;
}

Result<ProgramEntry> read_program_file(std::span<const std::uint8_t> file_bytes) {
  if (!has_tigl_signature(file_bytes)) return refused(MSG_NOT_TIGL);
  if (file_bytes.size() < TIGL_HEADER_SIZE) return refused(MSG_SHORT_HEADER);

  ProgramEntry entry;
  std::copy_n(file_bytes.begin() + TIGL_NAME_OFFSET, TIGL_NAME_SIZE, entry.name.begin());
  entry.name[TIGL_NAME_SIZE] = '\0';

  const std::uint32_t file_size = read_le32(file_bytes, TIGL_FILE_SIZE_OFFSET);
  if (file_size < TIGL_MIN_FILE_SIZE) return refused(MSG_BAD_SIZE_FIELD);
  const std::uint64_t data_size = file_size - TIGL_MIN_FILE_SIZE;
  if (data_size > MAX_PROGRAM_SIZE) return too_big();
  const auto after_header = file_bytes.subspan(TIGL_HEADER_SIZE);
  // Has to precede first(), which requires that many bytes to be present.
  if (after_header.size() < data_size) return refused(MSG_SHORT_DATA);

  const auto data = after_header.first(static_cast<std::size_t>(data_size));
  try {
    entry.data.assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  entry.size = static_cast<std::int32_t>(data_size);

  // The offset found in the view `data` also holds for entry.data, its byte-for-byte copy.
  Result<std::size_t> comment = locate_comment(data);
  if (!comment) return std::move(comment).error();
  entry.comment = *comment;

  // The checksum is looked for where the size field puts it, not at the end of the input.
  const auto trailer = after_header.subspan(data.size());
  if (trailer.size() < TIGL_CHECKSUM_SIZE) return refused(MSG_SHORT_CHECKSUM);
  if (read_le16(trailer, 0) != byte_sum16(data)) return refused(MSG_BAD_CHECKSUM);
  if (entry.name_text().empty()) return refused(MSG_NAME_EMPTY);
  return entry;
}

std::vector<std::uint8_t> program_file_bytes(const ProgramEntry& program, std::string_view file_comment) {
  std::vector<std::uint8_t> file(TIGL_MIN_FILE_SIZE + program.data.size());
  // The data must stand in the file before framing, which sums them from there.
  std::copy(program.data.begin(), program.data.end(), file.begin() + TIGL_HEADER_SIZE);
  frame_single_variable(file, file_comment, name_field(program.name_text()), PROGRAM_TYPE);
  return file;
}

}  // namespace prgpack::tigl
