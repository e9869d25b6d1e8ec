// The TI-92 character set of shown_text against Debian's libticonv, the TI
// conversion library: every one of the 256 bytes.
#include <gtest/gtest.h>

// The library's headers are C and use the C99 `restrict` qualifier.
#define restrict __restrict__
#include <ticonv.h>
#undef restrict

#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/utf8.h"

namespace prgpack::test {
namespace {

// libticonv's characters for one byte, as code points.
std::vector<char32_t> ticonv_characters(unsigned char byte) {
  const char text[2] = {static_cast<char>(byte), '\0'};
  unsigned short* wide = ticonv_charset_ti_to_utf16(CALC_TI92, text);
  std::vector<char32_t> out;
  for (std::size_t i = 0; wide != nullptr && wide[i] != 0; ++i) {
    const char32_t unit = wide[i];
    if (unit >= 0xD800 && unit < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00U));
      ++i;
    } else {
      out.push_back(unit);
    }
  }
  ticonv_utf16_free(wide);
  return out;
}

// The two characters beyond the Basic Multilingual Plane: libticonv's table
// has their high surrogates as D875 where D835 belongs, which makes them
// CJK ideographs; they are U+1D5A4 (sans-serif capital E, the exponent) and
// U+1D48A (bold italic small i, the imaginary unit).
constexpr char32_t LIBTICONV_SURROGATE_SLIP = (0xD875 - 0xD835) << 10;

TEST(Charset, EveryByteAsLibticonvShowsIt) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::vector<char32_t> characters = b == 0 ? std::vector<char32_t>{0} : ticonv_characters(byte);
    ASSERT_FALSE(characters.empty()) << b;
    if (b == 0x95 || b == 0x97) {
      ASSERT_EQ(characters.size(), 1u) << b;
      characters[0] -= LIBTICONV_SURROGATE_SLIP;
      EXPECT_EQ(characters[0], b == 0x95 ? 0x1D5A4U : 0x1D48AU);
    }
    const bool control = characters.size() == 1 && (characters[0] < 0x20 || (characters[0] >= 0x7F && characters[0] < 0xA0));
    std::string expected;
    if (control) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      expected = escape;
    } else {
      for (const char32_t c : characters) append_utf8(expected, c);
    }
    EXPECT_EQ(shown_text(std::string(1, static_cast<char>(byte))), expected) << "byte " << b;
    EXPECT_EQ(shown_width(std::string(1, static_cast<char>(byte))), control ? 4u : 1u) << "byte " << b;
  }
}

}  // namespace
}  // namespace prgpack::test
