// The archive layer as the tests take it apart: a list of programs laid out
// around a packed stream given whole, a packed stream unpacked and compared
// with its programs, a whole image read at once, and a string file made
// around an image held apart. The tools themselves lay the image out
// straight into the file that carries it, and the engine checks every
// stream as it writes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>
#include <vector>

#include "archive/read.h"
#include "archive/write.h"
#include "common/text.h"
#include "engine/engine.h"
#include "tigl/program_entry.h"
#include "tigl/string_file.h"

namespace prgpack {

// Loaded programs, in the order they are laid out.
using InputList = std::vector<ProgramEntry>;

namespace archive {

inline std::vector<const ProgramEntry*> refs_of(const InputList& programs) {
  std::vector<const ProgramEntry*> refs;
  for (const ProgramEntry& p : programs) refs.push_back(&p);
  return refs;
}

// The image of `programs` (in list order) around the packed stream `packed`.
inline Result<std::vector<std::uint8_t>> layout_archive(const InputList& programs,
                                                        std::span<const std::uint8_t> packed, bool with_comments) {
  const std::vector<const ProgramEntry*> refs = refs_of(programs);
  Result<std::size_t> size = archive_image_size(refs, packed.size(), with_comments);
  if (!size) return std::move(size).error();
  std::vector<std::uint8_t> image(*size);
  write_archive_image(refs, packed, with_comments, image);
  return image;
}

// Unpacks every stream of `packed` and compares it with the program it came
// from: ErrorCode::internal naming the first program that differs.
inline Status verify_packed(const InputList& programs, std::span<const std::uint8_t> packed) {
  std::vector<std::uint8_t> unpacked;
  engine::DecodeContext decoder;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const Status decoded = engine::decompress_stream(decoder, packed, static_cast<std::int32_t>(k), unpacked);
    if (!decoded && decoded.error().code == ErrorCode::no_memory) return no_memory_error();
    if (!decoded || unpacked != programs[k].data) {
      return Error{ErrorCode::internal,
                   "Internal error: the compressed data of program `" + shown_text(programs[k].name_text()) +
                       "' do not unpack to the program; no archive was written",
                   k};
    }
  }
  return {};
}

// An image's directory, and the decoder that goes with it.
struct ArchiveContents {
  std::size_t stream_offset = 0;
  std::vector<ArchiveProgram> programs;
  engine::DecodeContext decoder;
};

inline Result<ArchiveContents> read_directory(std::span<const std::uint8_t> image) {
  ArchiveContents contents;
  Result<ArchiveDirectory> directory = read_directory(image, contents.decoder);
  if (!directory) return std::move(directory).error();
  contents.stream_offset = directory->stream_offset;
  contents.programs = std::move(directory->programs);
  return contents;
}

// read_directory, then every program unpacked and checked.
inline Result<ArchiveContents> read_archive(std::span<const std::uint8_t> image) {
  Result<ArchiveContents> contents = read_directory(image);
  if (!contents) return contents;
  for (std::size_t i = 0; i < contents->programs.size(); ++i) {
    if (Status unpacked = unpack_program(image, contents->stream_offset, i, contents->decoder, contents->programs[i]);
        !unpacked) {
      return std::move(unpacked).error();
    }
  }
  return contents;
}

}  // namespace archive

namespace tigl {

// The whole .92s file for an image held apart.
inline Result<std::vector<std::uint8_t>> string_file_bytes(std::span<const std::uint8_t> image, std::string_view path,
                                                           const std::tm& time) {
  std::vector<std::uint8_t> file(string_file_size(image.size()));
  std::copy(image.begin(), image.end(), file.begin() + STRING_IMAGE_OFFSET);
  if (Status framed = frame_string_file(file, path, time); !framed) return std::move(framed).error();
  return file;
}

}  // namespace tigl
}  // namespace prgpack
