// The console on POSIX systems: a terminal takes the bytes as they are.
#include <cstdio>

#include "platform/console.h"

namespace prgpack::platform {

void write_text(Stream stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream == Stream::output ? stdout : stderr);
}

int lost_console_write() { return 0; }

void prepare_console() {}
void restore_console() {}

}  // namespace prgpack::platform
