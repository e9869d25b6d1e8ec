// The C interface of libprgpack against the two tools: the same archive
// bytes and statistics line as prgpack, the same messages for every refusal,
// the same listing, test report, file names and program files as prgunpack.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_support.h"
#include "c_api_support.h"
#include "core/packer.h"
#include "damaged.h"
#include "run_prgunpack.h"
#include "engine/engine.h"
#include "tigl/string_file.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

// Most tests take one of two routes with the same input. Files written into `dir` go through
// prgpack or prgunpack as a separate process, while the same bytes go through packer_of and pack,
// or through prgpack_archive_load, in this process; bytes, messages and reports are then compared.
// An archive carries a time stamp, so both routes must be given the same time before their bytes
// can be equal. The tests share no handles, but the chosen binary and SOURCE_DATE_EPOCH belong to
// the whole process and outlast a test that sets them.
class CApi : public ::testing::Test {
 protected:
  // The tools run with this as their working directory, so archive names can be given without a
  // path. The test framework builds a new fixture object for each test, so files do not carry over
  // from one test to the next.
  TempDir dir;

  // Writes the files and runs prgpack on them in the order given, with the
  // time stamp fixed as prgpack_packer_set_time fixes it.
  RunResult run_prgpack_on(const std::vector<Bytes>& files, const std::string& archive, bool with_comments,
                           bool dense = false) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Files are named by their index, in0.92p, in1.92p and so on, because the sets contain
      // programs with equal names and names with a slash. The name an archive stores comes from
      // inside the file, so these names do not reach the compared bytes.
      const std::string name = "in" + std::to_string(i) + ".92p";
      write_file(dir / name, files[i]);
      args.push_back(name);
    }
    args.push_back("-o" + archive);
    if (!with_comments) args.push_back("-n");
    if (dense) args.push_back("-x");
    // run_prgpack takes no program path as an argument; this variable selects it and has to be set
    // before the call.
    binary_under_test = PRGPACK_PATH;
    // XYZ-14 is a zone 14 hours ahead of UTC, as the sign in TZ counts the other way round. A
    // stamp made from local time would read 04:07:09 on 6 March instead of 14:07:09 on 5 March, so
    // equal bytes also show that the tool renders the epoch as UTC.
    return run_prgpack(args, dir.path().string(), RLIM_INFINITY,
                       {{"SOURCE_DATE_EPOCH", std::to_string(FIFTH_OF_MARCH_1999)}, {"TZ", "XYZ-14"}});
  }

  // The library and the tool pack the same files, in the same order: the
  // same bytes, the same statistics line.
  void expect_same_as_tool(const std::vector<Bytes>& files, bool with_comments, bool dense = false) {
    const RunResult r = run_prgpack_on(files, "same.92s", with_comments, dense);
    // An ASSERT in this helper returns from the helper only. The calling test goes on with its
    // next set, so one call can fail and the later ones still run.
    ASSERT_EQ(r.status, 0) << r.err;
    const Packer p = packer_of(files, with_comments, dense);
    const Packed packed = pack(p.get(), "same.92s");
    ASSERT_EQ(packed.status, PRGPACK_OK) << packed.message;
    EXPECT_EQ(packed.file, read_file(dir / "same.92s"));
    // The stamp is the 24 bytes from offset 32 up to, not including, 56. Checking it against a
    // literal catches the case where library and tool agree on a wrong time.
    EXPECT_EQ(std::string(packed.file.begin() + 32, packed.file.begin() + 56), "Fri Mar  5 14:07:09 1999");
    // last_line keeps the final newline, so the library's statistics text must end in one as well.
    EXPECT_EQ(prgpack_packer_statistics(p.get()), last_line(r.out));
  }
};

// ---- Packing ---------------------------------------------------------------

TEST_F(CApi, ExamplesGiveTheGoldenArchiveWithAFixedTime) {
  std::vector<Bytes> files = read_all(example_paths());
  // The count is checked first so that an empty or incomplete examples folder shows up as that,
  // and not as a difference in the archive bytes.
  ASSERT_EQ(files.size(), 4u);
  std::reverse(files.begin(), files.end());  // the archive orders them itself
  const Packer p = packer_of(files);
  const Packed packed = pack(p.get(), "some/dir/examples.92s");
  ASSERT_EQ(packed.status, PRGPACK_OK) << packed.message;
  EXPECT_EQ(packed.message, "");
  Bytes golden = read_file(std::string(PRGUNPACK_TEST_DATA_DIR) + "/golden/examples.92s");
  const std::string stamp = "Fri Mar  5 14:07:09 1999";
  // The stored archive has a stamp of its own, so its 24 bytes are overwritten before the
  // comparison. All other bytes are compared as they stand, which means that nothing else in the
  // file, its checksum included, may depend on the time.
  std::copy(stamp.begin(), stamp.end(), golden.begin() + 32);
  EXPECT_EQ(packed.file, golden);
  // The ratio is the part saved, not the part left: 1261 / 2727 is 46.24%, and 100 - 46.24 gives
  // 53.76%.
  EXPECT_STREQ(prgpack_packer_statistics(p.get()),
               "  2727 bytes in 4 files compressed to 1261 bytes. Ratio: 53.76%\n");
}

