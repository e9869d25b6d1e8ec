// Helpers of the unpacking tests: archives built in memory with the packing
// code, and the readers as these tests call them.
#pragma once

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_support.h"
#include "../engine/engine_calls.h"
#include "archive/write.h"
#include "core/archive.h"
#include "engine/engine.h"
#include "fixtures.h"
#include "results.h"
#include "temp_dir.h"
#include "tigl/program_entry.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::test {

inline std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

// The reader as these tests read it: "" with the program in `entry`, or the
// refusal's message.
inline std::string parse_program(const Bytes& file, ProgramEntry& entry) {
  Result<ProgramEntry> read = tigl::read_program_file(file);
  if (read) entry = std::move(read).value();
  return message_of(read);
}

// The readers and the layout as these tests read them: "" with the result
// in the last argument, or the refusal's message.
inline std::string read_string_file(std::span<const std::uint8_t> file, Bytes& image) {
  Result<Bytes> read = tigl::read_string_file(file);
  if (read) image = std::move(read).value();
  return message_of(read);
}
inline std::string read_directory(std::span<const std::uint8_t> image, archive::ArchiveContents& contents) {
  Result<archive::ArchiveContents> read = archive::read_directory(image);
  if (read) contents = std::move(read).value();
  return message_of(read);
}
inline std::string read_archive(std::span<const std::uint8_t> image, archive::ArchiveContents& contents) {
  Result<archive::ArchiveContents> read = archive::read_archive(image);
  if (read) contents = std::move(read).value();
  return message_of(read);
}
inline std::string layout_archive(const InputList& programs, std::span<const std::uint8_t> packed,
                                  bool with_comments, Bytes& image) {
  Result<Bytes> laid_out = archive::layout_archive(programs, packed, with_comments);
  if (laid_out) image = std::move(laid_out).value();
  return message_of(laid_out);
}

// The .92p file prgunpack writes for a program.
inline Bytes program_file_bytes(const ProgramEntry& program) {
  return tigl::program_file_bytes(program, core::PROGRAM_FILE_COMMENT);
}

// The program a .92p file holds, as prgpack loads it.
inline ProgramEntry program_of(const Bytes& file) {
  ProgramEntry entry;
  const std::string error = parse_program(file, entry);
  if (!error.empty()) ADD_FAILURE() << "fixture program refused: " << error;
  return entry;
}

// Any name, the empty one too: the reader refuses a program file without a
// name, but an archive made elsewhere may hold one.
inline ProgramEntry program(const std::string& name, Fargo form, const std::string& comment,
                            const Bytes& code = {0x4e, 0x75}) {
  ProgramEntry entry = program_of(program_file("named", fargo_data(form, comment, code)));
  entry.name.fill('\0');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), entry.name.begin());
  return entry;
}

// The archive image prgpack makes of `programs` (already in name order).
inline Bytes archive_image(const InputList& programs, bool with_comments = true) {
  std::vector<std::span<const std::uint8_t>> streams;
  for (const ProgramEntry& p : programs) streams.emplace_back(p.data);
  Bytes packed;
  Bytes image;
  if (engine::testing::compress(streams, packed) < 0) ADD_FAILURE() << "compress_streams failed";
  Result<Bytes> laid_out = archive::layout_archive(programs, packed, with_comments);
  if (!laid_out) ADD_FAILURE() << "layout_archive: " << message_of(laid_out);
  return laid_out ? std::move(laid_out).value() : image;
}


inline Bytes string_file(const Bytes& image, const char* path = "test.92s") {
  return tigl::string_file_bytes(image, path, test::fifth_of_march_1999()).value();
}

}  // namespace prgpack::test
