#include "engine/progress.h"

#include <algorithm>

#include "engine/dense.h"

namespace prgpack::engine {

PackMeter::PackMeter(const PackOptions& options, std::int64_t total_bytes)
    : options_(&options), dense_(options.dense), bytes_(total_bytes) {
  // The plan: every stage at its longest, but for the designed table's
  // rounds, which are planned as long as they usually are.
  const std::int64_t dense_parse = total_bytes * DENSE_PARSE_UNITS_PER_BYTE;
  search_end_ = total_bytes * SEARCH_UNITS_PER_BYTE;
  loop_end_ = search_end_ + PACK_PASSES * dense_parse;
  adjusted_end_ = loop_end_ + dense::DENSE_EVALUATIONS * EVALUATION_UNITS + DENSE_EXACT_PARSES * dense_parse;
  design_round_ = DESIGN_ROUND_EVALUATIONS * EVALUATION_UNITS + DESIGN_ROUND_CUTS * CUT_UNITS + dense_parse;
  dense_end_ = adjusted_end_ + dense::DESIGN_ROUNDS * design_round_;
  total_ = dense_end_ + PACK_PASSES * total_bytes * PASS_UNITS_PER_BYTE;
}

bool PackMeter::cancelled() const {
  return options_ != nullptr && options_->cancel != nullptr && options_->cancel->load(std::memory_order_relaxed);
}

void PackMeter::report(std::int32_t per_mille) const {
  if (options_ != nullptr && options_->progress != nullptr) options_->progress(per_mille, options_->progress_user);
}

void PackMeter::search_value(std::int32_t per_mille) {
  if (!dense_) {
    report(per_mille);
    return;
  }
  // Below search_end_: the search's last value is at most 999.
  done_ = search_end_ * per_mille / 1000;
  show();
}

void PackMeter::add(std::int64_t units) {
  if (!dense_) return;
  done_ += units;
  show();
}

void PackMeter::reach(std::int64_t units) {
  if (!dense_) return;
  done_ = std::max(done_, units);
  show();
}

// The share done, below 1000 until finish(), each value once, none after
// a cancel.
void PackMeter::show() {
  const auto value = static_cast<std::int32_t>(std::min<std::int64_t>(done_ * 1000 / total_, PROGRESS_DONE - 1));
  // A step may still count its work after a cancel, before it next looks.
  if (value <= shown_ || cancelled()) return;
  shown_ = value;
  report(value);
}

void PackMeter::search_over() { reach(search_end_); }
void PackMeter::dense_parse_done() { add(bytes_ * DENSE_PARSE_UNITS_PER_BYTE); }
void PackMeter::dense_loop_over() { reach(loop_end_); }
void PackMeter::tables_tried(std::int64_t count) { add(count * EVALUATION_UNITS); }
void PackMeter::cuts_made(std::int64_t count) { add(count * CUT_UNITS); }
void PackMeter::adjusted_over() { reach(adjusted_end_); }
void PackMeter::design_round_over(int round) { reach(adjusted_end_ + (round + 1) * design_round_); }
void PackMeter::dense_over() { reach(dense_end_); }
void PackMeter::pass_done() { add(bytes_ * PASS_UNITS_PER_BYTE); }
void PackMeter::finish() { report(PROGRESS_DONE); }

}  // namespace prgpack::engine
