// A library with every kind of writable data and every kind of constant
// the engine may hold, for the test of check_no_mutable_state.cmake: the
// check must name exactly the writable ones.
#include <array>
#include <vector>

namespace prgpack::engine::fixture {

int counter = 0;                 // .bss
int limit = 5;                   // .data
thread_local int last_error = 0;  // .tbss: one per thread, but still state

constexpr std::array<int, 4> TABLE = {1, 2, 3, 4};  // constants
const char* const NAMES[] = {"a", "b"};            // .data.rel.ro: relocated once, then constant
extern const int COUNT = 2;

namespace {
int hidden = 0;  // internal linkage: still state
}  // namespace

int use(int i) { return TABLE[static_cast<unsigned>(i) % 4] + NAMES[i % 2][0] + COUNT + hidden++; }

int calls() {
  static int count = 0;  // a function-local static
  return ++count;
}

const std::vector<int>& table() {
  static const std::vector<int> values = {1, 2};  // const, but made at run time: storage and guard
  return values;
}

}  // namespace prgpack::engine::fixture
