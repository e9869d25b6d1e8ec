/*
 * Turns a list of calculator programs into the bytes of one .92s file, and answers the questions
 * around that: which names clash, what the variable is called, which existing file may be
 * overwritten. pack checks its arguments; pack_in_order then sorts the programs, has the archive
 * image built and frames that same buffer as a string file. Two numberings meet here, the order
 * added and the archive's order by name. archive_order links them, and pack_in_order turns sizes
 * and errors back to the order added before it returns.
 */
#include "core/packer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>

#include "archive/read.h"
#include "archive/write.h"
#include "common/format.h"
#include "common/text.h"
#include "common/utf8.h"
#include "core/stamp.h"
#include "tigl/layout.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

static_assert(tigl::MAX_PROGRAM_SIZE == engine::MAX_STREAM_SIZE,
              "a program the reader takes is a stream the packed format describes");

namespace {

// The pointers lead into packer.programs, so they hold only while that vector is left alone; both
// callers use them up within one call.
std::vector<const ProgramEntry*> entries_of(const Packer& packer) {
  std::vector<const ProgramEntry*> entries;
  entries.reserve(packer.programs.size());
  for (const PackerProgram& p : packer.programs) entries.push_back(&p.program);
  return entries;
}

// The bytes of the .92s file around the archive image: in front of it the
// TI-Graph Link header and the length word, behind it the tail and the
// checksum.
constexpr std::size_t IMAGE_FRONT = tigl::STRING_IMAGE_OFFSET;
// The overhead counts both sides of the image, so what remains after the front is the room needed
// behind it.
constexpr std::size_t IMAGE_BACK = tigl::STRING_FILE_OVERHEAD - tigl::STRING_IMAGE_OFFSET;

// Relies on pack having checked the name, the time and the count of programs. It may throw
// std::bad_alloc, which pack turns into an Error.
Result<PackedArchive> pack_in_order(const Packer& packer, std::string_view archive_name, PackReport& report) {
  const PackSettings& settings = packer.settings;
  // The programs are read where they are, in archive order.
  const std::vector<const ProgramEntry*> entries = entries_of(packer);
  // order[k] is the added index of the program at place k: names c, a, b give {1, 2, 0}.
  const std::vector<std::size_t> order = archive_order(entries);
  std::vector<const ProgramEntry*> ordered;
  ordered.reserve(order.size());
  for (const std::size_t index : order) ordered.push_back(entries[index]);

  engine::PackOptions options;
  options.threads = settings.threads;
  options.progress = settings.progress;
  options.progress_user = settings.progress_user;
  options.cancel = settings.cancel;
  options.dense = settings.dense;
  // The image size also goes straight into the report, because a refused image comes back as an
  // Error, which has no image_size to read.
  Result<archive::ArchiveImage> made =
      archive::make_archive_image(ordered, settings.with_comments, options, IMAGE_FRONT, IMAGE_BACK, &report.image_size);
  if (!made) {
    Error error = std::move(made).error();
    // make_archive_image saw only the sorted list, so its program number is a place in the
    // archive. With the order {1, 2, 0}, a fault at place 0 concerns program 1 of the caller's
    // list.
    if (error.names_program()) error.program = order[error.program];
    return error;
  }

  // The time is taken once the archive is laid out, just before the file
  // is made around it.
  const std::tm stamp = settings.time ? tigl::utc_time(*settings.time) : stamp_now();
  // Builds the frame in the image's own buffer, so made->bytes is the whole file afterwards and
  // must not be moved out before this step.
  if (Status framed = tigl::frame_string_file(made->bytes, archive_name, stamp); !framed) {
    return std::move(framed).error();
  }

  PackedArchive packed;
  packed.image_size = made->image_size;
  packed.input_total = made->input_total;
  packed.packed_sizes.resize(order.size());
  // Writes through order to undo the sort: with the order {1, 2, 0}, the sizes {40, 70, 55} by
  // place become {55, 40, 70} by the order added.
  for (std::size_t k = 0; k < order.size(); ++k) packed.packed_sizes[order[k]] = made->packed_sizes[k];
  packed.statistics = archive::statistics_line(made->input_total, order.size(), made->image_size);
  packed.file = std::move(made->bytes);
  return packed;
}

}  // namespace

