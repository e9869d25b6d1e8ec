// The project's version.
#pragma once

namespace prgpack::core {

// "MAJOR.MINOR.PATCH", as the build gives it.
extern const char* const VERSION;

}  // namespace prgpack::core
