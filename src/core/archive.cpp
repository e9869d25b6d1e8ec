/*
 * Opens an archive file and serves the programs in it. Opening reads the string file, then the
 * image's directory, and picks a file name for each program; the packed data is unpacked later,
 * program by program, with a decoder context that the archive keeps between calls. The count of
 * checked programs covers an unbroken run from the front and decides both which program comes next
 * and whether the archive is sound. Data, program files, group files and listings are then made
 * from that state by index.
 */
#include "core/archive.h"

#include <algorithm>
#include <new>
#include <string>

#include "archive/image.h"
#include "engine/engine.h"
#include "core/inputs.h"
#include "tigl/group_file.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

struct ArchiveDecoder {
  engine::DecodeContext context;
};

// Defined after ArchiveDecoder, because delete needs the complete type to run its destructor.
void ArchiveDecoderDeleter::operator()(ArchiveDecoder* decoder) const noexcept { delete decoder; }

// The identity comes from the open file, not from the path, so it describes the file whose bytes
// are read even if the path is replaced meanwhile.
Result<ArchiveFile> read_archive_file(const char* path) {
  Result<platform::FileHandle> file = platform::open_for_reading(path);
  if (!file) return std::move(file).error();
  ArchiveFile read;
  read.identity = platform::identity_of_open_file(file->get());
  if (Status got = platform::read_at_most(file->get(), tigl::MAX_STRING_FILE_SIZE, read.bytes); !got) {
    return std::move(got).error();
  }
  return read;
}

// Starts from an empty archive, so nothing of an earlier one survives. directory_read is set last,
// once every step has succeeded, and the checking functions refuse to work without it.
Status open_archive(Archive& archive, std::span<const std::uint8_t> file) {
  archive = Archive{};
  try {
    archive.decoder.reset(new ArchiveDecoder);
    // Bytes past the size limit are cut off before parsing; the minimum is needed because first
    // must not ask for more than the span holds.
    Result<std::vector<std::uint8_t>> image =
        tigl::read_string_file(file.first(std::min(file.size(), tigl::MAX_STRING_FILE_SIZE)));
    if (!image) return std::move(image).error();
    archive.image = std::move(image).value();
    Result<archive::ArchiveDirectory> directory = archive::read_directory(archive.image, archive.decoder->context);
    if (!directory) return std::move(directory).error();
    archive.stream_offset = directory->stream_offset;
    archive.programs = std::move(directory->programs);
    std::vector<std::string> taken;
    for (const ArchiveProgram& p : archive.programs) {
      // Keeps file_names parallel to programs: entry i belongs to program i.
      archive.file_names.push_back(choose_file_name(p.program.name_text(), taken));
    }
  } catch (const std::bad_alloc&) {
    archive = Archive{};
    return no_memory_error();
  }
  archive.directory_read = true;
  return {};
}

// Programs may be checked in any order, and one already unpacked is not unpacked again. The count
// advances only over an unbroken run: with programs 0 and 2 unpacked it stands at 1, and once 1 is
// unpacked it moves to 3.
Status check_program(Archive& archive, std::size_t index) {
  if (!archive.directory_read || index >= archive.programs.size()) {
    return Error{ErrorCode::bad_argument, "No program left to check"};
  }
  if (!archive.programs[index].unpacked) {
    if (Status unpacked = archive::unpack_program(archive.image, archive.stream_offset, index,
                                                  archive.decoder->context, archive.programs[index]);
        !unpacked) {
      return unpacked;
    }
  }
  while (archive.checked < archive.programs.size() && archive.programs[archive.checked].unpacked) ++archive.checked;
  return {};
}

Status check_next_program(Archive& archive) {
  if (!archive.directory_read || archive.checked >= archive.programs.size()) {
    return Error{ErrorCode::bad_argument, "No program left to check"};
  }
  // The count doubles as the index of the first program not yet unpacked.
  return check_program(archive, archive.checked);
}

Status load_archive(Archive& archive, std::span<const std::uint8_t> file) {
  if (Status opened = open_archive(archive, file); !opened) return opened;
  // Each successful check must leave its program marked as unpacked, or the count would stand
  // still and this loop would not end.
  while (archive.checked < archive.programs.size()) {
    if (Status checked = check_next_program(archive); !checked) return checked;
  }
  return {};
}

