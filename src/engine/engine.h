// prgpack compression engine: packs up to 256 byte streams into one packed
// stream (a shared code table, a directory and one bit stream per input) and
// unpacks any one of them again.
//
// The engine keeps no state of its own: every call works in memory that it
// allocates and releases itself, or in a context the caller owns. Calls with
// different contexts may run on different threads at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/result.h"

namespace prgpack::engine {

inline constexpr int MAX_STREAMS = 256;
inline constexpr int PACK_PASSES = 16;
inline constexpr std::int32_t PROGRESS_DONE = 1000;

// The longest stream the packed format can describe (its size is a 16-bit field).
inline constexpr std::int32_t MAX_STREAM_SIZE = 65535;

// The engine's errors: the ErrorCode values 1 to 7, cancelled and internal,
// by the names the engine gives them. Every Error of the engine carries one
// of them and its pack_error_text as the message.
inline constexpr ErrorCode PACK_NO_MEMORY = ErrorCode::no_memory;
inline constexpr ErrorCode PACK_TOO_MANY_FILES = ErrorCode::too_many_files;
inline constexpr ErrorCode PACK_INPUT_TOO_BIG = ErrorCode::input_too_big;
inline constexpr ErrorCode PACK_OUTPUT_TOO_BIG = ErrorCode::output_too_big;
inline constexpr ErrorCode PACK_SIZE_MISMATCH = ErrorCode::size_mismatch;
inline constexpr ErrorCode PACK_NO_DATA = ErrorCode::no_data;  // nothing to code: no stream, or only empty ones
inline constexpr ErrorCode PACK_DAMAGED = ErrorCode::damaged;  // the packed stream handed to the decoder is damaged
inline constexpr ErrorCode PACK_CANCELLED = ErrorCode::cancelled;  // PackOptions::cancel was set
// PackOptions::check: a stream of the packed stream did not unpack to its input.
inline constexpr ErrorCode PACK_CHECK_FAILED = ErrorCode::internal;

// The message the tools print for an engine error.
constexpr const char* pack_error_text(ErrorCode code) {
  switch (code) {
    case PACK_NO_MEMORY: return "Not enough memory";
    case PACK_TOO_MANY_FILES: return "Too many files";
    case PACK_INPUT_TOO_BIG: return "Input file too big";
    case PACK_OUTPUT_TOO_BIG: return "Output file became too big (>65535 bytes)";
    case PACK_SIZE_MISMATCH: return "Unpacked size differs from the size in the directory";
    case PACK_NO_DATA: return "Nothing to compress";
    case PACK_DAMAGED: return "Packed stream is damaged";
    case PACK_CANCELLED: return "Packing cancelled";
    case PACK_CHECK_FAILED: return "Packed stream does not unpack to its input";
    default: return "Unknown compression error";
  }
}

// The same for a code given as its number (as the C interface's statuses are).
constexpr const char* pack_error_text(std::int32_t code) { return pack_error_text(static_cast<ErrorCode>(code)); }

// ---- Compression ------------------------------------------------------------

// Progress hook: called on the caller's thread, synchronously, with per-mille
// values below 1000 while the compression works, and once with
// PROGRESS_DONE when it is over (not after a cancel); the same values in the
// same order whatever the thread count. By default the values are those of
// the search, one every 128 positions of each stream (the passes that
// follow take a small share of the time and report nothing). With
// PackOptions::dense they rise, each value once, through the whole work:
// the search's values scaled into its share, then the dense pass loop, the
// weight search and the passes, counted by the parses and weight tables
// done (progress.h). `user` is the pointer given with the hook.
using ProgressFn = void (*)(std::int32_t per_mille, void* user);

struct PackOptions {
  // Threads that search, parse and code the streams, the caller's among
  // them: at most this many, 0 (or less) for at most one per core of the
  // machine, 1 for the caller's thread alone (no thread is started). Never
  // more than the work can use: one per stream at most, and no more than the
  // streams' bytes divided by the longest stream's (or by 16 KB when that is
  // more); threads the system will not start leave fewer. The packed bytes
  // and the progress values do not depend on it.
  int threads = 0;
  ProgressFn progress = nullptr;  // null: no progress is reported
  void* progress_user = nullptr;
  // A flag the caller may set, from any thread (the progress hook included),
  // to end the compression soon: it is looked at every 128 positions of the
  // search, between the steps of each pass, and before each parse and every
  // 100 weight tables of the denser packing. Once it is seen set, the call
  // frees everything and fails with PACK_CANCELLED. Null: never cancelled.
  const std::atomic<bool>* cancel = nullptr;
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
  // Before the last progress value, unpack every stream of the packed
  // stream again with the decoder (on the same threads) and compare it with
  // its input: the first stream that differs fails the call with
  // PACK_CHECK_FAILED, its index in Error::program; memory running out for
  // the check fails it with PACK_NO_MEMORY. The tools never write a packed
  // stream that has not passed it.
  bool check = false;
};

// What a caller keeps between compressions: its options, and what the last
// compression tells besides the packed stream. All working memory lives only
// inside a call.
struct PackContext {
  PackOptions options;
  // After a call that succeeded: the bytes of each stream's own bit stream
  // in the packed stream, in the order given (the code table and the
  // directory are shared). Emptied by a call that fails.
  std::vector<std::int32_t> stream_bytes;
};

// Packs the streams (in the order given) into one packed stream and returns
// it, or the Error that stopped it: PACK_TOO_MANY_FILES, PACK_NO_DATA,
// PACK_INPUT_TOO_BIG, PACK_OUTPUT_TOO_BIG, PACK_NO_MEMORY or PACK_CANCELLED.
Result<std::vector<std::uint8_t>> compress_streams(PackContext& context,
                                                   std::span<const std::span<const std::uint8_t>> streams);

// ---- Decoding ---------------------------------------------------------------

// The code tree and lookup table rebuilt from a code table (engine-internal).
struct DecodeTables;
struct DecodeTablesDeleter {
  void operator()(DecodeTables* tables) const noexcept;
};

// What a caller keeps between decodings: the tree of the code table it read
// last (unpacking every stream of one packed stream then builds it once).
struct DecodeContext {
  std::unique_ptr<DecodeTables, DecodeTablesDeleter> tables;  // made by the first call
};

// Unpacks stream `index` of a packed stream into `out`, which then holds
// exactly the stream's bytes. After PACK_SIZE_MISMATCH `out` holds what was
// decoded, padded to the stated size with zero bytes; after any other
// failure (PACK_DAMAGED, PACK_NO_MEMORY) it is empty. Damaged input of any
// kind ends in an Error, never in an access outside `packed`.
Status decompress_stream(DecodeContext& context, std::span<const std::uint8_t> packed, std::int32_t index,
                         std::vector<std::uint8_t>& out);

// The number of streams a packed stream holds (taken from its directory), or
// PACK_DAMAGED (or PACK_NO_MEMORY).
Result<std::int32_t> packed_stream_count(DecodeContext& context, std::span<const std::uint8_t> packed);

// The number of bytes each stream's bit stream takes, in stream order: from
// its bits_offset to the next stream's, the last one's to the end of
// `packed`. PACK_DAMAGED when the code table or the directory is damaged, or
// when a stream begins behind the next one or past the end of `packed`;
// PACK_NO_MEMORY is possible too.
Result<std::vector<std::int32_t>> packed_stream_bytes(DecodeContext& context, std::span<const std::uint8_t> packed);

}  // namespace prgpack::engine
