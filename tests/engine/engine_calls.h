// The engine's calls in the shape most tests check: each returns the size or
// count the call gives, -1 when it fails, and leaves the failure's code in
// `*code` when `code` is given (NO_FAILURE after a success). Header only, so
// that the tests of the tools and of the C library use it too.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace prgpack {

// A failing check names a code by its number.
inline void PrintTo(ErrorCode code, std::ostream* out) { *out << static_cast<int>(code); }

}  // namespace prgpack

namespace prgpack::engine::testing {

// The code the calls below leave after a success.
inline constexpr ErrorCode NO_FAILURE{};

// The code of `result`, NO_FAILURE when it holds no Error.
template <typename T>
ErrorCode code_of(const Result<T>& result) {
  return result.ok() ? NO_FAILURE : result.error().code;
}

// compress_streams: the packed stream in `packed` (empty after a failure).
inline std::int32_t compress(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
                             std::vector<std::uint8_t>& packed, ErrorCode* code = nullptr) {
  Result<std::vector<std::uint8_t>> result = compress_streams(context, streams);
  if (code != nullptr) *code = code_of(result);
  if (!result) {
    packed.clear();
    return -1;
  }
  packed = std::move(result).value();
  return static_cast<std::int32_t>(packed.size());
}

// compress_streams with the default options.
inline std::int32_t compress(std::span<const std::span<const std::uint8_t>> streams, std::vector<std::uint8_t>& packed,
                             ErrorCode* code = nullptr) {
  PackContext context;
  return compress(context, streams, packed, code);
}

// compress_streams of a single stream, with the default options.
inline std::int32_t compress_one(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& packed,
                                 ErrorCode* code = nullptr) {
  const std::span<const std::uint8_t> streams[1] = {data};
  return compress(streams, packed, code);
}

// decompress_stream: the stream's size.
inline std::int32_t decompress(DecodeContext& context, std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out, ErrorCode* code = nullptr) {
  const Status status = decompress_stream(context, packed, index, out);
  if (code != nullptr) *code = code_of(status);
  return status.ok() ? static_cast<std::int32_t>(out.size()) : -1;
}

// decompress_stream in a context of its own.
inline std::int32_t decompress(std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out, ErrorCode* code = nullptr) {
  DecodeContext context;
  return decompress(context, packed, index, out, code);
}

// packed_stream_count in a context of its own.
inline std::int32_t stream_count(std::span<const std::uint8_t> packed, ErrorCode* code = nullptr) {
  DecodeContext context;
  const Result<std::int32_t> count = packed_stream_count(context, packed);
  if (code != nullptr) *code = code_of(count);
  return count.ok() ? *count : -1;
}

// packed_stream_bytes in a context of its own: the bytes in `bytes` (empty
// after a failure), and the number of streams.
inline std::int32_t stream_bytes(std::span<const std::uint8_t> packed, std::vector<std::int32_t>& bytes,
                                 ErrorCode* code = nullptr) {
  DecodeContext context;
  Result<std::vector<std::int32_t>> result = packed_stream_bytes(context, packed);
  if (code != nullptr) *code = code_of(result);
  if (!result) {
    bytes.clear();
    return -1;
  }
  bytes = std::move(result).value();
  return static_cast<std::int32_t>(bytes.size());
}

}  // namespace prgpack::engine::testing
