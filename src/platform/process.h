// The process as a whole: what a program sets up before it starts its work.
#pragma once

namespace prgpack::platform {

// Sets the C library's allocator up for a run that ends soon after its
// work: all threads share one arena, and large blocks come from the heap
// instead of mappings of their own. On glibc a thread that frees memory
// sets up an arena of its own (the compression's helpers free their thread
// state as they end) and takes it down again as it ends, and every large
// block is unmapped as it is freed; each of those changes of the address
// space costs every processor that ran the process a flush. Elsewhere it
// does nothing. Call it first thing in main.
void prepare_short_run();

}  // namespace prgpack::platform
