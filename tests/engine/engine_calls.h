// The engine's calls in the shape most tests check: each returns the size or
// count the call gives, -1 when it fails, and leaves the failure's code in
// `*code` when `code` is given (PACK_OK after a success). Header only, so that
// the tests of the tools and of the C library use it too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/engine.h"

namespace prgpack::engine::testing {

// compress_streams: the packed stream in `packed` (empty after a failure).
inline std::int32_t compress(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
                             std::vector<std::uint8_t>& packed, std::int32_t* code = nullptr) {
  const std::int32_t size = compress_streams(context, streams, packed);
  if (code != nullptr) *code = context.error;
  return size;
}

// compress_streams with the default options.
inline std::int32_t compress(std::span<const std::span<const std::uint8_t>> streams, std::vector<std::uint8_t>& packed,
                             std::int32_t* code = nullptr) {
  PackContext context;
  return compress(context, streams, packed, code);
}

// compress_streams of a single stream, with the default options.
inline std::int32_t compress_one(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& packed,
                                 std::int32_t* code = nullptr) {
  const std::span<const std::uint8_t> streams[1] = {data};
  return compress(streams, packed, code);
}

// decompress_stream: the stream's size.
inline std::int32_t decompress(DecodeContext& context, std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out, std::int32_t* code = nullptr) {
  const std::int32_t size = decompress_stream(context, packed, index, out);
  if (code != nullptr) *code = context.error;
  return size;
}

// decompress_stream in a context of its own.
inline std::int32_t decompress(std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out, std::int32_t* code = nullptr) {
  DecodeContext context;
  return decompress(context, packed, index, out, code);
}

// packed_stream_count in a context of its own.
inline std::int32_t stream_count(std::span<const std::uint8_t> packed, std::int32_t* code = nullptr) {
  DecodeContext context;
  const std::int32_t count = packed_stream_count(context, packed);
  if (code != nullptr) *code = context.error;
  return count;
}

// packed_stream_bytes in a context of its own: the bytes in `bytes` (empty
// after a failure), and the number of streams.
inline std::int32_t stream_bytes(std::span<const std::uint8_t> packed, std::vector<std::int32_t>& bytes,
                                 std::int32_t* code = nullptr) {
  DecodeContext context;
  const std::int32_t count = packed_stream_bytes(context, packed, bytes);
  if (code != nullptr) *code = context.error;
  return count;
}

}  // namespace prgpack::engine::testing
