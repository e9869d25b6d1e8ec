// The engine's decoder over arbitrary packed bytes. The first two bytes are
// the stream number (signed, high byte first), the rest is the packed
// stream, whose length is the input's. An Error is a handled input; a
// crash, a sanitizer report or a result that breaks the decoder's promises
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "check.h"
#include "engine/engine.h"

namespace {

using prgpack::fuzz::check;

// Decodes one stream and checks what the interface promises about the result.
void decode(std::span<const std::uint8_t> packed, std::int32_t index) {
  using namespace prgpack::engine;
  std::vector<std::uint8_t> out = {0xAA};  // must be replaced whatever happens
  DecodeContext context;
  const prgpack::Status status = decompress_stream(context, packed, index, out);
  if (status) {
    check(out.size() <= static_cast<std::size_t>(MAX_STREAM_SIZE));
    return;
  }
  check(status.error().message == pack_error_text(status.error().code));
  switch (status.error().code) {
    case PACK_SIZE_MISMATCH:
      check(out.size() <= static_cast<std::size_t>(MAX_STREAM_SIZE));
      break;
    case PACK_DAMAGED:
    case PACK_NO_MEMORY:
      check(out.empty());
      break;
    default:
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack::engine;
  if (size < 2) return 0;
  const auto index = static_cast<std::int16_t>(data[0] << 8 | data[1]);
  // The packed bytes in a buffer of their own, so that any read past them is
  // a read past a heap block.
  const std::vector<std::uint8_t> packed(data + 2, data + size);
  decode(packed, index);

  DecodeContext context;
  const prgpack::Result<std::int32_t> counted = packed_stream_count(context, packed);
  if (!counted) {
    check(counted.error().code == PACK_DAMAGED);
    return 0;
  }
  const std::int32_t count = *counted;
  check(count >= 1 && static_cast<std::size_t>(count) * 4 <= packed.size());
  // The last stream the directory claims and the first number beyond it; the
  // two index bytes reach the others. (Each call rebuilds the code tree, the
  // costly part, so the calls are few.)
  decode(packed, count - 1);
  decode(packed, count);
  return 0;
}
