#include "inputs.h"

#include <fstream>
#include <iterator>
#include <random>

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

}  // namespace prgpack::bench