bool file_name_too_long(std::string_view name) { return character_count(name) > ARCHIVE_NAME_MAX; }

// The length is in bytes, unlike that of file names, which file_name_too_long counts in
// characters.
Status check_program_name(std::string_view name) {
  if (name.empty()) return Error{ErrorCode::bad_argument, MSG_NAME_EMPTY};
  if (name.size() > NAME_SIZE_MAX) return Error{ErrorCode::bad_argument, MSG_NAME_TOO_LONG};
  return {};
}

// The range is checked first because erasing past the end is undefined. Indexes obtained earlier
// from name_clashes or archive_positions no longer fit after a removal.
Status remove_program(Packer& packer, std::size_t index) {
  if (index >= packer.programs.size()) return Error{ErrorCode::bad_argument, "No program with that index"};
  packer.programs.erase(packer.programs.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

// Both names must end in a NUL. Plain char may be signed, which would sort bytes from 0x80 up
// before the letters; as unsigned values 0xE9 against z gives 233 - 122 = 111. A name that is the
// start of the other sorts first: ab against abc ends at 0 - 99.
int compare_names(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// Up to the NUL, as compare_names reads names.
bool same_name_ignoring_case(const ProgramEntry& a, const ProgramEntry& b) {
  // The NUL test follows the comparison, so a NUL found in a is known to be in b as well. The
  // bound ends the loop for a name that fills its field without a NUL.
  for (std::size_t i = 0; i < a.name.size(); ++i) {
    if (ascii_lower(a.name[i]) != ascii_lower(b.name[i])) return false;
    if (a.name[i] == '\0') return true;
  }
  return true;
}

// The break keeps one clash per later program: Foo, foo, FOO give {0, 1} and {0, 2}, but not {1,
// 2}. name_clash_sets depends on this to find a set by its first member.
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

std::vector<std::vector<std::size_t>> name_clash_sets(const Packer& packer) {
  // Each later program of a set clashes first with the set's first one.
  std::vector<std::vector<std::size_t>> sets;
  for (const NameClash& clash : name_clashes(packer)) {
    const auto set = std::find_if(sets.begin(), sets.end(),
                                  [&clash](const std::vector<std::size_t>& s) { return s.front() == clash.first; });
    if (set == sets.end()) {
      sets.push_back({clash.first, clash.second});
    } else {
      set->push_back(clash.second);
    }
  }
  // Clashes arrive by their later program, so sets can start out of order: A, B, b, a give {1, 2}
  // before {0, 3}. No program is in two sets, so the first members alone decide the sort.
  std::sort(sets.begin(), sets.end());
  return sets;
}

std::vector<std::string> name_clash_warnings(const Packer& packer) {
  std::vector<std::string> warnings;
  for (const std::vector<std::size_t>& set : name_clash_sets(packer)) {
    std::string text = "programs ";
    bool all_equal = true;
    for (std::size_t k = 0; k < set.size(); ++k) {
      const PackerProgram& p = packer.programs[set[k]];
      // Compares the exact names with the set's first one; a single difference in case is enough
      // to choose the longer ending below.
      all_equal = all_equal && p.program.name_text() == packer.programs[set.front()].program.name_text();
      // Three programs are joined as `a', `b' and `c'.
      text += k == 0 ? "" : k + 1 == set.size() ? " and " : ", ";
      text += format("`%s'", shown_text(p.program.name_text()).c_str());
      if (!p.source.empty()) text += format(" (`%s')", shown_path(p.source).c_str());
    }
    text += all_equal ? " have the same name" : " have the same name on the calculator, which ignores case";
    warnings.push_back(std::move(text));
  }
  return warnings;
}

std::string variable_name(std::string_view archive_name) {
  const std::array<std::uint8_t, tigl::TIGL_NAME_SIZE> field = tigl::variable_name_from_path(archive_name);
  // A name that fills the whole field has no zero byte; find then returns the end and all of the
  // field is taken.
  const auto end = std::find(field.begin(), field.end(), 0);
  return std::string(field.begin(), end);
}

std::optional<std::string> variable_name_warning(std::string_view archive_name) {
  const std::string name = variable_name(archive_name);
  // Covers the space and the control characters 9 to 13, tab to carriage return. Only the first
  // one found is named in the warning.
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const auto refused = std::find_if(name.begin(), name.end(), white);
  if (refused == name.end()) return std::nullopt;
  return format("the variable name `%s' holds `%s', which the calculator does not take in a name",
                shown_path(name).c_str(), shown_path(std::string_view(&*refused, 1)).c_str());
}

bool shows_string_file(std::span<const std::uint8_t> start) {
  // The size test must stay in front, since it keeps the read of the type byte inside the span.
  return start.size() >= STRING_FILE_START_SIZE && tigl::has_tigl_signature(start) &&
         start[tigl::TIGL_TYPE_OFFSET] == tigl::STRING_TYPE;
}

bool holds_archive(std::span<const std::uint8_t> start) {
  // subspan past the end is undefined, so the offset is cut to the length; a file that stops
  // before its image hands over an empty span.
  return shows_string_file(start) &&
         archive::header_agrees(start.subspan(std::min(start.size(), tigl::STRING_IMAGE_OFFSET)));
}

Status check_replaceable(std::string_view archive_name, const platform::ExistingFile& existing) {
  // Only a regular file with content can be refused; the rest returns before its bytes are looked
  // at.
  if (existing.kind != platform::ExistingFile::Kind::regular || existing.size == 0) return {};
  const std::span<const std::uint8_t> start(existing.start);
  if (holds_archive(start)) return {};
  // Building the message allocates; a failure there is still reported as a Status and does not
  // escape as an exception.
  try {
    return Error{ErrorCode::bad_argument, format(shows_string_file(start) ? MSG_OUTPUT_NOT_AN_ARCHIVE : MSG_OUTPUT_NOT_A_STRING,
                                                 shown_path(archive_name).c_str())};
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

std::vector<std::size_t> archive_order(std::span<const ProgramEntry* const> programs) {
  std::vector<std::size_t> order(programs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indexes and leaves the programs where they are. Stability matters for equal names:
  // without it their places in the archive would not be settled by the order added.
  std::stable_sort(order.begin(), order.end(), [&programs](std::size_t a, std::size_t b) {
    return compare_names(programs[a]->name.data(), programs[b]->name.data()) < 0;
  });
  return order;
}

std::vector<std::size_t> archive_positions(const Packer& packer) {
  const std::vector<std::size_t> order = archive_order(entries_of(packer));
  std::vector<std::size_t> positions(order.size());
  // Inverts the permutation: the order {1, 2, 0} gives the positions {2, 0, 1}, so the program
  // added first is in the last place.
  for (std::size_t k = 0; k < order.size(); ++k) positions[order[k]] = k;
  return positions;
}

Status check_archive_name(std::string_view archive_name) {
  if (archive_name.empty()) return Error{ErrorCode::bad_argument, MSG_NO_ARCHIVE_NAME};
  if (file_name_too_long(archive_name)) return Error{ErrorCode::bad_argument, MSG_ARCHIVE_NAME_TOO_LONG};
  // A zero first byte means that the path left an empty variable name.
  if (tigl::variable_name_from_path(archive_name)[0] != 0) return {};
  try {
    return Error{ErrorCode::bad_argument,
                 format("Output file name `%s' gives no variable name", shown_path(archive_name).c_str())};
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

Result<PackedArchive> pack(const Packer& packer, std::string_view archive_name, PackReport* report) {
  PackReport unused;
  PackReport& found = report != nullptr ? *report : unused;
  // Cleared before the first check, so that a report used again does not keep an earlier pack's
  // size when this one is refused.
  found = PackReport{};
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
    return pack_in_order(packer, archive_name, found);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

}  // namespace prgpack::core