TEST_F(CApi, SameBytesAsTheTool) {
  expect_same_as_tool(read_all(example_paths()), true);
  expect_same_as_tool(read_all(example_paths()), false);
  expect_same_as_tool(tricky_programs(), true);
  expect_same_as_tool(tricky_programs(), false);
  const std::vector<std::string> samples = sample_paths();
  // A missing sample would only make the comparison below weaker without failing it, so the size
  // of the set is fixed here.
  ASSERT_EQ(samples.size(), 14u);
  expect_same_as_tool(read_all(samples), true);
}

// prgpack_packer_set_dense is prgpack -x; a nonzero value sets it, zero
// clears it again.
TEST_F(CApi, DenseGivesTheBytesOfTheToolsX) {
  expect_same_as_tool(read_all(example_paths()), true, true);
  expect_same_as_tool(tricky_programs(), false, true);
  expect_same_as_tool(read_all(sample_paths()), true, true);

  // One packer is packed three times with the option on, off and on again. This shows that a pack
  // does not use up the programs and that each pack reads the option anew. The last comparison,
  // with a packer that was never dense, shows that nothing of the dense pack stays behind.
  const Packer p = packer_of(read_all(example_paths()), true, true);
  const Packed dense = pack(p.get());
  prgpack_packer_set_dense(p.get(), 0);
  const Packed plain = pack(p.get());
  prgpack_packer_set_dense(p.get(), 7);
  EXPECT_EQ(pack(p.get()).file, dense.file);
  // Without this check the test would also pass if the option had no effect at all, since the
  // three results would simply be equal.
  EXPECT_LT(dense.file.size(), plain.file.size());
  const Packer fresh = packer_of(read_all(example_paths()));
  EXPECT_EQ(plain.file, pack(fresh.get()).file);
}

TEST_F(CApi, ProgramsKeepTheirAddOrderAndReportTheirArchivePlace) {
  const Packer p = packer_of(tricky_programs());
  ASSERT_EQ(prgpack_packer_count(p.get()), 9u);
  // Byte order of the names, equal names in the order added.
  const std::vector<std::size_t> expected = {7, 5, 3, 8, 6, 2, 4, 1, 0};
  // The table goes from add index to archive place. `Zeta' (index 8) comes first because capitals
  // sort before small letters, then `a/b' (7), `ab' (5), `abc' (2), `eightchr' (6), the two `same'
  // (1, 4), `zeta' (0). The name with 0xE9 (3) is last only if bytes compare as unsigned; as
  // signed values it would be first.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(prgpack_packer_position(p.get(), i), expected[i]) << i;
  }
  EXPECT_STREQ(prgpack_packer_name(p.get(), 0), "zeta");
  EXPECT_STREQ(prgpack_packer_comment(p.get(), 0), "last by name");
  EXPECT_STREQ(prgpack_packer_name(p.get(), 6), "eightchr");
  EXPECT_STREQ(prgpack_packer_comment(p.get(), 2), "");
  EXPECT_EQ(prgpack_packer_size(p.get(), 2), program_of(tricky_programs()[2]).data.size());
  // Nine programs have the indexes 0 to 8, so 9 is the first invalid one. Texts answer with a null
  // pointer, the size with 0 and the position with the largest size_t, because 0 is a valid
  // position.
  EXPECT_EQ(prgpack_packer_name(p.get(), 9), nullptr);
  EXPECT_EQ(prgpack_packer_comment(p.get(), 9), nullptr);
  EXPECT_EQ(prgpack_packer_size(p.get(), 9), 0u);
  EXPECT_EQ(prgpack_packer_position(p.get(), 9), static_cast<size_t>(-1));

  // Removing one moves the later ones up, in add order and in the archive.
  ASSERT_EQ(prgpack_packer_remove(p.get(), 1), PRGPACK_OK);
  EXPECT_STREQ(prgpack_packer_name(p.get(), 1), "abc");
  // The second `same' was index 4 at place 6. With index 1 gone it is index 3, and only Zeta, a/b,
  // ab, abc and eightchr stand before it, which gives place 5.
  EXPECT_EQ(prgpack_packer_position(p.get(), 3), 5u);  // the second "same", alone now
  // Eight programs are left, so index 8 is just past the end. The refusal must leave the list
  // alone, as the count below shows.
  EXPECT_EQ(prgpack_packer_remove(p.get(), 8), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_count(p.get()), 8u);
}

TEST_F(CApi, ProgramsGivenByNameAndDataPackLikeTheirFiles) {
  const std::vector<Bytes> files = tricky_programs();
  const Packer from_files = packer_of(files);
  // This packer gets neither the comment nor the dense setting, while packer_of sets comments on
  // and dense off. Equal archives therefore also pin these two as the defaults of a new packer.
  const Packer from_data = new_packer();
  for (const Bytes& file : files) {
    const ProgramEntry program = program_of(file);
    ASSERT_EQ(prgpack_packer_add_program(from_data.get(), program.name.data(), program.data.data(),
                                         program.data.size()),
              PRGPACK_OK)
        << prgpack_packer_message(from_data.get());
  }
  prgpack_packer_set_time(from_data.get(), FIFTH_OF_MARCH_1999);
  EXPECT_EQ(pack(from_data.get()).file, pack(from_files.get()).file);
}

