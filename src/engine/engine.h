// prgpack compression engine: packs up to 256 byte streams into one packed
// stream (a shared code table, a directory and one bit stream per input) and
// unpacks any one of them again.
//
// The engine keeps no state of its own: every call works in memory that it
// allocates and releases itself, or in a context the caller owns. Calls with
// different contexts may run on different threads at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace prgpack::engine {

inline constexpr int MAX_STREAMS = 256;
inline constexpr int PACK_PASSES = 16;
inline constexpr std::int32_t PROGRESS_DONE = 1000;

// The longest stream the packed format can describe (its size is a 16-bit field).
inline constexpr std::int32_t MAX_STREAM_SIZE = 65535;

// Error codes.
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

// The message the tools print for an error code.
constexpr const char* pack_error_text(std::int32_t code) {
  switch (code) {
    case PACK_NO_MEMORY: return "Not enough memory";
    case PACK_TOO_MANY_FILES: return "Too many files";
    case PACK_INPUT_TOO_BIG: return "Input file too big";
    case PACK_OUTPUT_TOO_BIG: return "Output file became too big (>65535 bytes)";
    case PACK_SIZE_MISMATCH: return "Unpacked size differs from the size in the directory";
    case PACK_NO_DATA: return "Nothing to compress";
    case PACK_DAMAGED: return "Packed stream is damaged";
    default: return "Unknown compression error";
  }
}

// ---- Compression ------------------------------------------------------------

// Progress hook: called on the caller's thread, synchronously, with per-mille
// values below 1000 while the streams are searched (the same values in the
// same order whatever the thread count) and once with PROGRESS_DONE when the
// passes are over. `user` is the pointer given with the hook.
using ProgressFn = void (*)(std::int32_t per_mille, void* user);

struct PackOptions {
  // Threads that search, parse and code the streams, the caller's among
  // them: 0 (or less) for one per core of the machine, 1 for the caller's
  // thread alone (no thread is started). Never more than one per stream;
  // threads the system will not start leave fewer. The packed bytes and the
  // progress values do not depend on it.
  int threads = 0;
  ProgressFn progress = nullptr;  // null: no progress is reported
  void* progress_user = nullptr;
  // Denser packing, slower (prgpack -x): besides the passes, a search for
  // the stored weights that make the whole packed stream smallest, its code
  // table included. Its packed stream is kept only when strictly smaller
  // than the passes' one, so it is never larger; every decoder reads it, as
  // the tree is the one every decoder builds from the stored weights. The
  // search ends after at most a fixed number of steps, so the bytes are the
  // same on every machine. Its table gives more symbols a code, so the packed
  // stream's space word (the memory a loader reserves for the tree) may be
  // up to about 1 KB larger.
  bool dense = false;
};

// What a caller keeps between compressions: its options and the outcome of
// its last call. All working memory lives only inside a call.
struct PackContext {
  PackOptions options;
  std::int32_t error = PACK_OK;  // the last call's error code
};

// Packs the streams (in the order given) into one packed stream, stored in
// `packed`. Returns its size in bytes, or -1 with the reason in
// context.error; on failure `packed` is empty.
std::int32_t compress_streams(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
                              std::vector<std::uint8_t>& packed);

// ---- Decoding ---------------------------------------------------------------

// The code tree and lookup table rebuilt from a code table (engine-internal).
struct DecodeTables;
struct DecodeTablesDeleter {
  void operator()(DecodeTables* tables) const noexcept;
};

// What a caller keeps between decodings: the tree of the code table it read
// last (unpacking every stream of one packed stream then builds it once)
// and the outcome of its last call.
struct DecodeContext {
  std::unique_ptr<DecodeTables, DecodeTablesDeleter> tables;  // made by the first call
  std::int32_t error = PACK_OK;
};

// Unpacks stream `index` of a packed stream into `out`. Returns the stream's
// size, or -1 with the reason in context.error. After PACK_SIZE_MISMATCH
// `out` holds what was decoded, padded to the stated size with zero bytes;
// after any other failure it is empty. Damaged input of any kind ends in an
// error code, never in an access outside `packed`.
std::int32_t decompress_stream(DecodeContext& context, std::span<const std::uint8_t> packed,
                               std::int32_t index, std::vector<std::uint8_t>& out);

// The number of streams a packed stream holds (taken from its directory), or
// -1 with PACK_DAMAGED (or PACK_NO_MEMORY) in context.error.
std::int32_t packed_stream_count(DecodeContext& context, std::span<const std::uint8_t> packed);

// The number of bytes each stream's bit stream takes, in stream order: from
// its bits_offset to the next stream's, the last one's to the end of
// `packed`. Returns the number of streams, or -1 with PACK_DAMAGED when the
// code table or the directory is damaged, or when a stream begins behind the
// next one or past the end of `packed` (then `bytes` is empty); PACK_NO_MEMORY
// is possible too.
std::int32_t packed_stream_bytes(DecodeContext& context, std::span<const std::uint8_t> packed,
                                 std::vector<std::int32_t>& bytes);

}  // namespace prgpack::engine
