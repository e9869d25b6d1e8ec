// Calculator text as the terminal shows it, and formatted messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/format.h"
#include "common/text.h"

namespace prgpack::test {
namespace {

TEST(TerminalText, ControlBytesBecomeVisibleEscapes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hello, world", "Hello, world"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r", "\\x09\\x0A\\x0D"},
      {"\x7F\x1F ~", "\\x7F\\x1F ~"},
      // The calculator's own characters, and text that only looks escaped.
      {"\x80\xe9t\xe9\xff", "\x80\xe9t\xe9\xff"},
      {"\\x1B", "\\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.text), c.shown) << c.shown;
}

TEST(TerminalText, EveryByteValue) {
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
    EXPECT_EQ(terminal_text(text), b < 0x20 || b == 0x7F ? std::string(escaped) : text) << b;
  }
}

// The calculator's characters in UTF-8; what is a control there too stays an
// escape, whatever its byte. (The whole table is checked against libticonv
// in charset_test.cpp.)
TEST(ShownText, TheCalculatorsCharactersAndTheirWidth) {
  struct Case {
    std::string text;
    std::string shown;
    std::size_t width;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"Hello, world", "Hello, world", 12},
      {"caf\xe9", "caf\xC3\xA9", 4},
      {"\x80\x81\x8b", "\xCE\xB1\xCE\xB2\xCE\xA0", 3},               // Greek letters
      {"\x9b" "2J\x9b" "H", "y\xCC\x85" "2Jy\xCC\x85" "H", 5},          // C1 bytes are y-bar there, not CSI
      {"\x1B[2J", "\xE2\xAC\x86[2J", 4},                                  // ESC is an arrow up
      {"\x95\x97", "\xF0\x9D\x96\xA4\xF0\x9D\x92\x8A", 2},           // beyond the BMP
      {"\x7F", "\xE2\x97\x86", 1},
      {std::string("a\0b", 3), "a\\x00b", 6},
      {"\x01\x07\t\n\x0C\r", "\\x01\\x07\\x09\\x0A\\x0C\\x0D", 24},
      {"\x0B\x0E", "\xE2\xA4\xB4\xE2\x9A\x93", 2},
      {"\\x1B", "\\x1B", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_text(c.text), c.shown) << c.shown;
    EXPECT_EQ(shown_width(c.text), c.width) << c.shown;
  }
}

// File names are UTF-8: kept as they are, but for the controls (C0, DEL,
// C1, whatever their encoding) and the bytes that are not UTF-8, which
// become escapes of their bytes.
TEST(ShownPath, ControlsAndStrayBytesEscaped) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"games/out.92s", "games/out.92s"},
      {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80.92p", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80.92p"},
      {"\x1B]0;owned\x07\x1B[2J.92p", "\\x1B]0;owned\\x07\\x1B[2J.92p"},
      {"tab\there\x7F", "tab\\x09here\\x7F"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},        // U+009B, CSI in UTF-8
      {"\xC2\xA0", "\xC2\xA0"},                   // U+00A0 is no control
      {"\x9B" "2J\xE9t\xE9", "\\x9B2J\\xE9t\\xE9"},  // Latin-1, not UTF-8
      {"\xC3", "\\xC3"},                           // cut short
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},   // a surrogate
      {"\xC0\xAF", "\\xC0\\xAF"},               // an overlong slash
  };
  for (const Case& c : cases) EXPECT_EQ(shown_path(c.path), c.shown) << c.shown;
}

// Messages carry names from the command line, which may be long: no text is
// cut, on either side of the first attempt's buffer.
TEST(Format, TextsOfEveryLengthAreWhole) {
  EXPECT_EQ(format("%s", ""), "");
  EXPECT_EQ(format("Program %zu `%s': %d bytes", std::size_t{3}, "name", -7), "Program 3 `name': -7 bytes");
  for (std::size_t length = 240; length < 1100; ++length) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    EXPECT_EQ(format("Listing `%s' ...\n", name.c_str()), "Listing `" + name + "' ...\n") << length;
  }
}

}  // namespace
}  // namespace prgpack::test
