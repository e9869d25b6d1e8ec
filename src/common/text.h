// Texts from the calculator and from the system as a terminal may show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prgpack {

// Text from the calculator (a program's name or comment) as it may be shown
// on a terminal: the control bytes 0x00 to 0x1F and 0x7F, which a terminal
// would obey (ESC sequences retitle the window or clear the screen), become
// visible escapes such as \x1B; every other byte stays as it is, the
// calculator's own characters from 0x80 up included.
std::string terminal_text(std::string_view text);

// Text from the calculator as the calculator shows it, for a terminal or a
// window: each byte becomes its character of the TI-92 character set, in
// UTF-8 (0xE9 is e acute, 0x80 alpha, 0x1B an arrow up: the calculator has
// a glyph for most bytes below 0x20 too); the bytes whose character is a control
// (0x00 to 0x0A, 0x0C and 0x0D) become escapes such as \x0A. Every name and
// comment the programs show, and every message that names a program, passes
// through it, so that no byte of an archive can drive a terminal.
std::string shown_text(std::string_view calculator_text);

// How many characters shown_text(calculator_text) takes on a terminal: one
// per byte (the calculator shows every byte as one character), four per
// escape. Columns are padded by it.
std::size_t shown_width(std::string_view calculator_text);

// A file name or path (UTF-8, as every name inside the programs) as the
// messages show it: valid UTF-8 stays as it is, but the controls (U+0000 to
// U+001F, U+007F and U+0080 to U+009F, whose bytes a terminal obeys) and
// every byte that is not part of valid UTF-8 become escapes of their bytes
// (\x1B, \xC2\x9B, \xE9).
std::string shown_path(std::string_view path);

// `text` without the white space (space, tab, \n, \v, \f, \r) around it:
// how the programs take every name and value given on their command line.
std::string_view trimmed(std::string_view text);

// ASCII letters in lower case, every other byte as it is: how the
// calculator compares variable names, and how file names are compared for
// the systems that ignore case.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

}  // namespace prgpack
