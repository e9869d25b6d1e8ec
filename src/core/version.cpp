/*
 * Fixes the version text at compile time from a required macro.
 */
#include "core/version.h"

#ifndef PRGPACK_VERSION
#error "the build defines PRGPACK_VERSION from the project's version"
#endif

namespace prgpack::core {

const char* const VERSION = PRGPACK_VERSION;

}  // namespace prgpack::core
