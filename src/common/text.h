// Texts from the calculator as a terminal may show them.
#pragma once

#include <string>
#include <string_view>

namespace prgpack {

// Text from the calculator (a program's name or comment) as it may be shown
// on a terminal: the control bytes 0x00 to 0x1F and 0x7F, which a terminal
// would obey (ESC sequences retitle the window or clear the screen), become
// visible escapes such as \x1B; every other byte stays as it is, the
// calculator's own characters from 0x80 up included. Messages that name a
// program use it too, so they are safe to print wherever they end up.
std::string terminal_text(std::string_view text);

// ASCII letters in lower case, every other byte as it is: how the
// calculator compares variable names, and how file names are compared for
// the systems that ignore case.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

}  // namespace prgpack
