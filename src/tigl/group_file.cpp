/*
 * Reads and writes TI-92 group files held in memory: a header, a table of entries, the file size,
 * then one checksummed block per variable. Going in, file_kind and group_file_read_size judge a
 * file by its first bytes, read_group_file checks the whole and returns its variables, and
 * group_program turns one variable into a ProgramEntry. Going out, group_file_bytes lays programs
 * behind a single folder entry, in the layout the reader expects. Nothing is shared between calls.
 * The reader and writer must agree on offsets and on what the checksum covers, so change them
 * together.
 */
#include "tigl/group_file.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/bytes.h"
#include "common/format.h"
#include "common/text.h"
#include "tigl/string_file.h"

namespace prgpack::tigl {

namespace {

// Whether `bytes` begin with as much of the signature as they hold.
bool shows_signature(std::span<const std::uint8_t> bytes) {
  // A short span is compared only as far as it reaches, so an empty one passes.
  // group_file_read_size relies on this to ask for more bytes rather than give up.
  const std::size_t n = std::min(bytes.size(), TIGL_SIGNATURE.size());
  return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), TIGL_SIGNATURE.begin());
}

// The length test is needed because shows_signature also accepts a mere beginning of the
// signature.
bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= TIGL_SIGNATURE.size() && shows_signature(bytes);
}

Error refused(std::string message) { return Error{ErrorCode::bad_program, std::move(message)}; }

// The 8-byte name field at `at` and a NUL.
std::array<char, 9> name_at(std::span<const std::uint8_t> file, std::size_t at) {
  // The array starts zeroed and only eight of its nine bytes are copied, so a name that fills the
  // field still ends in a NUL. The caller must make sure the whole field lies within the file.
  std::array<char, 9> name{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), TIGL_NAME_SIZE, name.begin());
  return name;
}

// The view ends at the first NUL, which the ninth byte of the array guarantees.
std::string shown(const std::array<char, 9>& name) { return terminal_text(std::string_view(name.data())); }

// The folder entry whose variables the walk is in.
struct OpenFolder {
  std::array<char, 9> name{};
  std::size_t entry = 0;       // its number, from 1
  std::size_t at = 0;          // its offset in the file
  std::uint32_t announced = 0;  // the count it holds
  std::size_t held = 0;         // the variable entries behind it so far
};

// Can only run once the walk has left the folder, since `held` grows with each variable: a folder
// announcing 3 with 2 counted is refused.
Status close_folder(const OpenFolder& folder, std::uint32_t count) {
  if (folder.held == folder.announced) return {};
  return refused(format("Folder `%s' (entry %zu of %u, offset %zu) announces %u variables, the table holds %zu",
                        shown(folder.name).c_str(), folder.entry, count, folder.at, folder.announced, folder.held));
}

