// The system's local time.
#pragma once

#include <ctime>

namespace prgpack::platform {

// `seconds` as local time in `out`; false when the system cannot convert it.
bool local_time(std::time_t seconds, std::tm& out);

}  // namespace prgpack::platform
