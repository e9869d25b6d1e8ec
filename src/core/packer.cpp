#include "core/packer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>

#include "archive/write.h"
#include "common/format.h"
#include "common/utf8.h"
#include "core/stamp.h"
#include "tigl/layout.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

static_assert(tigl::MAX_PROGRAM_SIZE == engine::MAX_STREAM_SIZE,
              "a program the reader takes is a stream the packed format describes");

namespace {

// The Error of a failed add: it names the index the program would have had.
Error add_failure(const Packer& packer, Error error) {
  error.program = packer.programs.size();
  return error;
}

Result<std::size_t> add_entry(Packer& packer, ProgramEntry&& entry, platform::FileIdentity file = {}) {
  try {
    packer.programs.push_back(PackerProgram{std::move(entry), file});
  } catch (const std::bad_alloc&) {
    return add_failure(packer, no_memory_error());
  }
  return packer.programs.size() - 1;
}

std::vector<const ProgramEntry*> entries_of(const Packer& packer) {
  std::vector<const ProgramEntry*> entries;
  entries.reserve(packer.programs.size());
  for (const PackerProgram& p : packer.programs) entries.push_back(&p.program);
  return entries;
}

// The programs of `packer` in archive order, and the index (by the order
// added) of the program at each place.
struct Ordered {
  std::vector<std::size_t> order;
  InputList programs;
};

Ordered in_archive_order(const Packer& packer) {
  const std::vector<const ProgramEntry*> entries = entries_of(packer);
  Ordered ordered{archive_order(entries), {}};
  ordered.programs.reserve(entries.size());
  for (const std::size_t index : ordered.order) ordered.programs.push_back(*entries[index]);
  return ordered;
}

// Each program's bytes in the packed stream, in stream order.
Result<std::vector<std::int32_t>> stream_bytes(std::span<const std::uint8_t> packed, std::size_t count) {
  engine::DecodeContext decoder;
  Result<std::vector<std::int32_t>> bytes = engine::packed_stream_bytes(decoder, packed);
  if (!bytes && bytes.error().code == ErrorCode::no_memory) return no_memory_error();
  if (!bytes || bytes->size() != count) {
    return Error{ErrorCode::internal, "Internal error: the packed stream's directory is damaged"};
  }
  return bytes;
}

Result<PackedArchive> pack_in_order(const Packer& packer, std::string_view archive_name) {
  const PackSettings& settings = packer.settings;
  const Ordered ordered = in_archive_order(packer);
  engine::PackOptions options;
  options.threads = settings.threads;
  options.progress = settings.progress;
  options.progress_user = settings.progress_user;
  options.cancel = settings.cancel;
  options.dense = settings.dense;
  Result<archive::ArchiveImage> made = archive::make_archive_image(ordered.programs, settings.with_comments, options);
  if (!made) {
    Error error = std::move(made).error();
    if (error.names_program()) error.program = ordered.order[error.program];
    return error;
  }
  Result<std::vector<std::int32_t>> bytes = stream_bytes(made->packed, ordered.programs.size());
  if (!bytes) return std::move(bytes).error();

  // The time is taken once the archive is laid out, just before the file
  // is made.
  const std::tm stamp = settings.time ? tigl::utc_time(*settings.time) : stamp_now();
  Result<std::vector<std::uint8_t>> file = tigl::string_file_bytes(made->image, archive_name, stamp);
  if (!file) return std::move(file).error();

  PackedArchive packed;
  packed.file = std::move(file).value();
  packed.image_size = made->image.size();
  packed.input_total = made->input_total;
  packed.packed_sizes.resize(ordered.order.size());
  for (std::size_t k = 0; k < ordered.order.size(); ++k) packed.packed_sizes[ordered.order[k]] = (*bytes)[k];
  packed.statistics = archive::statistics_line(made->input_total, ordered.programs.size(), made->image.size());
  return packed;
}

}  // namespace

bool file_name_too_long(std::string_view name) { return character_count(name) > ARCHIVE_NAME_MAX; }

Result<std::size_t> add_program_file(Packer& packer, const char* path) {
  if (file_name_too_long(path)) return add_failure(packer, Error{ErrorCode::bad_argument, MSG_INPUT_NAME_TOO_LONG});
  Result<platform::FileHandle> file = platform::open_for_reading(path);
  if (!file) return add_failure(packer, std::move(file).error());
  const platform::FileIdentity identity = platform::identity_of_open_file(file->get());
  // The header first, then no more than its size field announces.
  std::vector<std::uint8_t> bytes;
  if (Status read = platform::read_at_most(file->get(), tigl::TIGL_HEADER_SIZE, bytes); !read) {
    return add_failure(packer, std::move(read).error());
  }
  const std::uint64_t wanted = tigl::program_file_read_size(bytes);
  if (Status read = platform::read_at_most(file->get(), wanted - bytes.size(), bytes); !read) {
    return add_failure(packer, std::move(read).error());
  }
  Result<ProgramEntry> program = tigl::read_program_file(bytes);
  if (!program) return add_failure(packer, std::move(program).error());
  return add_entry(packer, std::move(program).value(), identity);
}