// Walks the table once. Each check comes before the reads and subtractions that depend on it, so
// keep their order; the first mismatch ends the walk with an error and no variables.
Result<std::vector<GroupVariable>> read_group(std::span<const std::uint8_t> file) {
  if (!has_signature(file)) return refused(MSG_NOT_TIGL);
  if (file.size() < GROUP_TABLE_OFFSET) return refused(MSG_SHORT_HEADER);

  const std::uint32_t count = read_le16(file, TIGL_ENTRY_COUNT_OFFSET);
  if (count == 0) return refused(format("The file holds no entry: entry count 0 (offset %zu)", TIGL_ENTRY_COUNT_OFFSET));
  const std::size_t table_end = group_table_end(count);
  const std::size_t data_start = table_end + GROUP_TRAILER_SIZE;
  // The walk below reads table fields without bounds checks of its own and relies on this one.
  if (file.size() < data_start) {
    return refused(format("Truncated file: the table of %u entries (count at offset %zu) and the file size behind it "
                          "end at offset %zu, the file holds %zu bytes",
                          count, TIGL_ENTRY_COUNT_OFFSET, data_start, file.size()));
  }
  const std::uint32_t file_size = read_le32(file, table_end);
  if (file_size < data_start) {
    return refused(format("Invalid file size %u in the group header (offset %zu): the table before it ends at %zu",
                          file_size, table_end, data_start));
  }
  if (file_size > MAX_GROUP_FILE_SIZE) {
    return refused(format("Invalid file size %u in the group header (offset %zu): a group file holds at most %u bytes",
                          file_size, table_end, MAX_GROUP_FILE_SIZE));
  }
  // Only a file shorter than announced is refused. Bytes behind the announced size are ignored,
  // because no block may end beyond file_size.
  if (file_size > file.size()) {
    return refused(format("Truncated file: the header (offset %zu) announces %u bytes, the file holds %zu", table_end,
                          file_size, file.size()));
  }

  std::vector<GroupVariable> variables;
  // The count comes from a 16-bit field, so this reserves at most 65535 elements. Folder entries
  // are counted too, so some of the room may stay unused.
  variables.reserve(count);
  std::array<char, 9> folder = name_at(file, TIGL_FOLDER_OFFSET);  // until the first folder entry
  OpenFolder open;
  bool in_folder = false;
  std::size_t next_block = data_start;  // where the next entry's block must begin
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = GROUP_TABLE_OFFSET + GROUP_ENTRY_SIZE * i;
    const std::size_t number = i + 1;
    const std::uint32_t offset = read_le32(file, at + ENTRY_OFFSET_FIELD);
    const std::array<char, 9> name = name_at(file, at + ENTRY_NAME_FIELD);
    const std::uint8_t type = file[at + ENTRY_TYPE_FIELD];
    // Blocks must follow each other without gap or overlap. Folder entries leave next_block alone,
    // so it can still equal data_start after several entries, which is why the message tests the
    // offset and not the entry number.
    if (offset != next_block) {
      return refused(format("Entry %zu of %u (offset %zu) points to offset %u, not to %zu, where %s", number, count, at,
                            offset, next_block,
                            next_block == data_start ? "the data begin behind the table"
                                                     : "the data of the entries before it end"));
    }
    if (type == FOLDER_TYPE) {
      // The previous folder must be judged before `open` is overwritten with the new one.
      if (in_folder) {
        if (Status closed = close_folder(open, count); !closed) return std::move(closed).error();
      }
      // A folder entry has no block of its own: the entry after it must point to the same offset.
      open = OpenFolder{name, number, at, read_le16(file, at + ENTRY_FOLDER_COUNT_FIELD), 0};
      in_folder = true;
      folder = name;
      continue;
    }
    // A block ends where the next entry's begins; the last one at the file
    // size, which stands where a next entry's offset would.
    const std::uint32_t end = read_le32(file, at + GROUP_ENTRY_SIZE + ENTRY_OFFSET_FIELD);
    const char* end_from = number < count ? "the next entry's data offset" : "the file size";
    if (end > file_size) {
      return refused(format("Entry %zu of %u `%s' (offset %zu): its block ends at %u (%s), behind the file's %u bytes",
                            number, count, shown(name).c_str(), at, end, end_from, file_size));
    }
    // This also catches an end that lies before the offset. Without it the unsigned subtractions
    // below could wrap to a huge data size.
    if (end < std::uint64_t{offset} + MIN_BLOCK_SIZE) {
      return refused(format("Entry %zu of %u `%s' (offset %zu): its block from offset %u to %u (%s) has no room for a "
                            "variable's length word and checksum",
                            number, count, shown(name).c_str(), at, offset, end, end_from));
    }
    // With a four-byte prefix and a two-byte checksum, a block from 100 to 116 has its data at 104
    // and its checksum at 114, which leaves 10 bytes of data.
    const std::size_t data_at = offset + BLOCK_PREFIX_SIZE;
    const std::size_t checksum_at = end - TIGL_CHECKSUM_SIZE;
    const std::size_t data_size = checksum_at - data_at;
    if (data_size > MAX_VARIABLE_DATA) {
      return refused(format("Entry %zu of %u `%s' (offset %zu): its block from offset %u to %u (%s) holds %zu bytes of "
                            "data, more than a TI-92 variable holds (%zu)",
                            number, count, shown(name).c_str(), at, offset, end, end_from, data_size,
                            MAX_VARIABLE_DATA));
    }
    const auto data = file.subspan(data_at, data_size);
    const std::uint32_t stored = read_le16(file, checksum_at);
    // The sum covers the data alone, not the prefix before it; group_bytes computes it over the
    // same range.
    const std::uint32_t computed = byte_sum16(data);
    if (stored != computed) {
      return refused(format("Invalid checksum of entry %zu of %u `%s' (offset %zu): stored %04X, computed %04X", number,
                            count, shown(name).c_str(), checksum_at, stored, computed));
    }
    GroupVariable& variable = variables.emplace_back();
    variable.folder = folder;
    variable.name = name;
    variable.type = type;
    variable.attribute = file[at + ENTRY_ATTRIBUTE_FIELD];
    variable.data.assign(data.begin(), data.end());
    // Variables ahead of the first folder entry take the header's folder name and count towards no
    // folder.
    if (in_folder) ++open.held;
    next_block = end;
  }
  // The last folder has no later folder entry to trigger its check.
  if (in_folder) {
    if (Status closed = close_folder(open, count); !closed) return std::move(closed).error();
  }
  // Reached, for example, by a table whose only entry is a folder announcing 0 variables.
  if (variables.empty()) return refused("The file holds no variable, only folder entries");
  // A variable in last place already took its end from the file size field. This matters when the
  // table ends with a folder entry, whose block end is never read.
  if (next_block != file_size) {
    return refused(format("Invalid file size %u in the group header (offset %zu): the last block ends at %zu",
                          file_size, table_end, next_block));
  }
  return variables;
}

}  // namespace

