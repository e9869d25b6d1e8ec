// The familiar interface of the engine: each call with a context made for
// it, the error code and the progress hook in two variables of the program.
// The engine itself (src/engine/) has no variable; this unit is a library of
// its own over it, so that only programs that use these names hold them.
#include "engine/engine.h"

namespace prgpack::engine {

std::int32_t pack_error = PACK_OK;
ProgressHook pack_progress = nullptr;

namespace {

void call_hook(std::int32_t per_mille, void* user) { (*static_cast<const ProgressHook*>(user))(per_mille); }

}  // namespace

std::int32_t compress_streams(std::span<const std::span<const std::uint8_t>> streams,
                              std::vector<std::uint8_t>& packed) {
  ProgressHook hook = pack_progress;
  PackContext context;
  if (hook != nullptr) {
    context.options.progress = call_hook;
    context.options.progress_user = &hook;
  }
  const std::int32_t size = compress_streams(context, streams, packed);
  pack_error = context.error;
  return size;
}

std::int32_t compress_buffer(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& packed) {
  const std::span<const std::uint8_t> streams[1] = {data};
  return compress_streams(streams, packed);
}

std::int32_t decompress_stream(std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out) {
  DecodeContext context;
  const std::int32_t size = decompress_stream(context, packed, index, out);
  pack_error = context.error;
  return size;
}

std::int32_t packed_stream_count(std::span<const std::uint8_t> packed) {
  DecodeContext context;
  const std::int32_t count = packed_stream_count(context, packed);
  pack_error = context.error;
  return count;
}

std::int32_t packed_stream_bytes(std::span<const std::uint8_t> packed, std::vector<std::int32_t>& bytes) {
  DecodeContext context;
  const std::int32_t count = packed_stream_bytes(context, packed, bytes);
  pack_error = context.error;
  return count;
}

}  // namespace prgpack::engine
