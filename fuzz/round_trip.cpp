// Compression and decoding as a pair: the input is split into 1 to 256
// streams, packed with compress_streams, and every stream is decoded again
// and compared. Any difference aborts.
//
// Input layout: byte 0 gives the number of streams n (byte + 1); the next n
// bytes are the streams' shares of the rest (missing shares count 1, a zero
// share makes an empty stream); the rest is the streams' bytes, cut in
// proportion to the shares.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "check.h"
#include "engine/engine.h"

namespace {

// Larger inputs only slow the fuzzer down: the 16 passes scale with the input.
constexpr std::size_t LARGEST_INPUT = 64 * 1024;

using prgpack::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack::engine;
  if (size < 1 || size > LARGEST_INPUT) return 0;
  const std::size_t count = static_cast<std::size_t>(data[0]) + 1;
  const std::size_t header = std::min(count, size - 1);
  std::vector<std::uint64_t> ends(count);
  std::uint64_t total_share = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total_share += i < header ? data[1 + i] : 1;
    ends[i] = total_share;
  }
  const std::span<const std::uint8_t> payload(data + 1 + header, size - 1 - header);

  // Each stream in a heap block of its own, so that a read past a stream is a
  // read past a block.
  std::vector<std::vector<std::uint8_t>> streams(count);
  std::vector<std::span<const std::uint8_t>> views(count);
  std::size_t begin = 0;
  std::size_t total = 0;  // bytes in all streams: none when every share is zero
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = total_share == 0 ? 0 : static_cast<std::size_t>(payload.size() * ends[i] / total_share);
    streams[i].assign(payload.begin() + static_cast<std::ptrdiff_t>(begin),
                      payload.begin() + static_cast<std::ptrdiff_t>(end));
    views[i] = streams[i];
    total += streams[i].size();
    begin = end;
  }

  PackContext context;
  const prgpack::Result<std::vector<std::uint8_t>> compressed = compress_streams(context, views);
  if (!compressed) {
    // The only refusals possible here: nothing to code, or incompressible
    // data that push a stream's start beyond what the directory can hold.
    const prgpack::ErrorCode code = compressed.error().code;
    if (code == PACK_NO_DATA) check(total == 0);
    else check(code == PACK_OUTPUT_TOO_BIG && total > 32768);
    return 0;
  }
  check(total > 0);
  const std::vector<std::uint8_t>& packed = *compressed;
  DecodeContext decoder;
  const prgpack::Result<std::int32_t> counted = packed_stream_count(decoder, packed);
  check(counted && *counted == static_cast<std::int32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::uint8_t> out;
    check(decompress_stream(decoder, packed, static_cast<std::int32_t>(i), out).ok());
    check(out == streams[i]);
  }
  return 0;
}