// Looks at the first entry only. A start with the signature but too few bytes for the type counts
// as a program, and any entry count other than 1, even 0, makes a group.
FileKind file_kind(std::span<const std::uint8_t> start) {
  if (!has_signature(start)) return FileKind::not_ti92;
  if (start.size() < FILE_KIND_START_SIZE) return FileKind::program;
  const std::uint8_t type = start[TIGL_TYPE_OFFSET];
  if (read_le16(start, TIGL_ENTRY_COUNT_OFFSET) != 1 || type == FOLDER_TYPE) return FileKind::group;
  if (type == STRING_TYPE) return FileKind::string;
  if (type == PROGRAM_TYPE) return FileKind::program;
  return FileKind::other_variable;
}

// Answers how many bytes to have in hand, in stages: the header, then the table with its size
// field, then the announced size. An answer equal to start.size() asks for nothing more. The same
// start gets the same answer, so a caller that repeats the call must stop at the file's end.
std::uint64_t group_file_read_size(std::span<const std::uint8_t> start) {
  if (!shows_signature(start)) return start.size();
  if (start.size() < GROUP_TABLE_OFFSET) return GROUP_TABLE_OFFSET;
  const std::uint32_t count = read_le16(start, TIGL_ENTRY_COUNT_OFFSET);
  if (count == 0) return start.size();
  const std::size_t table_end = group_table_end(count);
  const std::size_t size_field_end = table_end + GROUP_FILE_SIZE_FIELD_SIZE;
  if (start.size() < size_field_end) return size_field_end;
  const std::uint32_t file_size = read_le32(start, table_end);
  // read_group refuses such a size anyway, so a damaged 32-bit field does not cause a large read.
  if (file_size < table_end + GROUP_TRAILER_SIZE || file_size > MAX_GROUP_FILE_SIZE) return start.size();
  // Never answers less than what is already held, even when the file has bytes behind its
  // announced size.
  return std::max<std::uint64_t>(file_size, start.size());
}

