/*
 * Builds the TI-Graph Link file bytes for an unpacked program and picks a file stem for it. The
 * caller passes the same taken list for all programs of a run, since choose_file_name finds
 * clashes only through it. Nothing here touches the disk.
 */
#include "unpack/extract.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "input/program_file.h"

namespace prgpack::unpack {

namespace {

bool unsafe_byte(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

// Folds ASCII letters only, whatever the locale; other bytes stay as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> program_file_bytes(const ProgramEntry& program) {
  const std::string_view name = program.name_text();
  std::array<std::uint8_t, input::TIGL_NAME_SIZE> name_field{};
  std::copy_n(name.begin(), std::min(name.size(), name_field.size()), name_field.begin());
  return input::single_variable_file(PROGRAM_FILE_COMMENT, name_field, PROGRAM_TYPE, program.data);
}

namespace {

// The name with every unsafe byte replaced; names that a file system gives
// a meaning of its own ("", ".", "..") become underscores.
std::string safe_stem(std::string_view name) {
  std::string stem;
  if (name.empty() || name == "." || name == "..") {
    // An empty name has no byte to replace but still needs one, so it gives one underscore, as "."
    // does; ".." gives two.
    stem.append(std::max<std::size_t>(name.size(), 1), '_');
    return stem;
  }
  for (const char c : name) stem.push_back(unsafe_byte(static_cast<unsigned char>(c)) ? '_' : c);
  return stem;
}

}  // namespace

FileName choose_file_name(std::string_view name, std::vector<std::string>& taken) {
  FileName result;
  result.stem = safe_stem(name);
  if (result.stem != name) result.fix = NameFix::unsafe;

  const auto is_taken = [&taken](const std::string& stem) {
    return std::find(taken.begin(), taken.end(), lower(stem)) != taken.end();
  };
  if (is_taken(result.stem)) {
    const std::string base = result.stem;
    // Each try starts again from base, so suffixes do not pile up: with prog and prog~1 taken,
    // PROG becomes PROG~2.
    for (int n = 1; is_taken(result.stem); ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "~%d", n);
      result.stem = base;
      result.stem.append(suffix);
    }
    result.fix = NameFix::taken;
  }
  taken.push_back(lower(result.stem));
  return result;
}

}  // namespace prgpack::unpack
