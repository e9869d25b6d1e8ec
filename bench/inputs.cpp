#include "inputs.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

#include "tigl/program_file.h"

namespace prgpack::bench {

namespace {
constexpr std::size_t HEADER_SIZE = 86;
constexpr std::size_t CHECKSUM_SIZE = 2;
}  // namespace

bool read_file(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

Bytes variable_data(const Bytes& file) {
  if (file.size() < HEADER_SIZE + CHECKSUM_SIZE) return {};
  return Bytes(file.begin() + HEADER_SIZE, file.end() - CHECKSUM_SIZE);
}

std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::OneByte:
      return "one byte value";
    case Shape::TwoBytePeriod:
      return "two-byte period";
    case Shape::PrefixRecurring:
      return "ABC + varying byte";
    case Shape::Random:
      return "random bytes";
  }
  return "?";
}

Bytes generate(Shape shape, std::size_t size) {
  Bytes out(size);
  std::mt19937 rng(0x92u);
  for (std::size_t i = 0; i < size; ++i) {
    switch (shape) {
      case Shape::OneByte:
        out[i] = 0x4E;
        break;
      case Shape::TwoBytePeriod:
        out[i] = i % 2 == 0 ? 0x4E : 0x75;
        break;
      case Shape::PrefixRecurring:
        out[i] = i % 4 == 3 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>("ABC"[i % 4]);
        break;
      case Shape::Random:
        out[i] = static_cast<std::uint8_t>(rng());
        break;
    }
  }
  return out;
}

// ---- Real-looking programs ----------------------------------------------

namespace {

// Chance: only the standardized output of std::mt19937, so that every
// standard library makes the same programs.
struct Dice {
  std::mt19937 rng;
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
  bool one_in(std::uint32_t n) { return below(n) == 0; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }
};

void put16(Bytes& out, std::uint32_t word) {
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word));
}

// 68000 code as a compiler of the time writes it: a frame pointer, the
// locals at small negative offsets, arguments pushed before a call and
// popped after it, library calls through relocated absolute addresses.
class CodeWriter {
 public:
  CodeWriter(Dice& dice, Bytes& out, std::vector<std::uint32_t>& relocations, std::size_t size)
      : dice_(dice), out_(out), relocations_(relocations), size_(size) {}

  void function(std::size_t until) {
    const std::uint32_t frame = 4 * (1 + dice_.below(10));
    const std::uint32_t saved = dice_.pick(SAVE_MASKS);
    put16(out_, 0x4E56);  // link a6,#-frame
    put16(out_, 0x10000 - frame);
    if (saved != 0) {
      put16(out_, 0x48E7);  // movem.l regs,-(sp)
      put16(out_, saved);
    }
    while (out_.size() + 16 < until) {
      // Compiled code says the same things again and again: a statement is
      // often one the program has already said (a call with the same
      // arguments, the same field of the same structure), byte for byte.
      if (!idioms_.empty() && dice_.below(100) < 45) {
        const Idiom& idiom = idioms_[dice_.below(static_cast<std::uint32_t>(idioms_.size()))];
        for (const std::uint32_t at : idiom.relocations) relocations_.push_back(static_cast<std::uint32_t>(out_.size()) + at);
        out_.insert(out_.end(), idiom.bytes.begin(), idiom.bytes.end());
        continue;
      }
      const std::size_t begin = out_.size();
      const std::size_t first_relocation = relocations_.size();
      const std::uint32_t statements = 1 + dice_.below(4);
      for (std::uint32_t i = 0; i < statements; ++i) statement(frame);
      if (idioms_.size() < 48 && dice_.below(3) == 0) {
        Idiom idiom{Bytes(out_.begin() + static_cast<std::ptrdiff_t>(begin), out_.end()), {}};
        for (std::size_t r = first_relocation; r < relocations_.size(); ++r) {
          idiom.relocations.push_back(relocations_[r] - static_cast<std::uint32_t>(begin));
        }
        idioms_.push_back(std::move(idiom));
      }
    }
    if (saved != 0) {
      put16(out_, 0x4CDF);  // movem.l (sp)+,regs
      put16(out_, reverse_mask(saved));
    }
    put16(out_, 0x4E5E);  // unlk a6
    put16(out_, 0x4E75);  // rts
  }