// Turns a failed allocation, for the variables or for a message, into an ordinary error; variables
// read so far are dropped.
Result<std::vector<GroupVariable>> read_group_file(std::span<const std::uint8_t> file) {
  try {
    return read_group(file);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

// The variable's type is not looked at, so choosing which variables are programs is up to the
// caller. Folder and attribute are not carried over.
Result<ProgramEntry> group_program(const GroupVariable& variable) {
  if (variable.data.size() > MAX_PROGRAM_SIZE) return too_big();
  Result<std::size_t> comment = locate_comment(variable.data);
  if (!comment) return std::move(comment).error();
  ProgramEntry entry;
  entry.name = variable.name;
  try {
    entry.data = variable.data;
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  entry.size = static_cast<std::int32_t>(entry.data.size());
  entry.comment = *comment;
  return entry;
}

namespace {

// `program` is the index of the program at fault; errors about the group as a whole keep
// NO_PROGRAM.
Error bad_argument(std::string message, std::size_t program = Error::NO_PROGRAM) {
  return Error{ErrorCode::bad_argument, std::move(message), program};
}

// Works in two passes over the programs: the first checks them and adds up the exact file size,
// the second fills a buffer of that size.
Result<std::vector<std::uint8_t>> group_bytes(std::span<const ProgramEntry> programs, std::string_view folder,
                                              std::string_view file_comment) {
  if (programs.empty()) return bad_argument(MSG_GROUP_NO_PROGRAM);
  if (folder.empty() || folder.size() > TIGL_NAME_SIZE) {
    return bad_argument(format("Folder name `%s' is not 1 to 8 bytes long", terminal_text(folder).c_str()));
  }
  const std::size_t count = programs.size() + 1;  // and the folder entry
  // The count field has 16 bits and the folder takes one entry, so 65534 programs are the most
  // that fit.
  if (count > 0xFFFF) {
    return bad_argument(format("A group file holds at most 65535 entries, not %zu programs and their folder",
                               programs.size()));
  }
  const std::size_t table_end = group_table_end(count);
  const std::size_t data_start = table_end + GROUP_TRAILER_SIZE;
  std::size_t file_size = data_start;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const std::size_t size = programs[k].data.size();
    if (size > MAX_PROGRAM_SIZE) {
      Error error = too_big();
      error.program = k;
      return error;
    }
    if (size < 2) {
      return bad_argument(format("Program `%s' has no room for its 2-byte length word (%zu bytes of data)",
                                 terminal_text(programs[k].name_text()).c_str(), size),
                          k);
    }
    // Must add just what the writing loop advances by: 10 bytes of data take 4 + 10 + 2 = 16.
    file_size += BLOCK_PREFIX_SIZE + size + TIGL_CHECKSUM_SIZE;
  }
  if (file_size > MAX_GROUP_FILE_SIZE) {
    return bad_argument(
        format("The group file would be %zu bytes, more than a group file holds (%u)", file_size, MAX_GROUP_FILE_SIZE));
  }

  // The zeros are part of the result: block prefixes, attributes and the unused end of a short
  // comment are never written afterwards.
  std::vector<std::uint8_t> out(file_size, 0);
  // Does no bounds check; it relies on the sizes added up above.
  const auto put = [&out](std::size_t offset, const auto& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  const auto put_entry = [&](std::size_t at, std::size_t offset, std::string_view name, std::uint8_t type) {
    write_le32(out, at + ENTRY_OFFSET_FIELD, static_cast<std::uint32_t>(offset));
    put(at + ENTRY_NAME_FIELD, name_field(name));
    out[at + ENTRY_TYPE_FIELD] = type;  // attribute 0, and a variable's last two bytes 0
  };
  put(0, TIGL_SIGNATURE);
  put(TIGL_FOLDER_OFFSET, name_field(folder));
  // A longer comment is cut to the field without an error.
  put(TIGL_COMMENT_OFFSET, file_comment.substr(0, TIGL_COMMENT_SIZE));
  write_le16(out, TIGL_ENTRY_COUNT_OFFSET, static_cast<std::uint32_t>(count));
  // The folder entry points to the first program's block, as read_group requires of an entry
  // without a block.
  put_entry(GROUP_TABLE_OFFSET, data_start, folder, FOLDER_TYPE);
  // Must follow put_entry and fills in the count that read_group compares with the variables it
  // finds.
  write_le16(out, GROUP_TABLE_OFFSET + ENTRY_FOLDER_COUNT_FIELD, static_cast<std::uint32_t>(programs.size()));
  write_le32(out, table_end, static_cast<std::uint32_t>(file_size));
  put(table_end + GROUP_FILE_SIZE_FIELD_SIZE, TIGL_MARKER);
  std::size_t block = data_start;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const ProgramEntry& program = programs[k];
    // Entry 0 is the folder, so program k gets entry k + 1.
    put_entry(GROUP_TABLE_OFFSET + GROUP_ENTRY_SIZE * (k + 1), block, program.name_text(), PROGRAM_TYPE);
    put(block + BLOCK_PREFIX_SIZE, program.data);  // behind the four zero bytes
    const std::size_t checksum_at = block + BLOCK_PREFIX_SIZE + program.data.size();
    write_le16(out, checksum_at, byte_sum16(program.data));
    // After the last program this equals file_size, the end read_group expects.
    block = checksum_at + TIGL_CHECKSUM_SIZE;
  }
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> group_file_bytes(std::span<const ProgramEntry> programs, std::string_view folder,
                                                   std::string_view file_comment) {
  try {
    return group_bytes(programs, folder, file_comment);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

}  // namespace prgpack::tigl