Result<std::vector<std::size_t>> select_programs(const Archive& archive, std::span<const std::string> names) {
  std::vector<std::size_t> selection;
  // Without names every flag starts true and all programs are chosen. Flags keep the selection in
  // archive order and free of repeats: names that match programs 2, 0 and 2 again give 0, 2.
  std::vector<bool> chosen(archive.programs.size(), names.empty());
  for (const std::string& name : names) {
    bool matched = false;
    for (std::size_t i = 0; i < archive.programs.size(); ++i) {
      // The search goes on after a match, so one name can choose several programs.
      if (name_matches(name, archive.programs[i].program.name_text())) chosen[i] = matched = true;
    }
    if (!matched) return Error{ErrorCode::bad_argument, no_program_matches(name)};
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (chosen[i]) selection.push_back(i);
  }
  return selection;
}

// With names, only the chosen programs are unpacked, so archive_sound can remain false after a
// successful load.
Status load_archive(Archive& archive, std::span<const std::uint8_t> file, std::span<const std::string> names,
                    std::vector<std::size_t>& selection) {
  selection.clear();
  if (names.empty()) {
    if (Status loaded = load_archive(archive, file); !loaded) return loaded;
  } else if (Status opened = open_archive(archive, file); !opened) {
    return opened;
  }
  Result<std::vector<std::size_t>> chosen = select_programs(archive, names);
  if (!chosen) return std::move(chosen).error();
  selection = std::move(chosen).value();
  // After a full load these programs are already unpacked, and the checks do no further decoding.
  for (const std::size_t index : selection) {
    if (Status checked = check_program(archive, index); !checked) return checked;
  }
  return {};
}

bool archive_sound(const Archive& archive) {
  return archive.directory_read && archive.checked == archive.programs.size();
}

// Gives a view of the bytes, not a copy; the index is not checked and must be below the number of
// programs.
std::span<const std::uint8_t> program_data(const Archive& archive, std::size_t index) {
  return archive.programs[index].program.data;
}

std::vector<std::uint8_t> program_file(const Archive& archive, std::size_t index) {
  return tigl::program_file_bytes(archive.programs[index].program, PROGRAM_FILE_COMMENT);
}

Result<std::vector<std::uint8_t>> group_file(const Archive& archive, std::span<const std::size_t> indexes) {
  try {
    std::vector<ProgramEntry> programs;
    programs.reserve(indexes.size());
    // Entries are copied in the order of the indexes given, and a repeated index is passed on
    // twice.
    for (const std::size_t index : indexes) programs.push_back(archive.programs[index].program);
    return tigl::group_file_bytes(programs, GROUP_FOLDER, PROGRAM_FILE_COMMENT);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

// The image size and program count describe the whole archive even when the selection is narrower;
// the rows and totals cover the selection, and an empty selection means every program.
Result<Listing> archive_listing(const Archive& archive, std::span<const std::size_t> selection) {
  Listing listing;
  listing.image_size = archive.image.size();
  listing.stored = archive::stored_size(archive.image.size());
  listing.program_count = archive.programs.size();
  // Declared outside the if because selection, a mere view, may point into it until the loop ends.
  std::vector<std::size_t> all;
  if (selection.empty()) {
    all.resize(archive.programs.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    selection = all;
  }
  for (const std::size_t i : selection) {
    const ArchiveProgram& p = archive.programs[i];
    // One unknown packed size refuses the whole listing, since packed_total could not be formed
    // without it.
    if (p.packed_size == ArchiveProgram::NO_PACKED_SIZE) {
      return tigl::damaged_archive(
          "The packed stream's directory is not in stream order: the packed size of each program is unknown");
    }
    listing.rows.push_back(
        ListingRow{i, p.program.size, p.packed_size, p.program.name_text(), p.comment_stored, p.stored_comment});
    listing.any_comment = listing.any_comment || p.comment_stored;
    listing.total += p.program.size;
    listing.packed_total += p.packed_size;
  }
  return listing;
}

}  // namespace prgpack::core