 private:
  static constexpr std::array<std::uint32_t, 6> SAVE_MASKS = {0, 0x3000, 0x1F00, 0x3C30, 0x1F1E, 0x0700};

  static std::uint32_t reverse_mask(std::uint32_t mask) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < 16; ++i) reversed |= ((mask >> i) & 1u) << (15 - i);
    return reversed;
  }

  std::uint32_t data_register() { return dice_.below(2) == 0 ? dice_.below(8) : dice_.below(3); }
  std::uint32_t address_register() { return dice_.below(3) == 0 ? 0 : dice_.below(6); }
  std::uint32_t local(std::uint32_t frame) { return 0x10000 - 2 * (1 + dice_.below(frame / 2)); }
  std::uint32_t argument() { return 8 + 2 * dice_.below(6); }

  // A relocated address as the file holds it: an offset into the program
  // (a string, a table, a function), or a library routine's number.
  void absolute_address() {
    relocations_.push_back(static_cast<std::uint32_t>(out_.size()));
    put16(out_, 0);
    put16(out_, dice_.below(3) == 0 ? dice_.below(48) : 2 * dice_.below(static_cast<std::uint32_t>(size_ / 2)));
  }

  void push_argument(std::uint32_t frame) {
    switch (dice_.below(6)) {
      case 0: put16(out_, 0x2F00 | data_register()); break;      // move.l dn,-(sp)
      case 1: put16(out_, 0x2F08 | address_register()); break;   // move.l an,-(sp)
      case 2: put16(out_, 0x486E); put16(out_, local(frame)); break;  // pea d(a6)
      case 3: put16(out_, 0x3F3C); put16(out_, dice_.below(4) == 0 ? dice_.below(240) : dice_.below(10)); break;  // move.w #,-(sp)
      case 4: put16(out_, 0x2F2E); put16(out_, argument()); break;  // move.l d(a6),-(sp)
      default: put16(out_, 0x4879); absolute_address(); break;  // pea abs.l (a string)
    }
  }

  void call(std::uint32_t frame) {
    const std::uint32_t arguments = dice_.below(4);
    std::uint32_t bytes = 0;
    for (std::uint32_t a = 0; a < arguments; ++a) {
      push_argument(frame);
      bytes += 4;
    }
    if (dice_.below(3) == 0) {
      put16(out_, 0x6100);  // bsr.w to a function of this program
      put16(out_, 0x10000 - 2 * (8 + dice_.below(900)));
    } else {
      put16(out_, 0x4EB9);  // jsr abs.l, a library routine
      absolute_address();
    }
    if (bytes == 0) return;
    if (bytes <= 8) {
      put16(out_, 0x508F | (bytes & 7) << 9);  // addq.l #n,sp
    } else {
      put16(out_, 0x4FEF);  // lea n(sp),sp
      put16(out_, bytes);
    }
  }

  // An effective address (mode << 3 | register) and its extension words, as
  // operands of compiled code are spread: mostly registers and the frame.
  std::uint32_t effective_address(std::uint32_t size, bool destination, Bytes& extension) {
    const std::uint32_t roll = dice_.below(100);
    if (roll < 34) return data_register();                            // dn
    if (roll < 42 && size != 1 && !destination) return 8 | address_register();  // an
    if (roll < 52) return 2 << 3 | address_register();                // (an)
    if (roll < 58) return 3 << 3 | address_register();                // (an)+
    if (roll < 62) return 4 << 3 | address_register();                // -(an)
    if (roll < 88 || destination) {                                  // d16(an), d16(a6)
      put16(extension, dice_.below(2) == 0 ? 0x10000 - 2 * (1 + dice_.below(40)) : 2 * dice_.below(60));
      return 5 << 3 | (dice_.below(2) == 0 ? 6 : address_register());
    }
    if (roll < 96) {  // #imm
      const std::uint32_t value = dice_.below(3) == 0 ? dice_.below(0x10000) : dice_.below(64);
      if (size == 2) put16(extension, dice_.below(4) == 0 ? 0xFFFF : 0);
      put16(extension, value);
      return 7 << 3 | 4;
    }
    put16(extension, 0x4000 + 2 * dice_.below(0x1000));  // abs.w
    return 7 << 3;
  }

  // move.b/w/l, add, sub, and, or, cmp between an operand and a register,
  // with their operands as compiled code spreads them.
  void instruction() {
    Bytes extension;
    const std::uint32_t size = dice_.below(5) < 2 ? 1 : dice_.below(3);  // 0 byte, 1 word, 2 long
    if (dice_.below(2) == 0) {
      static constexpr std::array<std::uint32_t, 3> MOVE_SIZE = {1, 3, 2};
      const std::uint32_t source = effective_address(size, false, extension);
      const std::uint32_t target = effective_address(size, true, extension);
      put16(out_, MOVE_SIZE[size] << 12 | (target & 7) << 9 | (target >> 3) << 6 | source);
    } else {
      static constexpr std::array<std::uint32_t, 5> OPERATION = {0xD000, 0x9000, 0xC000, 0x8000, 0xB000};
      const std::uint32_t source = effective_address(size, false, extension);
      put16(out_, dice_.pick(OPERATION) | data_register() << 9 | size << 6 | source);
    }
    out_.insert(out_.end(), extension.begin(), extension.end());
  }

  void statement(std::uint32_t frame) {
    const std::uint32_t d = data_register();
    const std::uint32_t a = address_register();
    if (dice_.below(4) == 0) {
      instruction();
      return;
    }
    switch (dice_.below(12)) {
      case 0:
      case 1:
      case 2:
        call(frame);
        break;
      case 3:  // move.l d(a6),dn; op; move.l dn,d(a6)
        put16(out_, 0x202E | d << 9);
        put16(out_, local(frame));
        put16(out_, dice_.pick(std::array<std::uint32_t, 4>{0xD080, 0x9080, 0x5280, 0xE388}) | d << 9 | dice_.below(2));
        put16(out_, 0x2D40 | d);
        put16(out_, local(frame));
        break;
      case 4:  // moveq #n,dn
        put16(out_, 0x7000 | d << 9 | (dice_.one_in(5) ? 0xFF : dice_.below(16)));
        break;
      case 5:  // tst.w dn; bcc.s
        put16(out_, 0x4A40 | d);
        put16(out_, dice_.pick(std::array<std::uint32_t, 4>{0x6700, 0x6600, 0x6D00, 0x6C00}) | 2 * (1 + dice_.below(30)));
        break;
      case 6:  // cmp.w #n,dn; bcc.s
        put16(out_, 0x0C40 | d);
        put16(out_, dice_.below(4) == 0 ? 0x10000 - 1 : dice_.below(100));
        put16(out_, dice_.pick(std::array<std::uint32_t, 4>{0x6700, 0x6600, 0x6E00, 0x6500}) | 2 * (1 + dice_.below(40)));
        break;
      case 7:  // move.w d(an),dn / move.w dn,d(an)
        put16(out_, (dice_.below(2) == 0 ? 0x3028 | d << 9 | a : 0x3140 | a << 9 | d));
        put16(out_, 2 * dice_.below(24));
        break;
      case 8:  // lea d(a6),an or movea.l d(a6),an
        put16(out_, (dice_.below(2) == 0 ? 0x41EE : 0x206E) | a << 9);
        put16(out_, dice_.below(2) == 0 ? local(frame) : argument());
        break;
      case 9:  // a copy loop: move.b (a0)+,(a1)+; dbra dn
        put16(out_, 0x12D8);
        put16(out_, 0x51C8 | d);
        put16(out_, 0xFFFC);
        break;
      case 10:  // clr.w dn / clr.l d(a6)
        if (dice_.below(2) == 0) {
          put16(out_, 0x4240 | d);
        } else {
          put16(out_, 0x42AE);
          put16(out_, local(frame));
        }
        break;
      default:  // bra.s / bra.w
        if (dice_.below(2) == 0) {
          put16(out_, 0x6000 | 2 * (1 + dice_.below(60)));
        } else {
          put16(out_, 0x6000);
          put16(out_, 0x10000 - 2 * (4 + dice_.below(200)));
        }
        break;
    }
  }

  struct Idiom {
    Bytes bytes;
    std::vector<std::uint32_t> relocations;  // from the idiom's start
  };

  Dice& dice_;
  Bytes& out_;
  std::vector<std::uint32_t>& relocations_;
  std::size_t size_;  // of the whole body
  std::vector<Idiom> idioms_;  // statements said before, to be said again
};