// A program too big for the packed format is PRGPACK_INPUT_TOO_BIG, every
// other refusal PRGPACK_BAD_PROGRAM.
TEST_F(CApi, ReaderRefusalsGiveTheReadersMessage) {
  // The same packer takes all the refused files. A refused file must leave nothing in it, which
  // the count of 0 after the loop proves, and must not stop it from accepting a good one.
  const Packer p = new_packer();
  for (const Refusal& refusal : reader_refusals()) {
    const Bytes file = refusal.make();
    // The expected status is derived from the message text, so a change to the wording of `Input
    // file too big' has to be made here too.
    const int status =
        std::string(refusal.message) == "Input file too big" ? PRGPACK_INPUT_TOO_BIG : PRGPACK_BAD_PROGRAM;
    // An empty file is bytes too: a pointer to none (NULL is no file at all).
    const std::uint8_t none = 0;
    EXPECT_EQ(prgpack_packer_add_file(p.get(), file.empty() ? &none : file.data(), file.size()), status)
        << refusal.label;
    EXPECT_STREQ(prgpack_packer_message(p.get()), refusal.message) << refusal.label;
  }
  EXPECT_EQ(prgpack_packer_count(p.get()), 0u);
  // A good file afterwards clears the message.
  const Bytes good = program_file("ok", Fargo::v1, "fine");
  EXPECT_EQ(prgpack_packer_add_file(p.get(), good.data(), good.size()), PRGPACK_OK);
  EXPECT_STREQ(prgpack_packer_message(p.get()), "");
}

TEST_F(CApi, ProgramDataRefusals) {
  const Packer p = new_packer();
  const Bytes good = fargo_data(Fargo::v2, "c");
  struct Case {
    const char* name;
    Bytes data;
    int status;
    const char* message;
  };
  Bytes big = fargo_data(Fargo::v1, "big", Bytes(65535, 0x4e));
  const std::vector<Case> cases = {
      {"ninechars", good, PRGPACK_BAD_ARGUMENT, "Program name longer than 8 characters"},
      {"big", big, PRGPACK_INPUT_TOO_BIG, "Input file too big"},
      {"", good, PRGPACK_BAD_ARGUMENT, "Empty program name"},
      {"plain", Bytes{0x00, 0x04, 1, 2, 3, 4}, PRGPACK_BAD_PROGRAM,
       "File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"short", Bytes{0x00, 0x04, 0x00, 'P', '1', '0'}, PRGPACK_BAD_PROGRAM,
       "Program data too short for a Fargo 0.1.x program"},
  };
  // The cases run on one packer, which must still be empty afterwards. The last call of the test
  // then adds a valid program to it, so earlier refusals do not make later calls fail.
  for (const Case& c : cases) {
    EXPECT_EQ(prgpack_packer_add_program(p.get(), c.name, c.data.data(), c.data.size()), c.status) << c.name;
    EXPECT_STREQ(prgpack_packer_message(p.get()), c.message) << c.name;
  }
  // Null pointers for the name, the data and the file are refused as bad arguments before anything
  // is added. The data calls claim 10 bytes, so reading before checking would touch a null
  // pointer.
  EXPECT_EQ(prgpack_packer_add_program(p.get(), nullptr, good.data(), good.size()), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_add_program(p.get(), "x", nullptr, 10), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_add_file(p.get(), nullptr, 10), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_count(p.get()), 0u);
  EXPECT_EQ(prgpack_packer_add_program(p.get(), "c", good.data(), good.size()), PRGPACK_OK);
  EXPECT_STREQ(prgpack_packer_name(p.get(), 0), "c");
}

