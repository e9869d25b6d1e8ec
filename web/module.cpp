// The page's WebAssembly module: libprgpack's C interface and nothing else.
// The linker keeps the functions the worker calls (EXPORTED_FUNCTIONS in
// web/CMakeLists.txt); everything else of the library is left out.
#include "prgpack.h"