Result<std::size_t> add_program_file(Packer& packer, std::span<const std::uint8_t> file_bytes) {
  Result<ProgramEntry> program = tigl::read_program_file(file_bytes);
  if (!program) return add_failure(packer, std::move(program).error());
  return add_entry(packer, std::move(program).value());
}

Status check_program_name(std::string_view name) {
  if (name.empty()) return Error{ErrorCode::bad_argument, MSG_NAME_EMPTY};
  if (name.size() > NAME_SIZE_MAX) return Error{ErrorCode::bad_argument, MSG_NAME_TOO_LONG};
  return {};
}

Result<std::size_t> add_program(Packer& packer, std::string_view name, std::span<const std::uint8_t> data) {
  if (Status checked = check_program_name(name); !checked) return add_failure(packer, std::move(checked).error());
  // The reader's checks on the variable data, in its order.
  if (data.size() > tigl::MAX_PROGRAM_SIZE) return add_failure(packer, tigl::too_big());
  Result<std::size_t> comment = tigl::locate_comment(data);
  if (!comment) return add_failure(packer, std::move(comment).error());
  ProgramEntry entry;
  std::copy(name.begin(), name.end(), entry.name.begin());
  try {
    entry.data.assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    return add_failure(packer, no_memory_error());
  }
  entry.size = static_cast<std::int32_t>(data.size());
  entry.comment = *comment;
  return add_entry(packer, std::move(entry));
}

Status remove_program(Packer& packer, std::size_t index) {
  if (index >= packer.programs.size()) return Error{ErrorCode::bad_argument, "No program with that index"};
  packer.programs.erase(packer.programs.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

int compare_names(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

namespace {

std::uint8_t ascii_lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c; }

// Up to the NUL, as compare_names reads names.
bool same_name_ignoring_case(const ProgramEntry& a, const ProgramEntry& b) {
  for (std::size_t i = 0; i < a.name.size(); ++i) {
    const auto x = static_cast<std::uint8_t>(a.name[i]);
    const auto y = static_cast<std::uint8_t>(b.name[i]);
    if (ascii_lower(x) != ascii_lower(y)) return false;
    if (x == 0) return true;
  }
  return true;
}

}  // namespace

std::vector<NameClash> name_clashes(const Packer& packer) {
  std::vector<NameClash> clashes;
  for (std::size_t later = 1; later < packer.programs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (same_name_ignoring_case(packer.programs[earlier].program, packer.programs[later].program)) {
        clashes.push_back({earlier, later});
        break;
      }
    }
  }
  return clashes;
}

bool shows_string_file(std::span<const std::uint8_t> start) {
  return start.size() >= STRING_FILE_START_SIZE &&
         std::equal(tigl::TIGL_SIGNATURE.begin(), tigl::TIGL_SIGNATURE.end(), start.begin()) &&
         start[tigl::TIGL_TYPE_OFFSET] == tigl::STRING_TYPE;
}

std::vector<std::size_t> archive_order(std::span<const ProgramEntry* const> programs) {
  std::vector<std::size_t> order(programs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&programs](std::size_t a, std::size_t b) {
    return compare_names(programs[a]->name.data(), programs[b]->name.data()) < 0;
  });
  return order;
}

std::vector<std::size_t> archive_positions(const Packer& packer) {
  const std::vector<std::size_t> order = archive_order(entries_of(packer));
  std::vector<std::size_t> positions(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) positions[order[k]] = k;
  return positions;
}

Status check_archive_name(std::string_view archive_name) {
  if (tigl::variable_name_from_path(archive_name)[0] != 0) return {};
  try {
    return Error{ErrorCode::bad_argument,
                 format("Output file name `%s' gives no variable name", std::string(archive_name).c_str())};
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

Result<PackedArchive> pack(const Packer& packer, std::string_view archive_name) {
  if (archive_name.empty()) return Error{ErrorCode::bad_argument, "No archive name given"};
  if (file_name_too_long(archive_name)) return Error{ErrorCode::bad_argument, MSG_ARCHIVE_NAME_TOO_LONG};
  if (Status named = check_archive_name(archive_name); !named) return std::move(named).error();
  const std::optional<std::int64_t>& time = packer.settings.time;
  if (time && (*time < TIME_MIN || *time > TIME_MAX)) return Error{ErrorCode::bad_argument, MSG_TIME_OUT_OF_RANGE};
  if (packer.programs.empty()) {
    return Error{ErrorCode::no_data, engine::pack_error_text(engine::PACK_NO_DATA)};
  }
  if (packer.programs.size() > archive::MAX_PROGRAMS) {
    return Error{ErrorCode::too_many_files, archive::MSG_TOO_MANY_FILES};
  }
  try {
    return pack_in_order(packer, archive_name);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

}  // namespace prgpack::core