// What ends a pack, each with the tool's message and no archive.
TEST_F(CApi, PackRefusals) {
  const Bytes small = program_file("p", Fargo::v1, "");
  Bytes random_code(40000);
  // The fixed seed gives the same bytes in each run. Random bytes hardly compress, so three
  // programs of 40000 bytes need far more than 65535 bytes when packed, although one of them alone
  // fits.
  std::mt19937 random(7);
  for (auto& b : random_code) b = static_cast<std::uint8_t>(random());
  const Bytes noise = program_file("noise", fargo_data(Fargo::v1, "n", random_code));
  // With 220 programs the comments alone take 220 * 300 = 66000 bytes, just past 65535. The
  // programs' code is small, so this reaches the comment limit without reaching the one for packed
  // bits.
  const Bytes wordy = program_file("p", Fargo::v1, std::string(300, 'c'));

  struct Case {
    const char* label;
    std::vector<Bytes> files;
    const char* archive_name;
    int status;
    const char* message;
  };
  // Limits on the whole archive are reported by the pack, not while adding: packer_of expects each
  // add to succeed, even the 257th. The two cases without programs show the order of the checks.
  // With a good name the result is `Nothing to compress', but with `dir\\' the name is refused
  // first.
  const std::vector<Case> cases = {
      {"nothing added", {}, "a.92s", PRGPACK_NO_DATA, "Nothing to compress"},
      {"257 programs", std::vector<Bytes>(257, small), "a.92s", PRGPACK_TOO_MANY_FILES, "Too many files"},
      {"comments past 65535 bytes", std::vector<Bytes>(220, wordy), "a.92s", PRGPACK_ARCHIVE_TOO_BIG,
       "Outut file became too big (>65535 bytes)"},
      {"bits beginning past 65535 bytes", {noise, noise, noise}, "a.92s", PRGPACK_OUTPUT_TOO_BIG,
       "Output file became too big (>65535 bytes)"},
      {"no archive name", {small}, "", PRGPACK_BAD_ARGUMENT, "No archive name given"},
      {"a null archive name", {small}, nullptr, PRGPACK_BAD_ARGUMENT, "No archive name given"},
      {"archive name of 512 characters", {small}, nullptr, PRGPACK_BAD_ARGUMENT,
       "Output file name too long (at most 511 characters)"},
      {"an archive name without a stem", {small}, ".92s", PRGPACK_BAD_ARGUMENT,
       "Output file name `.92s' gives no variable name"},
      {"a folder as the archive name", {small}, "some/dir/", PRGPACK_BAD_ARGUMENT,
       "Output file name `some/dir/' gives no variable name"},
      {"a folder and nothing to pack", {}, "dir\\", PRGPACK_BAD_ARGUMENT,
       "Output file name `dir\\' gives no variable name"},
  };
  const std::string long_name(512, 'n');
  for (const Case& c : cases) {
    const Packer p = packer_of(c.files);
    const char* name = c.archive_name;
    // The table cannot hold the long name, so its row has a null pointer and is recognised by its
    // label. Renaming the label would turn this row into a second test of the null name, and its
    // expected message would no longer match.
    if (std::strcmp(c.label, "archive name of 512 characters") == 0) name = long_name.c_str();
    const Packed packed = pack(p.get(), name);
    EXPECT_EQ(packed.status, c.status) << c.label;
    EXPECT_EQ(packed.message, c.message) << c.label;
    // After a failed pack there are no figures: the statistics are an empty string, not null, and
    // the packed size is 0 even where program 0 exists.
    EXPECT_STREQ(prgpack_packer_statistics(p.get()), "") << c.label;
    EXPECT_EQ(prgpack_packer_packed_size(p.get(), 0), 0u) << c.label;
  }
  // The limits themselves pass.
  EXPECT_EQ(pack(packer_of(std::vector<Bytes>(256, small)).get()).status, PRGPACK_OK);
  // 511 characters is the longest name accepted, one less than the refused name above. The
  // temporary packer lives until the end of the full expression, so its raw pointer is valid
  // during the pack.
  EXPECT_EQ(pack(packer_of({small}).get(), std::string(511, 'n').c_str()).status, PRGPACK_OK);

  // The tool says the same.
  EXPECT_EQ(run_prgpack_on({noise, noise, noise}, "a.92s", true).err,
            error_text("Output file became too big (>65535 bytes)"));

  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(prgpack_packer_pack(nullptr, "a", &out, &size), PRGPACK_BAD_ARGUMENT);
  const Packer p = packer_of({small});
  EXPECT_EQ(prgpack_packer_pack(p.get(), "a", nullptr, &size), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_pack(p.get(), "a", &out, nullptr), PRGPACK_BAD_ARGUMENT);
}

