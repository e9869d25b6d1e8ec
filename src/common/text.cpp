/*
 * Turns calculator text and UTF-8 paths into text for a terminal. Calculator bytes are either kept
 * as they are apart from escaped controls, or mapped through a character table to UTF-8; paths are
 * walked one UTF-8 sequence at a time. The width count applies the same table and control test as
 * the conversion, so the two must change together.
 */
#include "common/text.h"

#include <array>
#include <cstdint>

#include "common/utf8.h"

namespace prgpack {

namespace {

// The high four bits pick the first digit, the low four the second: 0x1B gives 1 and B. The byte
// is unsigned so that the shift cannot yield a negative index.
void append_escape(std::string& out, unsigned char byte) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 0xF];
}

// Must equal the number of characters append_escape writes, or padded columns shift.
constexpr std::size_t ESCAPE_WIDTH = 4;  // \xNN

// The TI-92 character set: the Unicode character of every byte as the
// calculator shows it. 0x20 to 0x7E are ASCII and left out of the table.
// 0x9A and 0x9B are x and y with a bar above them: the letter and U+0305
// COMBINING OVERLINE.
constexpr std::array<char32_t, 0x20> TI92_LOW = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x2934, 0x000C, 0x000D, 0x2693, 0x2713,  // 08
    0x25FE, 0x25C2, 0x25B8, 0x25B4, 0x25BE, 0x2190, 0x2192, 0x2191,  // 10
    0x2193, 0x25C0, 0x25B6, 0x2B06, 0x222A, 0x2229, 0x2282, 0x2208,  // 18
};
constexpr char32_t TI92_7F = 0x25C6;
// Indexed by the byte minus 0x80: 0xE9 reads entry 0x69, which is U+00E9.
constexpr std::array<char32_t, 0x80> TI92_HIGH = {
    0x03B1, 0x03B2, 0x0393,  0x03B3, 0x0394, 0x03B4,  0x03B5, 0x03B6,   // 80
    0x03B8, 0x03BB, 0x03BE,  0x03A0, 0x03C0, 0x03C1,  0x03A3, 0x03C3,   // 88
    0x03C4, 0x03C6, 0x03C8,  0x03A9, 0x03C9, 0x1D5A4, 0x212F, 0x1D48A,  // 90
    0x02B3, 0x22BA, 0x0078,  0x0079, 0x2264, 0x2260,  0x2265, 0x2220,   // 98
    0x2026, 0x00A1, 0x00A2,  0x00A3, 0x00A4, 0x00A5,  0x00A6, 0x00A7,   // A0
    0x221A, 0x00A9, 0x00AA,  0x00AB, 0x00AC, 0x2212,  0x00AE, 0x00AF,   // A8
    0x00B0, 0x00B1, 0x00B2,  0x00B3, 0x00B4, 0x00B5,  0x00B6, 0x00B7,   // B0
    0x207A, 0x00B9, 0x00BA,  0x00BB, 0x2202, 0x222B,  0x221E, 0x00BF,   // B8
    0x00C0, 0x00C1, 0x00C2,  0x00C3, 0x00C4, 0x00C5,  0x00C6, 0x00C7,   // C0
    0x00C8, 0x00C9, 0x00CA,  0x00CB, 0x00CC, 0x00CD,  0x00CE, 0x00CF,   // C8
    0x00D0, 0x00D1, 0x00D2,  0x00D3, 0x00D4, 0x00D5,  0x00D6, 0x00D7,   // D0
    0x00D8, 0x00D9, 0x00DA,  0x00DB, 0x00DC, 0x00DD,  0x00DE, 0x00DF,   // D8
    0x00E0, 0x00E1, 0x00E2,  0x00E3, 0x00E4, 0x00E5,  0x00E6, 0x00E7,   // E0
    0x00E8, 0x00E9, 0x00EA,  0x00EB, 0x00EC, 0x00ED,  0x00EE, 0x00EF,   // E8
    0x00F0, 0x00F1, 0x00F2,  0x00F3, 0x00F4, 0x00F5,  0x00F6, 0x00F7,   // F0
    0x00F8, 0x00F9, 0x00FA,  0x00FB, 0x00FC, 0x00FD,  0x00FE, 0x00FF,   // F8
};
constexpr char32_t COMBINING_OVERLINE = 0x0305;

constexpr char32_t ti92_character(unsigned char byte) {
  if (byte < 0x20) return TI92_LOW[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return TI92_7F;
  return TI92_HIGH[byte - 0x80];
}

// The controls a terminal obeys: C0, DEL and C1.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// Tests the raw byte, not its calculator character, so 0x1B is escaped here while shown_text turns
// it into an arrow.
std::string terminal_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      append_escape(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string shown_text(std::string_view calculator_text) {
  std::string shown;
  shown.reserve(calculator_text.size() * 2);
  for (const char c : calculator_text) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t character = ti92_character(byte);
    // The character is tested but the byte is escaped: 0x0B maps to U+2934 and is shown, 0x0A maps
    // to itself and becomes \x0A.
    if (is_control(character)) {
      append_escape(shown, byte);
      continue;
    }
    append_utf8(shown, character);
    // The table holds only the bare letter for these two; the overline comes second because a
    // combining mark joins the character before it.
    if (byte == 0x9A || byte == 0x9B) append_utf8(shown, COMBINING_OVERLINE);
  }
  return shown;
}

// The overline of 0x9A and 0x9B takes no column of its own. The bytes 0x41 0x0A give 1 + 4 = 5.
std::size_t shown_width(std::string_view calculator_text) {
  std::size_t width = 0;
  for (const char c : calculator_text) width += is_control(ti92_character(static_cast<unsigned char>(c))) ? ESCAPE_WIDTH : 1;
  return width;
}

std::string shown_path(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const std::string_view rest = path.substr(i);
    const std::size_t length = utf8_sequence_length(rest);
    // The length is tested first, as utf8_code_point needs a valid sequence.
    if (length == 0 || is_control(utf8_code_point(rest, length))) {
      // A stray byte alone; a control with every byte of its sequence.
      for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k) append_escape(shown, static_cast<unsigned char>(rest[k]));
      // A step of at least one byte keeps the loop moving past invalid input.
      i += length == 0 ? 1 : length;
      continue;
    }
    shown.append(rest.substr(0, length));
    i += length;
  }
  return shown;
}

// The result points into the caller's text and must not outlive it; text of nothing but white
// space comes back empty.
std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace prgpack
