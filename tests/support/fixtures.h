// Small TI-Graph Link program files built in memory for the tests, and the
// table of damaged files the reader must refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace prgpack::test {

using Bytes = std::vector<std::uint8_t>;

enum class Fargo { v1, v2 };

// Byte-wise appends (g++ 12 misreads range insertions into growing vectors
// as out-of-bounds copies).
template <typename Range>
void append(Bytes& out, const Range& bytes) {
  for (const auto b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
inline void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) out.push_back(b);
}

// The variable data of a Fargo program: length word, signature, comment
// offset, code bytes, the comment and its NUL, and the program tag.
inline Bytes fargo_data(Fargo form, const std::string& comment, const Bytes& code = {0x4e, 0x75}) {
  Bytes body;
  std::size_t comment_at = 0;
  if (form == Fargo::v1) {
    body = {0x00, 'P', '1', '0', 0, 0, 0, 0, 0, 0, 0, 0};
    comment_at = 16 + code.size();
    const std::size_t field = comment_at - 2;
    body.push_back(static_cast<std::uint8_t>(field >> 8));
    body.push_back(static_cast<std::uint8_t>(field));
  } else {
    body = {0x00, '2', 'E', 'X', 'E', ' ', 'A', 'P', 'P', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    comment_at = 24 + code.size();
    body.push_back(static_cast<std::uint8_t>(comment_at >> 8));
    body.push_back(static_cast<std::uint8_t>(comment_at));
  }
  append(body, code);
  append(body, comment);
  body.push_back(0x00);
  body.push_back(0xDC);
  Bytes data = {static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
  append(data, body);
  return data;
}

inline std::uint16_t sum16(const Bytes& bytes, std::size_t from, std::size_t to) {
  std::uint16_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return sum;
}

// A whole .92p file around `data`: header, data and checksum.
inline Bytes program_file(const std::string& name, const Bytes& data) {
  Bytes file;
  append(file, {'*', '*', 'T', 'I', '9', '2', '*', '*', 0x01, 0x00, 'm', 'a', 'i', 'n', 0, 0, 0, 0});
  for (int i = 0; i < 40; ++i) file.push_back(0);  // the file comment, left empty
  append(file, {0x01, 0x00, 0x52, 0x00, 0x00, 0x00});
  for (std::size_t i = 0; i < 8; ++i) file.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  append(file, {0x12, 0x00, 0x00, 0x00});
  const std::size_t total = 86 + data.size() + 2;
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
  append(file, {0xA5, 0x5A, 0x00, 0x00, 0x00, 0x00});
  append(file, data);
  const std::uint16_t sum = sum16(file, 86, file.size());
  file.push_back(static_cast<std::uint8_t>(sum));
  file.push_back(static_cast<std::uint8_t>(sum >> 8));
  return file;
}

inline Bytes program_file(const std::string& name, Fargo form, const std::string& comment) {
  return program_file(name, fargo_data(form, comment));
}

// What prgpack takes for an earlier archive it may replace: `size` bytes
// that begin as a TI-92 string variable file does (the signature, and the
// string type 0C at offset 72), whose text (from offset 88) begins as an
// archive image does (`ARC' and a zero byte, the stream offset 20 behind
// the directory of one program, the count 1) as far as `size` reaches, the
// rest `fill`.
inline Bytes earlier_archive(std::size_t size, std::uint8_t fill) {
  Bytes file(size, fill);
  const Bytes head = {'*', '*', 'T', 'I', '9', '2', '*', '*', 0x01, 0x00};
  for (std::size_t i = 0; i < head.size() && i < size; ++i) file[i] = head[i];
  if (size > 72) file[72] = 0x0C;
  const Bytes image_head = {'A', 'R', 'C', 0x00, 0x00, 20, 0x00, 0x01};
  for (std::size_t i = 0; i < image_head.size() && 88 + i < size; ++i) file[88 + i] = image_head[i];
  return file;
}

// Writes the size field (offset 76) of a file.
inline void set_size_field(Bytes& file, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[76 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Rewrites the checksum behind the data after the data were changed.
inline void fix_checksum(Bytes& file) {
  const std::uint16_t sum = sum16(file, 86, file.size() - 2);
  file[file.size() - 2] = static_cast<std::uint8_t>(sum);
  file[file.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
}

// A file the reader must refuse, and the message it gives.
struct Refusal {
  const char* label;
  std::function<Bytes()> make;
  const char* message;
};

inline std::vector<Refusal> reader_refusals() {
  const auto v1 = [] { return program_file("prog", Fargo::v1, "abc"); };
  const auto v2 = [] { return program_file("prog", Fargo::v2, "abc"); };
  const auto with_comment_field = [](Bytes file, std::size_t field, std::uint16_t value) {
    file[86 + field] = static_cast<std::uint8_t>(value >> 8);
    file[86 + field + 1] = static_cast<std::uint8_t>(value);
    fix_checksum(file);
    return file;
  };
  // Programs whose data are just long enough for the signature and end
  // before the comment offset.
  const auto short_program = [](const Bytes& signature, std::size_t data_size) {
    Bytes data = {0x00, static_cast<std::uint8_t>(data_size - 2)};
    append(data, signature);
    data.resize(data_size, 0);
    return program_file("prog", data);
  };
  return {
      {"empty file", [] { return Bytes{}; }, "Not a valid TI-Graph Link file"},
      {"shorter than the signature", [] { return Bytes{'*', '*', 'T', 'I'}; },
       "Not a valid TI-Graph Link file"},
      {"signature without 01 00",
       [v1] {
         Bytes f = v1();
         f[8] = 0x02;
         return f;
       },
       "Not a valid TI-Graph Link file"},
      {"ends inside the header",
       [v1] {
         Bytes f = v1();
         f.resize(80);
         return f;
       },
       "Truncated file: it ends inside the TI-Graph Link header"},
      {"size field below 88",
       [v1] {
         Bytes f = v1();
         set_size_field(f, 87);
         return f;
       },
       "Invalid file size in the TI-Graph Link header (less than 88 bytes)"},
      {"size field beyond 2 GiB",
       [v1] {
         Bytes f = v1();
         set_size_field(f, 0xFFFFFFFFu);
         return f;
       },
       "Input file too big"},
      {"data size field just above 65535",
       [v1] {
         Bytes f = v1();
         set_size_field(f, 65536 + 88);
         return f;
       },
       "Input file too big"},
      {"size field larger than the file",
       [v1] {
         Bytes f = v1();
         set_size_field(f, static_cast<std::uint32_t>(f.size() + 1000));
         return f;
       },
       "Truncated file: it ends inside the program data"},
      {"ends inside the data",
       [v1] {
         Bytes f = v1();
         f.resize(f.size() - 3);
         return f;
       },
       "Truncated file: it ends inside the program data"},
      {"ends before the checksum",
       [v1] {
         Bytes f = v1();
         f.resize(f.size() - 1);
         return f;
       },
       "Truncated file: it ends before the checksum"},
      {"no Fargo signature", [] { return program_file("prog", Bytes{0x00, 0x10, 0x00, 'X', 'Y', 'Z'}); },
       "File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"data too short for any signature", [] { return program_file("prog", Bytes{0x00, 0x00}); },
       "File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"no data at all", [] { return program_file("prog", Bytes{}); },
       "File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"bad signature wins over bad checksum",
       [v1] {
         Bytes f = v1();
         f[86 + 3] = 'Q';  // checksum left stale
         return f;
       },
       "File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"Fargo 0.1.x data end before the comment offset",
       [short_program] { return short_program({0x00, 'P', '1', '0'}, 15); },
       "Program data too short for a Fargo 0.1.x program"},
      {"Fargo II data end before the comment offset",
       [short_program] { return short_program({0x00, '2', 'E', 'X', 'E', ' ', 'A', 'P', 'P', 'L'}, 23); },
       "Program data too short for a Fargo II program"},
      {"Fargo 0.1.x comment offset past the data",
       [v1, with_comment_field] { return with_comment_field(v1(), 14, 0xFFF0); },
       "Comment offset points outside the program data"},
      {"Fargo 0.1.x comment offset just past the data",
       [v1, with_comment_field] {
         const Bytes f = v1();
         return with_comment_field(f, 14, static_cast<std::uint16_t>(f.size() - 88 - 2));
       },
       "Comment offset points outside the program data"},
      {"Fargo II comment offset past the data",
       [v2, with_comment_field] { return with_comment_field(v2(), 22, 0x8000); },
       "Comment offset points outside the program data"},
      {"comment without a NUL before the end",
       [] {
         Bytes data = fargo_data(Fargo::v2, "abc");
         data.resize(data.size() - 2);  // drop the NUL and the tag
         return program_file("prog", data);
       },
       "Comment is not terminated inside the program data"},
      {"wrong checksum",
       [v2] {
         Bytes f = v2();
         f[f.size() - 1] ^= 0x01;
         return f;
       },
       "Invalid checksum"},
      // The calculator holds no variable without a name (prgunpack would
      // extract it as `_.92p').
      {"name field all zero", [] { return program_file("", Fargo::v1, "abc"); }, "Program name is empty"},
      {"name field beginning with a zero byte",
       [] { return program_file(std::string("\0abc", 4), Fargo::v2, "abc"); }, "Program name is empty"},
      {"damage wins over an empty name",
       [] {
         Bytes f = program_file("", Fargo::v2, "abc");
         f[f.size() - 1] ^= 0x01;
         return f;
       },
       "Invalid checksum"},
  };
}

// Fri Mar  5 14:07:09 1999, a fixed local time for time-stamped files.
inline std::tm fifth_of_march_1999() {
  std::tm t{};
  t.tm_year = 99;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  t.tm_wday = 5;
  return t;
}

}  // namespace prgpack::test