// The fixed time is written as UTC for any count of seconds from 1970 to
// the end of 9999, as gmtime renders it; any other count makes the pack fail.
TEST_F(CApi, FixedTimesAreWrittenAsUtc) {
  const Bytes file = program_file("t", Fargo::v1, "");
  // The dates around February cover both century rules. 2000 is a leap year, so 951782400 is 29
  // February; 2100 is not, so the day after 28 February, 4107542400, must come out as 1 March.
  std::vector<std::int64_t> times = {0, FIFTH_OF_MARCH_1999, 951782400 /* 2000-02-29 */,
                                     4107456000 /* 2100-02-28 */, 4107542400,
                                     253402300799 /* 9999-12-31 23:59:59 */};
  std::mt19937_64 random(11);
  // The remainder lies between 0 and 253402300799, so each random time falls inside the accepted
  // range, with the last second of 9999 as the highest possible value.
  for (int i = 0; i < 300; ++i) times.push_back(static_cast<std::int64_t>(random() % 253402300800ULL));
  const Packer p = packer_of({file});
  // The refused times are tried first on the packer that the valid ones use later, so a refusal
  // must not stick. 253402300800 is the first second of the year 10000, whose five digits would
  // not fit into the 24-byte stamp.
  for (const std::int64_t t : {std::int64_t{-1}, std::int64_t{-62135596800} /* year 1 */, std::int64_t{253402300800},
                               std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    prgpack_packer_set_time(p.get(), t);
    const Packed refused = pack(p.get());
    EXPECT_EQ(refused.status, PRGPACK_BAD_ARGUMENT) << t;
    EXPECT_EQ(refused.message, "Time out of range") << t;
  }
  for (const std::int64_t t : times) {
    prgpack_packer_set_time(p.get(), t);
    const Packed packed = pack(p.get());
    ASSERT_EQ(packed.status, PRGPACK_OK);
    const std::time_t seconds = static_cast<std::time_t>(t);
    std::tm utc{};
    ASSERT_NE(::gmtime_r(&seconds, &utc), nullptr);
    EXPECT_EQ(std::string(packed.file.begin() + 32, packed.file.begin() + 56), tigl::time_stamp(utc)) << t;
  }
}

// Without a fixed time the library stamps what the tool stamps: the time
// SOURCE_DATE_EPOCH names, else the local time.
TEST_F(CApi, WithoutAFixedTimeTheArchiveHasTheToolsTime) {
  ::setenv("SOURCE_DATE_EPOCH", "920642829", 1);
  // packer_of fixes the same second that SOURCE_DATE_EPOCH names at this point, so this archive is
  // the reference for the packer without a fixed time.
  const Bytes examples = pack(packer_of(read_all(example_paths())).get(), "examples.92s").file;
  const Packer unfixed = new_packer();
  for (const Bytes& file : read_all(example_paths())) {
    ASSERT_EQ(prgpack_packer_add_file(unfixed.get(), file.data(), file.size()), PRGPACK_OK);
  }
  EXPECT_EQ(pack(unfixed.get(), "examples.92s").file, examples);
  ::setenv("SOURCE_DATE_EPOCH", "not a number", 1);
  // The packer is the one used above, so the changed variable only has an effect if it is read at
  // each pack. A value that is no number falls back to the clock. The exact time is not known
  // here, so only the form of the stamp is checked.
  const Packed local = pack(unfixed.get(), "examples.92s");
  EXPECT_TRUE(is_time_stamp(std::string(local.file.begin() + 32, local.file.begin() + 56)));
  ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(CApi, WithoutAFixedTimeOrSourceDateEpochTheArchiveHasTheLocalTime) {
  ::unsetenv("SOURCE_DATE_EPOCH");
  const Packer p = new_packer();
  const Bytes file = program_file("t", Fargo::v1, "");
  ASSERT_EQ(prgpack_packer_add_file(p.get(), file.data(), file.size()), PRGPACK_OK);
  // The clock can move on during the pack, so it is read before and after, and a stamp for any
  // second between the two readings is accepted. If the readings are 100 and 101, both are tried.
  const std::time_t before = std::time(nullptr);
  const Packed packed = pack(p.get());
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(packed.status, PRGPACK_OK);
  const std::string stamp(packed.file.begin() + 32, packed.file.begin() + 56);
  std::tm local{};
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t) {
    ASSERT_NE(::localtime_r(&t, &local), nullptr);
    matched = matched || stamp == tigl::time_stamp(local);
  }
  EXPECT_TRUE(matched) << stamp;
}

// The progress values are the engine's, in the same order, with the user
// pointer; the packed sizes are each program's own bits.
TEST_F(CApi, ProgressAndPackedSizes) {
  const std::vector<Bytes> files = read_all(example_paths());
  struct Seen {
    std::vector<int> values;
  } seen;
  const Packer p = packer_of(files);
  // A lambda without captures converts to the plain function pointer the C interface takes; the
  // results therefore travel through the user pointer. `seen' is declared before the packer and so
  // outlives it.
  prgpack_packer_set_progress(
      p.get(),
      [](int per_mille, void* user) { static_cast<Seen*>(user)->values.push_back(per_mille); }, &seen);
  const Packed packed = pack(p.get());
  ASSERT_EQ(packed.status, PRGPACK_OK);

  // The engine alone on the same streams, in archive order.
  static std::vector<int> engine_values;
  // The engine's callback here ignores its user pointer and can reach the vector without a capture
  // because it is static. Being static it keeps its content when the test is repeated in one
  // process, so it is emptied first.
  engine_values.clear();
  InputList programs;
  for (const Bytes& f : files) programs.push_back(program_of(f));
  std::vector<const ProgramEntry*> entries;
  // The pointers, and the spans taken below, refer to elements of `programs'. They are collected
  // only after it is filled, so that no later push_back can move what they point to.
  for (const ProgramEntry& e : programs) entries.push_back(&e);
  std::vector<std::span<const std::uint8_t>> streams;
  for (const std::size_t index : core::archive_order(entries)) streams.emplace_back(programs[index].data);
  Bytes engine_packed;
  engine::PackContext context;
  context.options.progress = [](std::int32_t v, void*) { engine_values.push_back(v); };
  ASSERT_GT(engine::testing::compress(context, streams, engine_packed), 0);
  EXPECT_EQ(seen.values, engine_values);
  ASSERT_FALSE(seen.values.empty());
  EXPECT_EQ(seen.values.back(), 1000);

  std::vector<std::int32_t> bits;
  ASSERT_EQ(engine::testing::stream_bytes(engine_packed, bits), 4);
  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t position = prgpack_packer_position(p.get(), i);
    // `bits' is in archive order while the library is asked by add index, so the position
    // translates between the two. Using `i' for both would compare different programs wherever the
    // orders differ.
    EXPECT_EQ(prgpack_packer_packed_size(p.get(), i), static_cast<std::size_t>(bits[position])) << i;
    EXPECT_GT(prgpack_packer_packed_size(p.get(), i), 0u) << i;
    total += prgpack_packer_packed_size(p.get(), i);
  }
  // The bits fill the packed stream behind its table and directory.
  EXPECT_LT(total, engine_packed.size() - 4 * files.size());
  // Together the two bounds leave a window: with four files the sum must be below the packed size
  // less 16 and above the packed size less 662. A program counted twice or left out would normally
  // fall outside it.
  EXPECT_GT(total, engine_packed.size() - 4 * files.size() - 642 - 4);

  // Changing the programs forgets the figures of the last pack.
  ASSERT_EQ(prgpack_packer_remove(p.get(), 0), PRGPACK_OK);
  EXPECT_EQ(prgpack_packer_packed_size(p.get(), 0), 0u);
  EXPECT_STREQ(prgpack_packer_statistics(p.get()), "");
}

// ---- Reading archives ------------------------------------------------------

