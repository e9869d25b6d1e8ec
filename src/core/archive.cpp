#include "core/archive.h"

#include <algorithm>
#include <new>
#include <string>

#include "archive/image.h"
#include "engine/engine.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

struct ArchiveDecoder {
  engine::DecodeContext context;
};

void ArchiveDecoderDeleter::operator()(ArchiveDecoder* decoder) const noexcept { delete decoder; }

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

Status open_archive(Archive& archive, std::span<const std::uint8_t> file) {
  archive = Archive{};
  try {
    archive.decoder.reset(new ArchiveDecoder);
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
      archive.file_names.push_back(choose_file_name(p.program.name_text(), taken));
    }
  } catch (const std::bad_alloc&) {
    archive = Archive{};
    return no_memory_error();
  }
  archive.directory_read = true;
  return {};
}

Status check_next_program(Archive& archive) {
  if (!archive.directory_read || archive.checked >= archive.programs.size()) {
    return Error{ErrorCode::bad_argument, "No program left to check"};
  }
  Status unpacked = archive::unpack_program(archive.image, archive.stream_offset, archive.checked,
                                            archive.decoder->context, archive.programs[archive.checked]);
  if (unpacked) ++archive.checked;
  return unpacked;
}

Status load_archive(Archive& archive, std::span<const std::uint8_t> file) {
  if (Status opened = open_archive(archive, file); !opened) return opened;
  while (archive.checked < archive.programs.size()) {
    if (Status checked = check_next_program(archive); !checked) return checked;
  }
  return {};
}

bool archive_sound(const Archive& archive) {
  return archive.directory_read && archive.checked == archive.programs.size();
}

std::span<const std::uint8_t> program_data(const Archive& archive, std::size_t index) {
  return archive.programs[index].program.data;
}

std::vector<std::uint8_t> program_file(const Archive& archive, std::size_t index) {
  return tigl::program_file_bytes(archive.programs[index].program, PROGRAM_FILE_COMMENT);
}

Result<Listing> archive_listing(const Archive& archive) {
  Listing listing;
  listing.image_size = archive.image.size();
  listing.stored = archive::stored_size(archive.image.size());
  for (std::size_t i = 0; i < archive.programs.size(); ++i) {
    const ArchiveProgram& p = archive.programs[i];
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
