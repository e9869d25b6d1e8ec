#include "tigl/program_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "common/bytes.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace prgpack::input {

namespace {

template <std::size_t N>
bool starts_with_at(std::span<const std::uint8_t> bytes, std::size_t offset,
                    const std::array<std::uint8_t, N>& expected) {
  return bytes.size() >= offset + N &&
         std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Appends at most `count` bytes of `file` to `bytes`, growing the buffer only
// as bytes arrive, so that a size field which promises more than the file
// holds never costs more memory than the file itself. Returns false on a read
// error (last_system_error() tells why); a short count at the end of the file
// is no error.
bool read_at_most(std::FILE* file, std::uint64_t count, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t CHUNK = 64 * 1024;
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, CHUNK));
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + want);
    const std::size_t got = std::fread(bytes.data() + old_size, 1, want, file);
    bytes.resize(old_size + got);
    count -= got;
    if (got < want) return !std::ferror(file);
  }
  return true;
}

}  // namespace

std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (const std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

std::vector<std::uint8_t> single_variable_file(std::string_view comment,
                                               const std::array<std::uint8_t, TIGL_NAME_SIZE>& name,
                                               std::uint8_t type,
                                               std::span<const std::uint8_t> variable_data) {
  static constexpr std::array<std::uint8_t, 8> FOLDER_NAME = {'m', 'a', 'i', 'n', 0, 0, 0, 0};
  static constexpr std::array<std::uint8_t, 2> MARKER = {0xA5, 0x5A};
  const std::size_t file_size = TIGL_MIN_FILE_SIZE + variable_data.size();
  std::vector<std::uint8_t> out(file_size, 0);
  const auto put = [&out](std::size_t offset, const auto& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  put(0, TIGL_SIGNATURE);
  put(TIGL_FOLDER_OFFSET, FOLDER_NAME);
  put(TIGL_COMMENT_OFFSET, comment.substr(0, TIGL_COMMENT_SIZE));  // zero-filled to 40 bytes
  write_le16(out, TIGL_ENTRY_COUNT_OFFSET, 1);                     // one variable
  write_le32(out, TIGL_DATA_OFFSET_FIELD, TIGL_DATA_SECTION);
  put(TIGL_NAME_OFFSET, name);
  out[TIGL_TYPE_OFFSET] = type;  // attribute and two zero bytes follow
  write_le32(out, TIGL_FILE_SIZE_OFFSET, static_cast<std::uint32_t>(file_size));
  put(TIGL_MARKER_OFFSET, MARKER);  // the data section's four zero bytes are there already
  put(TIGL_HEADER_SIZE, variable_data);
  write_le16(out, TIGL_HEADER_SIZE + variable_data.size(), byte_sum16(variable_data));
  return out;
}

std::optional<std::size_t> locate_comment(std::span<const std::uint8_t> data, std::string& error) {
  std::size_t field = 0;
  std::size_t base = 0;
  if (starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO1_SIGNATURE)) {
    if (data.size() < FARGO1_COMMENT_FIELD + 2) {
      error = MSG_SHORT_FARGO1;
      return std::nullopt;
    }
    field = FARGO1_COMMENT_FIELD;
    base = FARGO1_COMMENT_BASE;
  } else if (starts_with_at(data, FARGO_SIGNATURE_OFFSET, FARGO2_SIGNATURE)) {
    if (data.size() < FARGO2_COMMENT_FIELD + 2) {
      error = MSG_SHORT_FARGO2;
      return std::nullopt;
    }
    field = FARGO2_COMMENT_FIELD;
    base = FARGO2_COMMENT_BASE;
  } else {
    error = MSG_NOT_FARGO;
    return std::nullopt;
  }
  const std::size_t comment = base + read_be16(data, field);
  if (comment >= data.size()) {
    error = MSG_COMMENT_OUTSIDE;
    return std::nullopt;
  }
  if (std::find(data.begin() + static_cast<std::ptrdiff_t>(comment), data.end(), 0) == data.end()) {
    error = MSG_COMMENT_UNTERMINATED;
    return std::nullopt;
  }
  return comment;
}

std::string parse_program(std::span<const std::uint8_t> file_bytes, ProgramEntry& out) {
  if (!starts_with_at(file_bytes, 0, TIGL_SIGNATURE)) return MSG_NOT_TIGL;
  if (file_bytes.size() < TIGL_HEADER_SIZE) return MSG_SHORT_HEADER;

  ProgramEntry entry;
  std::copy_n(file_bytes.begin() + TIGL_NAME_OFFSET, TIGL_NAME_SIZE, entry.name.begin());
  entry.name[TIGL_NAME_SIZE] = '\0';

  const std::uint32_t file_size = read_le32(file_bytes, TIGL_FILE_SIZE_OFFSET);
  if (file_size < TIGL_MIN_FILE_SIZE) return MSG_BAD_SIZE_FIELD;
  const std::uint64_t data_size = file_size - TIGL_MIN_FILE_SIZE;
  if (data_size > MAX_PROGRAM_SIZE) return MSG_TOO_BIG;
  const auto after_header = file_bytes.subspan(TIGL_HEADER_SIZE);
  if (after_header.size() < data_size) return MSG_SHORT_DATA;

  const auto data = after_header.first(static_cast<std::size_t>(data_size));
  try {
    entry.data.assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    return MSG_NO_MEMORY;
  }
  entry.size = static_cast<std::int32_t>(data_size);

  std::string error;
  const auto comment = locate_comment(data, error);
  if (!comment) return error;
  entry.comment = *comment;

  const auto trailer = after_header.subspan(data.size());
  if (trailer.size() < TIGL_CHECKSUM_SIZE) return MSG_SHORT_CHECKSUM;
  const std::uint16_t stored = read_le16(trailer, 0);
  if (stored != byte_sum16(data)) return MSG_BAD_CHECKSUM;

  out = std::move(entry);
  return {};
}

ProgramEntry load_program(const char* path, FileIdentity* identity) {
  std::printf("Loading `%s' ...\n", path);

  FileHandle file = open_for_reading(path);
  if (!file) fatal("%s", system_error_text(last_system_error()).c_str());
  if (identity != nullptr) *identity = identity_of_open_file(file.get());

  // Read the header first and then no more than its size field announces,
  // so that endless or huge inputs are never read unboundedly.
  std::vector<std::uint8_t> bytes;
  try {
    if (!read_at_most(file.get(), TIGL_HEADER_SIZE, bytes)) {
      fatal("%s", system_error_text(last_system_error()).c_str());
    }
    const std::span<const std::uint8_t> header(bytes);
    if (header.size() == TIGL_HEADER_SIZE && starts_with_at(header, 0, TIGL_SIGNATURE)) {
      const std::uint32_t file_size = read_le32(header, TIGL_FILE_SIZE_OFFSET);
      if (file_size >= TIGL_MIN_FILE_SIZE && file_size - TIGL_MIN_FILE_SIZE <= MAX_PROGRAM_SIZE) {
        if (!read_at_most(file.get(), file_size - TIGL_HEADER_SIZE, bytes)) {
          fatal("%s", system_error_text(last_system_error()).c_str());
        }
      }
    }
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }

  ProgramEntry entry;
  const std::string error = parse_program(bytes, entry);
  if (!error.empty()) fatal("%s", error.c_str());
  file.reset();

  std::printf("  Comment: `%s'\n", terminal_text(entry.comment_text()).c_str());
  return entry;
}

}  // namespace prgpack::input