constexpr std::array<std::string_view, 24> WORDS = {
    "Press",  "ENTER", "to",    "start", "Game",    "over",  "Score", "Level", "High", "Pause", "Quit", "the",
    "of",     "file",  "Error", "memory", "Select", "graph", "Clear", "Lives", "Time", "Player", "menu", "ESC"};

void strings(Dice& dice, Bytes& out, std::size_t until) {
  while (out.size() < until) {
    const std::uint32_t words = 1 + dice.below(4);
    for (std::uint32_t w = 0; w < words && out.size() < until; ++w) {
      if (w > 0) out.push_back(' ');
      for (const char c : dice.pick(WORDS)) out.push_back(static_cast<std::uint8_t>(c));
    }
    if (dice.below(3) == 0) {
      for (const char c : std::string_view(": %d")) out.push_back(static_cast<std::uint8_t>(c));
    }
    out.push_back(0);
  }
}

void word_table(Dice& dice, Bytes& out, std::size_t until) {
  std::uint32_t value = dice.below(64);
  while (out.size() + 2 <= until) {
    value = dice.below(4) == 0 ? dice.below(320) : value + dice.below(16);
    put16(out, value & 0xFFFF);
  }
}

void bitmaps(Dice& dice, Bytes& out, std::size_t until) {
  while (out.size() < until) {
    const std::uint32_t rows = 8 + 8 * dice.below(2);
    std::uint8_t row = static_cast<std::uint8_t>(dice.rng());
    for (std::uint32_t r = 0; r < rows && out.size() < until; ++r) {
      if (dice.below(2) == 0) row = static_cast<std::uint8_t>(dice.below(6) == 0 ? 0xFF : dice.rng());
      out.push_back(dice.below(6) == 0 ? 0 : row);
      if (rows == 16) out.push_back(static_cast<std::uint8_t>(dice.below(3) == 0 ? dice.rng() : row));
    }
  }
}

