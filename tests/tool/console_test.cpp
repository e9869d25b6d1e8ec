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
