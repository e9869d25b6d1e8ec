// What both programs print about themselves: the banner, the usage text and
// the version line, and the two long options every Linux user tries first,
// --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prgpack::cli {

inline constexpr std::string_view HELP_OPTION = "--help";
inline constexpr std::string_view VERSION_OPTION = "--version";

struct ArgumentTable;

// The four banner lines and the empty line behind them.
void print_banner(const ArgumentTable& program);

// Writes the usage text and ends the process with exit status 0.
[[noreturn]] void print_usage(const ArgumentTable& program);

// "prgpack 1.3.0" and a line break.
std::string version_line(const ArgumentTable& program);

// Writes the version line and ends the process with exit status 0.
[[noreturn]] void print_version(const ArgumentTable& program);

// -? and --help (and on Windows /?): print the usage text.
bool is_help_option(std::string_view argument);


}  // namespace prgpack::cli