// The routines of a C library that programs link in: the same bytes in
// every program that uses one (each at most once), as compiled library code
// is.
struct Library {
  std::vector<Bytes> routines;
  std::vector<std::vector<std::uint32_t>> relocations;  // in each routine
};

Library make_library(Dice& dice) {
  Library library;
  for (int r = 0; r < 16; ++r) {
    Bytes routine;
    std::vector<std::uint32_t> relocations;
    CodeWriter code(dice, routine, relocations, 4096);
    code.function(60 + dice.below(340));
    library.routines.push_back(std::move(routine));
    library.relocations.push_back(std::move(relocations));
  }
  return library;
}

// The program's body of `size` bytes: code (its own functions and library
// routines), then data.
Bytes body(Dice& dice, const Library& library, std::size_t size, std::vector<std::uint32_t>& relocations) {
  Bytes out;
  const std::size_t code_end = size * (60 + dice.below(25)) / 100;
  CodeWriter code(dice, out, relocations, size);
  std::vector<bool> linked(library.routines.size(), false);
  while (out.size() + 24 < code_end) {
    const std::size_t r = dice.below(static_cast<std::uint32_t>(library.routines.size()));
    if (dice.below(4) == 0 && !linked[r] && out.size() + library.routines[r].size() <= code_end) {
      linked[r] = true;
      for (const std::uint32_t at : library.relocations[r]) relocations.push_back(static_cast<std::uint32_t>(out.size()) + at);
      out.insert(out.end(), library.routines[r].begin(), library.routines[r].end());
    } else {
      code.function(std::min(code_end, out.size() + 40 + dice.below(500)));
    }
  }
  while (out.size() < size) {
    const std::size_t until = std::min(size, out.size() + 32 + dice.below(400));
    switch (dice.below(3)) {
      case 0: strings(dice, out, until); break;
      case 1: word_table(dice, out, until); break;
      default: bitmaps(dice, out, until); break;
    }
  }
  out.resize(size);
  return out;
}