TEST_F(CApi, ListingAndTestReportAreTheUnpackers) {
  for (const bool with_comments : {true, false}) {
    const std::vector<Bytes> files = tricky_programs();
    const Packed packed = pack(packer_of(files, with_comments).get(), "t.92s");
    ASSERT_EQ(packed.status, PRGPACK_OK);
    write_file(dir / "t.92s", packed.file);

    const Archive a = new_archive();
    ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK)
        << prgpack_archive_message(a.get());
    EXPECT_STREQ(prgpack_archive_message(a.get()), "");
    ASSERT_EQ(prgpack_archive_count(a.get()), files.size());
    EXPECT_EQ(prgpack_archive_checked(a.get()), files.size());

    // The same lines, but for the one character beyond ASCII among them:
    // the library gives the stored byte (0xE9), prgunpack shows the
    // calculator's character, e acute, in UTF-8.
    const auto as_shown = [](std::string stored) {
      // The search goes on two bytes later because the one byte 0xE9 has become the two bytes 0xC3
      // 0xA9.
      for (std::size_t at = stored.find('\xE9'); at != std::string::npos; at = stored.find('\xE9', at + 2)) {
        stored.replace(at, 1, "\xC3\xA9");
      }
      return stored;
    };
    const RunResult listed = run_prgunpack({"t.92s", "-l"}, dir.path().string());
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(as_shown(prgpack_archive_listing(a.get(), "t.92s")), below_banner(listed.out));
    const RunResult tested = run_prgunpack({"t.92s", "-t"}, dir.path().string());
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(as_shown(prgpack_archive_test_report(a.get(), "t.92s")), below_banner(tested.out));

    // The programs, their stored comments, their files and file names.
    const RunResult extracted = run_prgunpack({"t.92s", "-dout"}, dir.path().string());
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // This packer is never packed. It only tells, through its positions, where each input file
    // stands in the archive.
    const Packer p = packer_of(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::size_t k = prgpack_packer_position(p.get(), i);
      const ProgramEntry original = program_of(files[i]);
      EXPECT_STREQ(prgpack_archive_name(a.get(), k), original.name.data());
      // The flag is needed beside the text: `abc' has an empty comment, which reads the same as a
      // comment that was not stored, and only 1 or 0 tells them apart.
      EXPECT_EQ(prgpack_archive_comment_stored(a.get(), k), with_comments ? 1 : 0);
      EXPECT_EQ(std::string(prgpack_archive_comment(a.get(), k)),
                with_comments ? std::string(original.comment_text()) : "");
      EXPECT_EQ(prgpack_archive_size(a.get(), k), original.data.size());
      uint8_t* out = nullptr;
      size_t size = 0;
      ASSERT_EQ(prgpack_archive_program_file(a.get(), k, &out, &size), PRGPACK_OK);
      const Bytes program_file_bytes = take(out, size);
      const char* file_name = prgpack_archive_file_name(a.get(), k);
      ASSERT_NE(file_name, nullptr);
      // The file is looked up under the name the library gives, so this compares names and bytes
      // at once. A name that differs from the one prgunpack chose leads to a file with other
      // content or to none.
      EXPECT_EQ(program_file_bytes, read_file(dir / ("out/" + std::string(file_name)))) << file_name;
      EXPECT_EQ(program_of(program_file_bytes).data, original.data);
    }
    // The second round unpacks into the same folder, and files left there would get in the way of
    // prgunpack.
    fs::remove_all(dir.path() / "out");
  }
}

// prgunpack shows the control bytes of names and comments as escapes; the
// library's reports keep the stored bytes, for a page that shows them as
// text of its own.
TEST_F(CApi, ReportsGiveNamesAndCommentsAsStored) {
  const Packed packed = pack(packer_of({program_file("a\x1B[2J", Fargo::v1, "\x1B]0;t\x07 \x7F")}).get(), "t.92s");
  ASSERT_EQ(packed.status, PRGPACK_OK) << packed.message;
  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  // Copied into a string at once, so the search below does not depend on how long the handle keeps
  // its text.
  const std::string listing = prgpack_archive_listing(a.get(), "t.92s");
  // The comment column stands 10 bytes behind the stored name's start.
  EXPECT_NE(listing.find("  `a\x1B[2J'     `\x1B]0;t\x07 \x7F'\n"), std::string::npos) << listing;
  const std::string report = prgpack_archive_test_report(a.get(), "t.92s");
  EXPECT_NE(report.find("  Program 0 `a\x1B[2J': "), std::string::npos) << report;

  write_file(dir / "t.92s", packed.file);
  const RunResult listed = run_prgunpack({"t.92s", "-l"}, dir.path().string());
  ASSERT_EQ(listed.status, 0) << listed.err;
  // prgunpack shows them in the calculator's character set: 0x1B an arrow
  // up (U+2B06), 0x7F a diamond (U+25C6), the control 0x07 escaped.
  EXPECT_NE(listed.out.find("  `a\xE2\xAC\x86[2J'     `\xE2\xAC\x86]0;t\\x07 \xE2\x97\x86'\n"), std::string::npos)
      << listed.out;
}

