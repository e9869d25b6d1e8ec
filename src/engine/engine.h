// prgpack compression engine: packs up to 256 byte streams into one packed
// stream (a shared code table, a directory and one bit stream per input) and
// unpacks any one of them again.
//
// The engine keeps its working state in module-level variables: only one
// call (compression or decoding) may be in progress at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace prgpack::engine {

inline constexpr int MAX_STREAMS = 256;
inline constexpr int PACK_PASSES = 16;
inline constexpr std::int32_t PROGRESS_DONE = 1000;

// The longest stream the packed format can describe (its size is a 16-bit field).
inline constexpr std::int32_t MAX_STREAM_SIZE = 65535;

// Error codes left in pack_error.
enum PackError : std::int32_t {
  PACK_OK = 0,
  PACK_NO_MEMORY = 1,
  PACK_TOO_MANY_FILES = 2,
  PACK_INPUT_TOO_BIG = 3,
  PACK_OUTPUT_TOO_BIG = 4,
  PACK_SIZE_MISMATCH = 5,
  PACK_NO_DATA = 6,  // nothing to code: no stream, or only empty ones
  PACK_DAMAGED = 7,  // the packed stream handed to the decoder is damaged
};

// The last error code of compress_streams, compress_buffer or decompress_stream.
extern std::int32_t pack_error;

// Progress hook, called synchronously with per-mille values below 1000 while
// the streams are searched and once with PROGRESS_DONE when the passes are over.
// Null means no progress is reported.
using ProgressHook = void (*)(std::int32_t per_mille);
extern ProgressHook pack_progress;

// Packs the streams (in the order given) into one packed stream, stored in
// `packed`. Returns its size in bytes, or -1 with the reason in pack_error;
// on failure `packed` holds nothing the caller may use.
std::int32_t compress_streams(std::span<const std::span<const std::uint8_t>> streams,
                              std::vector<std::uint8_t>& packed);

// compress_streams with a single stream.
std::int32_t compress_buffer(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& packed);

// Unpacks stream `index` of a packed stream into `out`. Returns the stream's
// size, or -1 with the reason in pack_error. After PACK_SIZE_MISMATCH `out`
// holds what was decoded, padded to the stated size with zero bytes; after
// any other failure it is empty. Damaged input of any kind ends in an error
// code, never in an access outside `packed`.
std::int32_t decompress_stream(std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out);

// The number of streams a packed stream holds (taken from its directory), or
// -1 with PACK_DAMAGED when the code table or the directory is damaged.
std::int32_t packed_stream_count(std::span<const std::uint8_t> packed);

// The number of bytes each stream's bit stream takes, in stream order: from
// its bits_offset to the next stream's, the last one's to the end of
// `packed`. Returns the number of streams, or -1 with PACK_DAMAGED when the
// code table or the directory is damaged, or when a stream begins behind the
// next one or past the end of `packed` (then `bytes` is empty).
std::int32_t packed_stream_bytes(std::span<const std::uint8_t> packed, std::vector<std::int32_t>& bytes);

}  // namespace prgpack::engine
