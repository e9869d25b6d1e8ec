/*
 * Turns an optional epoch text into a fixed UTC time, falling back to the given clock time in
 * local time when the text is refused.
 */
#include "core/stamp.h"

#include <cstdlib>
#include <limits>

#include "platform/clock.h"
#include "tigl/string_file.h"

namespace prgpack::core {

std::optional<std::time_t> source_date_epoch_seconds(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::int64_t seconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = seconds * 10 + (*c - '0');
    // Checked at every digit, so the sum never overflows.
    if (seconds > tigl::MAX_STAMP_SECONDS) return std::nullopt;
  }
  // Where time_t has 32 bits it ends at 2147483647, so a larger value is refused before the cast
  // could change it.
  if (seconds > std::numeric_limits<std::time_t>::max()) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

std::tm archive_time(const char* source_date_epoch, std::time_t now) {
  if (const std::optional<std::time_t> fixed = source_date_epoch_seconds(source_date_epoch)) {
    return tigl::utc_time(*fixed);
  }
  std::tm broken_down{};
  // After a failed conversion every field is zero, whatever the call had already written.
  if (!platform::local_time(now, broken_down)) broken_down = std::tm{};
  return broken_down;
}

std::tm stamp_now() { return archive_time(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr)); }

}  // namespace prgpack::core
