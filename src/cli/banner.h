// What both programs print about themselves: the banner, the usage text and
// the version line, and the two long options every Linux user tries first,
// --help and --version.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prgpack::cli {

inline constexpr std::string_view HELP_OPTION = "--help";
inline constexpr std::string_view VERSION_OPTION = "--version";

// The texts one program prints about itself.
struct ProgramText {
  const char* name;                        // "prgpack": the first word of the version line
  const char* title;                       // the banner's second line, behind its indent
  std::span<const char* const> usage_lines;
};

// The four banner lines and the empty line behind them.
void print_banner(const ProgramText& program);

// Writes the usage lines and ends the process with exit status 0.
[[noreturn]] void print_usage(const ProgramText& program);

// "prgpack 1.1.0" and a line break.
std::string version_line(const ProgramText& program);

// Writes the version line and ends the process with exit status 0.
[[noreturn]] void print_version(const ProgramText& program);

// -? and --help (and on Windows /?): print the usage text.
bool is_help_option(std::string_view argument);

// Whether any argument is --version. It is looked for before anything else
// happens, so that the answer is one line whatever else the command holds.
bool asks_for_version(const std::vector<std::string>& arguments);

}  // namespace prgpack::cli
