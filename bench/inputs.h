// Inputs of the benchmark: the variable data of TI-Graph Link program files
// and generated streams of the shapes that stress a match search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prgpack::bench {

using Bytes = std::vector<std::uint8_t>;

// Whole-file read and write; false when the file cannot be read or written.
bool read_file(const std::string& path, Bytes& out);
bool write_file(const std::string& path, const Bytes& data);

// The variable data of a program file: its bytes from the end of the 86-byte
// header up to, not including, the 2-byte checksum. Empty when the file is
// too short to hold one.
Bytes variable_data(const Bytes& file);

// Shapes of generated single streams.
enum class Shape { OneByte, TwoBytePeriod, PrefixRecurring, Random };
inline constexpr Shape ALL_SHAPES[] = {Shape::OneByte, Shape::TwoBytePeriod, Shape::PrefixRecurring,
                                       Shape::Random};
std::string_view shape_name(Shape shape);

// A deterministic stream of `size` bytes of the shape.
Bytes generate(Shape shape, std::size_t size);

// A program made up by generate_programs: its calculator name and its
// variable data (from the length word on, as a .92p file holds them).
struct MadeProgram {
  std::string name;
  Bytes data;
};

// The benchmark's set of real-looking programs: REALISTIC_SIZES.size()
// Fargo programs of the sizes listed (200 bytes to 10 KB), each a body of
// 68000 functions (prologue, calls with their arguments pushed and popped,
// moves between registers and the stack frame, tests and branches, loops,
// epilogue) and read-only data (strings, word tables, bitmaps), with its
// relocation table and comment. The same bytes on every machine: the only
// source of chance is a std::mt19937 seeded with `seed`, and only its
// standardized output is used.
inline constexpr std::size_t REALISTIC_SIZES[] = {230,  410,  640,  900,  1200, 1550, 1900, 2350, 2800,
                                                  3300, 3900, 4500, 5200, 6000, 6900, 7900, 9600};
inline constexpr std::uint32_t REALISTIC_SEED = 1992;
// A set as people keep them, many of their programs small: 17 programs, 9
// of them under 1 KB, 42,970 bytes of variable data in all.
inline constexpr std::size_t SMALL_SIZES[] = {180,  260,  340,  420,  520,  610,  730,  850, 960,
                                              1400, 2100, 2900, 3800, 4900, 6200, 7600, 9200};
std::vector<MadeProgram> generate_programs(std::span<const std::size_t> sizes = REALISTIC_SIZES,
                                           std::uint32_t seed = REALISTIC_SEED);

// A TI-Graph Link program file (.92p) of a program made up above.
Bytes program_file(const MadeProgram& program);

}  // namespace prgpack::bench
