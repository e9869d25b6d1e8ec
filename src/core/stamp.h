// The moment an archive is stamped with.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace prgpack::core {

// The seconds a SOURCE_DATE_EPOCH value names: one or more decimal digits
// and nothing else, at most tigl::MAX_STAMP_SECONDS. Anything else (null,
// empty, a sign, white space, a fraction, trailing bytes, a larger number)
// names nothing.
std::optional<std::time_t> source_date_epoch_seconds(const char* value);

// The moment stamped into the archive, broken down: the SOURCE_DATE_EPOCH
// value `source_date_epoch` (null when unset) in UTC when it names one, so
// that the same inputs give the same file at any time and in any time zone;
// otherwise `now` in local time.
std::tm archive_time(const char* source_date_epoch, std::time_t now);

// The moment a pack stamps into its archive: archive_time of the
// environment's SOURCE_DATE_EPOCH and the clock now.
std::tm stamp_now();

}  // namespace prgpack::core
