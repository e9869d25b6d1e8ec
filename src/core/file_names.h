// The file names prgunpack gives the programs of an archive: safe on the
// system it runs on and unique within the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prgpack::core {

inline constexpr std::string_view PROGRAM_FILE_SUFFIX = ".92p";

enum class NameFix {
  none,
  unsafe,  // not safe as a file name under the rules in force (NameRules)
  taken,   // another program of this run already has the name (case ignored)
};

// Which file names are safe.
enum class NameRules {
  // Everywhere: no slash or backslash, no control byte (0x00 to 0x1F, 0x7F),
  // not empty, "." or "..".
  posix,
  // Besides those, Windows refuses < > : " | ? *, ignores dots and spaces at
  // the end of a name, takes con, prn, aux, nul, com0 to com9 and lpt0 to
  // lpt9 (also with a superscript 1, 2 or 3; with any extension, in any
  // case) for devices, and names are UTF-16 there: a byte that is not part
  // of valid UTF-8 cannot be kept.
  windows,
};

// The rules of the system the program runs on.
#ifdef _WIN32
inline constexpr NameRules NATIVE_NAME_RULES = NameRules::windows;
#else
inline constexpr NameRules NATIVE_NAME_RULES = NameRules::posix;
#endif

struct FileName {
  std::string stem;  // the name without its suffix
  std::string file;  // the file's name: stem and PROGRAM_FILE_SUFFIX
  NameFix fix = NameFix::none;
};

// The file name for a program name. `taken` holds the lower-cased stems
// already given out in this run; the chosen one is added to it. A stem never
// contains a slash, so the file always lands in the target directory. Under
// the Windows rules every unsafe byte becomes '_' as under the POSIX ones,
// and a device name gets a '_' behind it ("con" is saved as "con_.92p",
// "aux.x" as "aux_.x.92p").
FileName choose_file_name(std::string_view name, std::vector<std::string>& taken,
                          NameRules rules = NATIVE_NAME_RULES);

}  // namespace prgpack::core