TEST_F(CApi, FileNamesAreMadeSafeAndUnique) {
  const Packed packed = pack(packer_of(tricky_programs()).get());
  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  // In archive order: Zeta a/b ab abc eightchr same same zeta \xe9t\xe9.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Zeta.92p", PRGPACK_NAME_KEPT},   {"a_b.92p", PRGPACK_NAME_UNSAFE},   {"ab.92p", PRGPACK_NAME_KEPT},
      {"abc.92p", PRGPACK_NAME_KEPT},    {"eightchr.92p", PRGPACK_NAME_KEPT}, {"same.92p", PRGPACK_NAME_KEPT},
      {"same~1.92p", PRGPACK_NAME_TAKEN}, {"zeta~1.92p", PRGPACK_NAME_TAKEN}, {"\xe9t\xe9.92p", PRGPACK_NAME_KEPT},
  };
  ASSERT_EQ(prgpack_archive_count(a.get()), expected.size());
  // `a/b' loses its slash, the second `same' gets ~1 because the first has the name, and `zeta'
  // gets ~1 although only `Zeta' came before it: names that differ just in case count as taken.
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(prgpack_archive_file_name(a.get(), k), expected[k].first) << k;
    EXPECT_EQ(prgpack_archive_name_fix(a.get(), k), expected[k].second) << k;
  }
  EXPECT_EQ(prgpack_archive_file_name(a.get(), expected.size()), nullptr);
}

// Every damaged archive: the unpacker's message, its test lines up to the
// fault, and nothing to take out of the archive beyond the sound programs.
TEST_F(CApi, DamagedArchivesGiveTheUnpackersMessageAndReport) {
  const Bytes image = archive_image(two_programs());
  // One handle loads all the damaged files in turn, so each load has to drop what the one before
  // it left, programs and message alike.
  const Archive a = new_archive();
  for (const Damage& damage : damages()) {
    const Bytes file = damage.make(string_file(image), image);
    write_file(dir / "bad.92s", file);
    const RunResult tested = run_prgunpack({"bad.92s", "-t"}, dir.path().string());
    ASSERT_EQ(tested.status, 1) << damage.label;

    EXPECT_EQ(prgpack_archive_load(a.get(), file.data(), file.size()), PRGPACK_BAD_ARCHIVE) << damage.label;
    EXPECT_EQ(error_text(prgpack_archive_message(a.get())), tested.err) << damage.label;
    EXPECT_EQ(prgpack_archive_test_report(a.get(), "bad.92s"), below_banner(tested.out)) << damage.label;
    EXPECT_STREQ(prgpack_archive_listing(a.get(), "bad.92s"), "Listing `bad.92s' ...\n") << damage.label;

    // The number of programs found sound is also the index of the first one that is not. With 1
    // sound program, index 0 can be taken out and index 1 must be refused, with no buffer and a
    // size of 0.
    const std::size_t checked = prgpack_archive_checked(a.get());
    EXPECT_LT(checked, 2u) << damage.label;
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(prgpack_archive_program_file(a.get(), checked, &out, &size), PRGPACK_BAD_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(prgpack_archive_size(a.get(), checked), 0u);
  }
  // A sound archive loaded into the same handle afterwards is read whole.
  const Bytes good = string_file(image);
  EXPECT_EQ(prgpack_archive_load(a.get(), good.data(), good.size()), PRGPACK_OK);
  EXPECT_EQ(prgpack_archive_checked(a.get()), 2u);
}

// A packed directory out of stream order: the archive is sound and its test
// report whole, but the listing stops at its first line with prgunpack's
// message.
TEST_F(CApi, ListingRefusesAPackedDirectoryOutOfOrderAsTheUnpackerDoes) {
  Bytes image;
  // The helper's own ASSERT would return only from the helper; this wrapper ends the test too, so
  // that no half-built image is used.
  ASSERT_NO_FATAL_FAILURE(archive_out_of_stream_order(image));
  const Bytes file = string_file(image);
  write_file(dir / "swapped.92s", file);
  const RunResult listed = run_prgunpack({"swapped.92s", "-l"}, dir.path().string());
  ASSERT_EQ(listed.status, 1);
  const RunResult tested = run_prgunpack({"swapped.92s", "-t"}, dir.path().string());
  ASSERT_EQ(tested.status, 0) << tested.err;

  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), file.data(), file.size()), PRGPACK_OK) << prgpack_archive_message(a.get());
  EXPECT_EQ(prgpack_archive_checked(a.get()), 3u);
  EXPECT_EQ(prgpack_archive_test_report(a.get(), "swapped.92s"), below_banner(tested.out));
  EXPECT_STREQ(prgpack_archive_listing(a.get(), "swapped.92s"), "Listing `swapped.92s' ...\n");
  EXPECT_EQ(prgpack_archive_listing(a.get(), "swapped.92s"), below_banner(listed.out));
  // The load succeeded, so this message comes from the listing calls above and can only be read
  // after them.
  EXPECT_EQ(error_text(prgpack_archive_message(a.get())), listed.err);
}

TEST_F(CApi, BytesBehindTheChecksumAreIgnored) {
  Bytes file = pack(packer_of(read_all(example_paths())).get()).file;
  const Archive a = new_archive();
  // The 70000 added bytes also push the file itself past 65535, so the reader must not apply that
  // limit to the length of the whole file.
  file.resize(file.size() + 70000, 0x55);
  EXPECT_EQ(prgpack_archive_load(a.get(), file.data(), file.size()), PRGPACK_OK) << prgpack_archive_message(a.get());
}

