// Helpers of the prgunpack tests: archives built in memory with the packing
// code, and runs of the built binaries.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/string_file.h"
#include "common/program_entry.h"
#include "../engine/engine_calls.h"
#include "engine/engine.h"
#include "fixtures.h"
#include "input/program_file.h"
#include "temp_dir.h"

namespace prgpack::test {

// The packing tests' runner starts the binary named by PRGPACK_BIN; here
// that name is a variable, so one runner serves both binaries.
inline const char* binary_under_test = nullptr;

}  // namespace prgpack::test

#ifndef _WIN32  // the runner forks and execs
#define PRGPACK_BIN binary_under_test
#include "run_tool.h"
#undef PRGPACK_BIN
#endif

namespace prgpack::test {

#ifndef _WIN32
inline RunResult run_binary(const char* binary, const std::vector<std::string>& args, const std::string& cwd,
                            rlim_t file_size_limit = RLIM_INFINITY, const std::string& stdout_path = "") {
  binary_under_test = binary;
  return run_prgpack(args, cwd, file_size_limit, {}, stdout_path);
}

inline RunResult run_prgunpack(const std::vector<std::string>& args, const std::string& cwd,
                               rlim_t file_size_limit = RLIM_INFINITY, const std::string& stdout_path = "") {
  return run_binary(PRGUNPACK_BIN, args, cwd, file_size_limit, stdout_path);
}

#endif

inline std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

// The program a .92p file holds, as prgpack loads it.
inline ProgramEntry program_of(const Bytes& file) {
  ProgramEntry entry;
  const std::string error = input::parse_program(file, entry);
  if (!error.empty()) ADD_FAILURE() << "fixture program refused: " << error;
  return entry;
}

inline ProgramEntry program(const std::string& name, Fargo form, const std::string& comment,
                            const Bytes& code = {0x4e, 0x75}) {
  return program_of(program_file(name, fargo_data(form, comment, code)));
}

// The archive image prgpack makes of `programs` (already in name order).
inline Bytes archive_image(const InputList& programs, bool with_comments = true) {
  std::vector<std::span<const std::uint8_t>> streams;
  for (const ProgramEntry& p : programs) streams.emplace_back(p.data);
  Bytes packed;
  Bytes image;
  if (engine::testing::compress(streams, packed) < 0) ADD_FAILURE() << "compress_streams failed";
  const std::string error = archive::layout_archive(programs, packed, with_comments, image);
  if (!error.empty()) ADD_FAILURE() << "layout_archive: " << error;
  return image;
}


inline Bytes string_file(const Bytes& image, const char* path = "test.92s") {
  return archive::string_file_bytes(image, path, test::fifth_of_march_1999());
}

}  // namespace prgpack::test
