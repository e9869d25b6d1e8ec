#include "core/file_names.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "common/utf8.h"

namespace prgpack::core {

namespace {

bool unsafe_byte(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

// The name with every unsafe byte replaced; names that a file system gives
// a meaning of its own ("", ".", "..") become underscores.
std::string safe_stem(std::string_view name) {
  std::string stem;
  if (name.empty() || name == "." || name == "..") {
    stem.append(std::max<std::size_t>(name.size(), 1), '_');
    return stem;
  }
  for (const char c : name) stem.push_back(unsafe_byte(static_cast<unsigned char>(c)) ? '_' : c);
  return stem;
}

// Whether `base` (a name up to its first dot, without the spaces in front
// of that dot) is one of the names Windows keeps for devices.
bool is_device_name(std::string_view base) {
  const std::string name = ascii_lower(base);
  if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
  if (name.size() < 4 || (name.compare(0, 3, "com") != 0 && name.compare(0, 3, "lpt") != 0)) return false;
  const std::string_view digit = std::string_view(name).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

// The POSIX-safe stem made safe for Windows as well.
std::string windows_stem(std::string stem) {
  std::string out;
  for (std::size_t i = 0; i < stem.size();) {
    const std::size_t length = utf8_sequence_length(std::string_view(stem).substr(i));
    if (length == 0) {
      out += '_';  // not UTF-8: no UTF-16 name can hold it
      ++i;
      continue;
    }
    const char c = stem[i];
    const bool refused = length == 1 && std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    out.append(refused ? std::string_view("_") : std::string_view(stem).substr(i, length));
    i += length;
  }
  // Windows would drop dots and spaces at the end of a name.
  for (std::size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) out[i - 1] = '_';
  std::size_t base_end = std::min(out.find('.'), out.size());
  while (base_end > 0 && out[base_end - 1] == ' ') --base_end;
  if (is_device_name(std::string_view(out).substr(0, base_end))) {
    out = out.substr(0, base_end) + "_" + out.substr(base_end);  // (insert: a false -Wrestrict in g++ 12)
  }
  return out;
}

}  // namespace

FileName choose_file_name(std::string_view name, std::vector<std::string>& taken, NameRules rules) {
  FileName result;
  result.stem = safe_stem(name);
  if (rules == NameRules::windows) result.stem = windows_stem(std::move(result.stem));
  if (result.stem != name) result.fix = NameFix::unsafe;

  const auto is_taken = [&taken](const std::string& stem) {
    return std::find(taken.begin(), taken.end(), ascii_lower(stem)) != taken.end();
  };
  if (is_taken(result.stem)) {
    const std::string base = result.stem;
    for (int n = 1; is_taken(result.stem); ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "~%d", n);
      result.stem = base;
      result.stem.append(suffix);
    }
    result.fix = NameFix::taken;
  }
  taken.push_back(ascii_lower(result.stem));
  result.file = result.stem + std::string(PROGRAM_FILE_SUFFIX);
  return result;
}

}  // namespace prgpack::core