constexpr std::array<std::string_view, 17> NAMES = {"tetris", "sokoban", "clock", "notes",  "plot3d", "fract",
                                                    "mines",  "snake",   "hexv",  "memo",   "calc",   "maze",
                                                    "pong",   "worm",    "chess", "shell",  "banner"};

constexpr std::array<std::string_view, 6> COMMENTS = {"", "A game for the TI-92", "Fargo utility",
                                                      "Press ESC to quit", "Graphics demo, grayscale",
                                                      "Text editor with search and replace"};

}  // namespace

std::vector<MadeProgram> generate_programs(std::span<const std::size_t> sizes, std::uint32_t seed) {
  Dice dice{std::mt19937(seed)};
  const Library library = make_library(dice);
  std::vector<MadeProgram> programs;
  std::size_t index = 0;
  for (const std::size_t size : sizes) {
    MadeProgram program;
    program.name = std::string(NAMES[index % NAMES.size()]);
    const std::string_view comment = dice.pick(COMMENTS);
    const bool fargo2 = dice.below(2) == 0;
    const std::size_t head = fargo2 ? 24 : 16;
    // Head, code and data, comment and NUL, relocation table and its end,
    // tag: `size` bytes of variable data in all. The body is cut (at its
    // data) to leave room for the relocation table.
    std::vector<std::uint32_t> relocations;
    const std::size_t fixed = head + comment.size() + 1 + 2 + 1;
    Bytes code = body(dice, library, size > fixed + 16 ? size - fixed : 16, relocations);
    while (!relocations.empty() && fixed + code.size() + 2 * relocations.size() > size) {
      code.resize(std::max<std::size_t>(16, size - fixed - 2 * relocations.size()));
      while (!relocations.empty() && relocations.back() + 4 > code.size()) relocations.pop_back();
    }
    Bytes data;
    put16(data, 0);  // the length word, set below
    if (fargo2) {
      data.insert(data.end(), tigl::FARGO2_SIGNATURE.begin(), tigl::FARGO2_SIGNATURE.end());
      for (const std::uint8_t b : {0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0}) data.push_back(b);
      put16(data, static_cast<std::uint32_t>(head + code.size()));
    } else {
      data.insert(data.end(), tigl::FARGO1_SIGNATURE.begin(), tigl::FARGO1_SIGNATURE.end());
      for (const std::uint8_t b : {0, 1, 0, 0, 0, 0, 0, 0}) data.push_back(b);
      put16(data, static_cast<std::uint32_t>(head + code.size() - 2));
    }
    data.insert(data.end(), code.begin(), code.end());
    for (const char c : comment) data.push_back(static_cast<std::uint8_t>(c));
    data.push_back(0);
    for (const std::uint32_t at : relocations) put16(data, static_cast<std::uint32_t>(head + at));
    put16(data, 0);
    while (data.size() + 1 < size) data.push_back(0);  // padding to the size listed
    data.push_back(0xDC);                              // the program tag
    const std::size_t length = data.size() - 2;
    data[0] = static_cast<std::uint8_t>(length >> 8);
    data[1] = static_cast<std::uint8_t>(length);
    program.data = std::move(data);
    programs.push_back(std::move(program));
    ++index;
  }
  return programs;
}

Bytes program_file(const MadeProgram& program) {
  Bytes file(tigl::TIGL_MIN_FILE_SIZE + program.data.size());
  std::copy(program.data.begin(), program.data.end(), file.begin() + tigl::TIGL_HEADER_SIZE);
  tigl::frame_single_variable(file, "Made by the prgpack benchmark", tigl::name_field(program.name),
                              tigl::PROGRAM_TYPE);
  return file;
}

}  // namespace prgpack::bench
