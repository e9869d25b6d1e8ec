// The progress values of one compression and where it looks for a cancel
// (engine-internal).
//
// The default mode reports the search's values as they are (the passes
// after it are quick). The denser packing spends nearly all its time after
// the search, so it counts its work in units and reports the share done: a
// unit is about a nanosecond of one core (each step timed alone on the
// sample programs), so the values rise about evenly with the time. The
// counts are of work done, never of time, so the values are the same on
// every machine and for any thread count.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace prgpack::engine {

// Units of the denser packing's steps: the search of one byte, one parse
// of one byte under a dense code, one weight table tried, one cut of the
// table (dense::cut_table), one default pass (parse and code; only the
// smallest pass is written) over one byte.
inline constexpr std::int64_t SEARCH_UNITS_PER_BYTE = 50;
inline constexpr std::int64_t DENSE_PARSE_UNITS_PER_BYTE = 8;
inline constexpr std::int64_t EVALUATION_UNITS = 9000;
inline constexpr std::int64_t CUT_UNITS = 40000;
inline constexpr std::int64_t PASS_UNITS_PER_BYTE = 7;

// The weight searches tell the meter of their tables and cuts (and look
// for a cancel) once per this many.
inline constexpr std::int64_t EVALUATION_BATCH = 100;
inline constexpr std::int64_t CUT_BATCH = 16;

// The most parses of every stream the denser packing makes for its
// adjusted table after its pass loop: two tables tried, then a parse per
// round of refinement.
inline constexpr std::int64_t DENSE_EXACT_PARSES = 5;

// A round of the designed table as the plan counts it: about the tables
// and cuts one takes on the sample programs, and its parse.
inline constexpr std::int64_t DESIGN_ROUND_EVALUATIONS = 5000;
inline constexpr std::int64_t DESIGN_ROUND_CUTS = 300;

class PackMeter {
 public:
  // Reports nothing and is never cancelled.
  PackMeter() = default;
  // For a compression of `total_bytes` with `options` (which must outlive it).
  PackMeter(const PackOptions& options, std::int64_t total_bytes);

  // Whether the caller has asked to stop. Any thread may look.
  bool cancelled() const;

  // The rest are called on the caller's thread only.

  // The search's value at a position (done * 999 / total bytes), as the
  // default mode reports it.
  void search_value(std::int32_t per_mille);

  // The denser packing's steps; nothing in the default mode. A stage that
  // ends early skips the rest of its share.
  void search_over();
  void dense_parse_done();                   // one parse of every stream
  void dense_loop_over();                    // the dense pass loop
  void tables_tried(std::int64_t count);     // weight tables evaluated
  void cuts_made(std::int64_t count);        // table cuts made
  void adjusted_over();                      // the adjusted table
  void design_round_over(int round);         // a round of the designed table, from 0
  void dense_over();
  void pass_done();                          // one pass of the pass loop

  // PROGRESS_DONE.
  void finish();

 private:
  void report(std::int32_t per_mille) const;
  void add(std::int64_t units);
  void reach(std::int64_t units);
  void show();

  const PackOptions* options_ = nullptr;
  bool dense_ = false;
  std::int64_t bytes_ = 0;
  // The units at the end of each stage, the last being the whole.
  std::int64_t search_end_ = 0;
  std::int64_t loop_end_ = 0;
  std::int64_t adjusted_end_ = 0;
  std::int64_t design_round_ = 0;  // the share of each round of the designed table
  std::int64_t dense_end_ = 0;
  std::int64_t total_ = 1;
  std::int64_t done_ = 0;
  std::int32_t shown_ = -1;  // the last value reported (dense mode)
};

}  // namespace prgpack::engine
