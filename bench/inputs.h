// Inputs of the benchmark: the variable data of TI-Graph Link program files
// and generated streams of the shapes that stress a match search.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace prgpack::bench