// Pack, unpack every program, pack the unpacked files again: the same
// archive, for generated sets of programs.
TEST_F(CApi, RoundTripThroughTheLibrary) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::vector<Bytes> files;
    const int count = 1 + static_cast<int>(random() % 12);
    // Up to 12 programs with less than 3000 bytes of code each stay under 36000 bytes, far below
    // the 65535-byte limits, so a failed pack is an error here and not bad luck with the random
    // data.
    for (int i = 0; i < count; ++i) {
      Bytes code(random() % 3000);
      // The number of different byte values sets how well the code packs: 1 gives nothing but
      // zeros, 255 is close to noise.
      const unsigned alphabet = 1 + random() % 255;
      for (auto& b : code) b = static_cast<std::uint8_t>(random() % alphabet);
      std::string name(1 + random() % 8, 'a');
      // Only the letters a to d are used, so equal names and names that begin others turn up often
      // and put the ordering of equal names to the test.
      for (char& c : name) c = static_cast<char>('a' + random() % 4);
      files.push_back(program_file(name, fargo_data(random() % 2 ? Fargo::v1 : Fargo::v2, "c" + name, code)));
    }
    const bool with_comments = random() % 2 == 0;
    const Packed first = pack(packer_of(files, with_comments).get());
    ASSERT_EQ(first.status, PRGPACK_OK) << first.message;

    const Archive a = new_archive();
    ASSERT_EQ(prgpack_archive_load(a.get(), first.file.data(), first.file.size()), PRGPACK_OK);
    std::vector<Bytes> back;
    for (std::size_t k = 0; k < prgpack_archive_count(a.get()); ++k) {
      uint8_t* out = nullptr;
      size_t size = 0;
      ASSERT_EQ(prgpack_archive_program_file(a.get(), k, &out, &size), PRGPACK_OK);
      back.push_back(take(out, size));
    }
    // The files come back in archive order, not in the order first added. The archives can only
    // match if equal names keep their relative order when sorted again.
    EXPECT_EQ(pack(packer_of(back, with_comments).get()).file, first.file) << round;
  }
}

TEST(CApiBasics, StatusTextsVersionAndNullHandles) {
  EXPECT_STREQ(prgpack_status_text(PRGPACK_OK), "No error");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_TOO_MANY_FILES), "Too many files");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_OUTPUT_TOO_BIG), "Output file became too big (>65535 bytes)");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_DAMAGED), "Packed stream is damaged");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_INPUT_TOO_BIG), "Input file too big");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_BUSY), "Not allowed while the packer packs");
  EXPECT_STREQ(prgpack_status_text(PRGPACK_CANCELLED), "Packing cancelled");
  // The loop relies on the status codes being consecutive, with PRGPACK_CANCELLED the highest. A
  // code added behind it is not covered until this bound is changed.
  for (int status = PRGPACK_OK; status <= PRGPACK_CANCELLED; ++status) {
    EXPECT_STRNE(prgpack_status_text(status), "Unknown status") << status;
  }
  EXPECT_STREQ(prgpack_status_text(15), "Unknown status");
  EXPECT_STREQ(prgpack_status_text(-1), "Unknown status");
  EXPECT_STREQ(prgpack_version(), PRGPACK_PROJECT_VERSION);

  // With a null handle, functions returning a status give PRGPACK_BAD_ARGUMENT, counts are 0, the
  // message is an empty string and the listing is null. The setters and free functions return
  // nothing, so for them the check is that the process survives the call.
  EXPECT_EQ(prgpack_packer_add_file(nullptr, nullptr, 0), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_count(nullptr), 0u);
  EXPECT_STREQ(prgpack_packer_message(nullptr), "");
  EXPECT_EQ(prgpack_archive_load(nullptr, nullptr, 0), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_archive_count(nullptr), 0u);
  EXPECT_EQ(prgpack_archive_listing(nullptr, "x"), nullptr);
  prgpack_packer_set_comments(nullptr, 0);
  prgpack_packer_set_dense(nullptr, 1);
  prgpack_packer_set_time(nullptr, 0);
  prgpack_packer_set_progress(nullptr, nullptr, nullptr);
  prgpack_packer_free(nullptr);
  prgpack_archive_free(nullptr);
  prgpack_free(nullptr);

  // An empty archive file is refused like any other; NULL is no file at
  // all, a bad argument as the header says.
  const Archive a = new_archive();
  const std::uint8_t none = 0;
  // Both loads pass a size of 0 and differ only in the pointer: a valid one means a file of no
  // bytes, which is a bad archive, and a null one means that no file was given.
  EXPECT_EQ(prgpack_archive_load(a.get(), &none, 0), PRGPACK_BAD_ARCHIVE);
  EXPECT_STREQ(prgpack_archive_message(a.get()), "Not a valid TI-Graph Link file");
  EXPECT_EQ(prgpack_archive_load(a.get(), nullptr, 0), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_archive_message(a.get()), "No archive bytes given");
  const Packer p = new_packer();
  EXPECT_EQ(prgpack_packer_add_file(p.get(), nullptr, 0), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_packer_message(p.get()), "No file bytes given");
  EXPECT_EQ(prgpack_packer_failed_index(p.get()), 0u);
  // After two failed loads the handle holds no programs, so even index 0 has no name.
  EXPECT_EQ(prgpack_archive_count(a.get()), 0u);
  EXPECT_EQ(prgpack_archive_name(a.get(), 0), nullptr);
}

}  // namespace
}  // namespace prgpack::test
