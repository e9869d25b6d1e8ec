// The C interface's promises of 1.2: how long each returned string stays
// valid (the ASan build reads every held string after the other calls), the
// status, message and failed index of every refusal, the raw program data,
// and the version the header names.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "c_api_support.h"

namespace prgpack::test {
namespace {

// Drives the library through its C functions alone, in four groups: strings held across other
// calls, refusals, raw program data and version numbers. Most tests fill a packer, pack it into a
// Packed with status, message and file bytes, and load those bytes into an archive handle to read
// them back. The refusal test runs a table of single calls instead, each on a packer of its own. A
// held pointer is checked against a std::string copied from it at once, and that comparison reads
// the memory behind the pointer again.
constexpr size_t NONE = static_cast<size_t>(-1);
// The year 10000 begins 2932897 days after the start of 1970, and 2932897 * 86400 - 1 gives this
// value. It is itself accepted; one more is refused.
constexpr std::int64_t LAST_SECOND = 253402300799;  // of the year 9999

// ---- Lifetimes -------------------------------------------------------------

// The listing, the test report and the statistics held at once; each is
// read after the calls that made or changed the others.
TEST(Lifetimes, ListingTestReportAndStatisticsHeldAtOnce) {
  const Packer p = packer_of(read_all(example_paths()));
  const Packed packed = pack(p.get(), "held.92s");
  ASSERT_EQ(packed.status, PRGPACK_OK);
  const char* statistics = prgpack_packer_statistics(p.get());
  // The copy must be taken before any other call, as it is the only record of what the pointer
  // showed at first.
  const std::string statistics_copy = statistics;

  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  const char* listing = prgpack_archive_listing(a.get(), "held.92s");
  const std::string listing_copy = listing;
  const char* report = prgpack_archive_test_report(a.get(), "held.92s");
  const std::string report_copy = report;
  const char* name = prgpack_archive_name(a.get(), 1);
  const char* file_name = prgpack_archive_file_name(a.get(), 1);
  const std::string name_copy = name;
  const std::string file_name_copy = file_name;
  // The two texts must differ, or a buffer shared by both reports would go unnoticed in the
  // comparisons below.
  EXPECT_NE(listing_copy, report_copy);

  // Calls on the archive that change neither report, and reads of the packer.
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(prgpack_archive_program_file(a.get(), 0, &out, &size), PRGPACK_OK);
  // The same out and size serve the next call, so each buffer has to be freed before its pointer
  // is overwritten.
  prgpack_free(out);
  ASSERT_EQ(prgpack_archive_program_data(a.get(), 0, &out, &size), PRGPACK_OK);
  prgpack_free(out);
  // A refused call belongs among the others: setting a status and a message must not disturb
  // strings already handed out. Index 99 is far beyond the four programs.
  EXPECT_EQ(prgpack_archive_program_file(a.get(), 99, &out, &size), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_count(p.get()), 4u);
  EXPECT_EQ(listing, listing_copy);
  EXPECT_EQ(report, report_copy);
  EXPECT_EQ(statistics, statistics_copy);
  EXPECT_EQ(name, name_copy);
  EXPECT_EQ(file_name, file_name_copy);

  // A second report of one kind leaves the other as it was; the statistics
  // stay through a pack's progress callback, where they are the last pack's.
  const std::string other_listing = "Listing `other.92s' ...\n" + listing_copy.substr(listing_copy.find('\n') + 1);
  // The text expected is the old listing with its first line swapped, since find('\n') + 1 skips
  // just that line. From here on only listing_again is read, no longer listing.
  const char* listing_again = prgpack_archive_listing(a.get(), "other.92s");
  EXPECT_EQ(listing_again, other_listing);
  EXPECT_EQ(report, report_copy);
  const char* report_again = prgpack_archive_test_report(a.get(), "other.92s");
  // rfind with position 0 can match only at the very start, so this is a prefix test that does not
  // search the whole report.
  EXPECT_EQ(std::string(report_again).rfind("Testing `other.92s' ...\n", 0), 0u) << report_again;
  EXPECT_EQ(listing_again, other_listing);
  // Carries the pointer and its copy through the callback's void* argument, because a lambda that
  // captures nothing is needed for a C function pointer.
  struct Held {
    const char* statistics;
    std::string copy;
    int reads = 0;
  } held{statistics, statistics_copy};
  prgpack_packer_set_progress(
      p.get(),
      [](int, void* user) {
        auto* h = static_cast<Held*>(user);
        EXPECT_EQ(h->statistics, h->copy);
        ++h->reads;
      },
      &held);
  // During this pack the callback still reads the previous statistics. Afterwards the statistics
  // pointer is not read again, while name and file_name are, since they come from the archive and
  // not from the packer.
  ASSERT_EQ(pack(p.get(), "held.92s").status, PRGPACK_OK);
  // Without this, a callback that was never called would let the check inside it pass unseen.
  EXPECT_GT(held.reads, 0);
  EXPECT_EQ(name, name_copy);
  EXPECT_EQ(file_name, file_name_copy);
}

// A program's name and comment stay where they are while the program does:
// through adds that grow the list and the removal of other programs.
TEST(Lifetimes, NamesAndCommentsLastAsLongAsTheirProgram) {
  const Packer p = new_packer();
  const Bytes first = program_file("first", Fargo::v1, "the first comment");
  ASSERT_EQ(prgpack_packer_add_file(p.get(), first.data(), first.size()), PRGPACK_OK);
  // Placed at index 1, between the two programs that are watched, so that its removal shifts
  // "kept" from index 2 to 1 but leaves "first" at 0.
  const Bytes before = program_file("before", Fargo::v2, "will go");
  ASSERT_EQ(prgpack_packer_add_file(p.get(), before.data(), before.size()), PRGPACK_OK);
  const Bytes kept_file = program_file("kept", Fargo::v2, "stays");
  ASSERT_EQ(prgpack_packer_add_file(p.get(), kept_file.data(), kept_file.size()), PRGPACK_OK);
  const char* name = prgpack_packer_name(p.get(), 0);
  const char* comment = prgpack_packer_comment(p.get(), 0);
  const char* kept_name = prgpack_packer_name(p.get(), 2);
  const char* kept_comment = prgpack_packer_comment(p.get(), 2);
  // Takes the list from 3 programs to 303. Were the strings stored inside an array that moves as
  // it grows, the four pointers taken above would be left dangling.
  for (int i = 0; i < 300; ++i) {
    const Bytes more = program_file("p" + std::to_string(i), Fargo::v1, std::string(40, 'c'));
    ASSERT_EQ(prgpack_packer_add_file(p.get(), more.data(), more.size()), PRGPACK_OK);
  }
  EXPECT_STREQ(name, "first");
  EXPECT_STREQ(comment, "the first comment");
  ASSERT_EQ(prgpack_packer_remove(p.get(), 1), PRGPACK_OK);  // "before": "kept" moves up
  // Asking again by index finds "kept" at 1, while the pointer obtained when it was at 2 must
  // still read "kept": a pointer follows its program, not the index.
  EXPECT_STREQ(prgpack_packer_name(p.get(), 1), "kept");
  EXPECT_STREQ(kept_name, "kept");
  EXPECT_STREQ(kept_comment, "stays");
  EXPECT_STREQ(name, "first");
  EXPECT_STREQ(comment, "the first comment");
}

// ---- Statuses, messages and the failed index ---------------------------------

// A fresh packer with two programs, then one call: its status, message and
// failed index.
struct Refusal {
  // Named in the failure output by SCOPED_TRACE, as all cases share the same few assertions.
  const char* label;
  std::function<int(prgpack_packer*)> call;
  int status;
  // Empty for a call that succeeds, which must also clear the message of the failure before it.
  std::string message;
  // For a refused add, the index the program would have had: 2, after the two already there. NONE
  // for a success and for calls that add nothing.
  size_t failed_index;
};

// Gives back only the status. The archive bytes are freed here, so a case that packs successfully
// leaves nothing for the table to clean up.
int pack_named(prgpack_packer* p, const char* name) {
  uint8_t* out = nullptr;
  size_t size = 0;
  const int status = prgpack_packer_pack(p, name, &out, &size);
  prgpack_free(out);
  return status;
}

// The time is judged through the pack that follows, not through the setter. The name is a good
// one, so a refusal can only concern the time.
int pack_at(prgpack_packer* p, std::int64_t time) {
  prgpack_packer_set_time(p, time);
  return pack_named(p, "t.92s");
}

TEST(Statuses, EveryRefusalWithItsMessageAndFailedIndex) {
  // Static, so the lambdas in the table can use these without capturing them. The 65535 filler
  // bytes are only the body; what fargo_data puts around them takes the whole over the limit.
  static const Bytes big_data = fargo_data(Fargo::v1, "big", Bytes(65535, 0x4e));
  static const Bytes big_file = program_file("big", big_data);
  // Hits the limit exactly: the size of a program without filler is subtracted first, so if that
  // were 100 bytes, 65435 bytes of filler would bring the total to 65535.
  static const Bytes limit_data = fargo_data(Fargo::v1, "l", Bytes(65535 - fargo_data(Fargo::v1, "l").size(), 1));
  static const Bytes limit_file = program_file("limit", limit_data);
  static const Bytes good = fargo_data(Fargo::v2, "good");
  static Bytes bad_checksum = program_file("bad", Fargo::v1, "c");
  bad_checksum.back() ^= 1;
  // Limits are tested on both sides, such as names of eight and nine bytes. The case with both an
  // empty name and null data fixes the order of the checks, as the message must be about the name.
  const std::vector<Refusal> cases = {
      {"a file of more than 65535 bytes of data",
       [](prgpack_packer* p) { return prgpack_packer_add_file(p, big_file.data(), big_file.size()); },
       PRGPACK_INPUT_TOO_BIG, "Input file too big", 2},
      {"data of more than 65535 bytes",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, "big", big_data.data(), big_data.size()); },
       PRGPACK_INPUT_TOO_BIG, "Input file too big", 2},
      {"a file of 65535 bytes of data",
       [](prgpack_packer* p) { return prgpack_packer_add_file(p, limit_file.data(), limit_file.size()); },
       PRGPACK_OK, "", NONE},
      {"a file with a bad checksum",
       [](prgpack_packer* p) { return prgpack_packer_add_file(p, bad_checksum.data(), bad_checksum.size()); },
       PRGPACK_BAD_PROGRAM, "Invalid checksum", 2},
      {"no file bytes", [](prgpack_packer* p) { return prgpack_packer_add_file(p, nullptr, 10); },
       PRGPACK_BAD_ARGUMENT, "No file bytes given", 2},
      {"an empty program name",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, "", good.data(), good.size()); },
       PRGPACK_BAD_ARGUMENT, "Empty program name", 2},
      {"an empty program name without data",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, "", nullptr, 5); }, PRGPACK_BAD_ARGUMENT,
       "Empty program name", 2},
      {"a name of nine bytes",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, "ninechars", good.data(), good.size()); },
       PRGPACK_BAD_ARGUMENT, "Program name longer than 8 characters", 2},
      {"no program name",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, nullptr, good.data(), good.size()); },
       PRGPACK_BAD_ARGUMENT, "No program name given", 2},
      {"a name of eight bytes",
       [](prgpack_packer* p) { return prgpack_packer_add_program(p, "eightchr", good.data(), good.size()); },
       PRGPACK_OK, "", NONE},
      {"no program to remove", [](prgpack_packer* p) { return prgpack_packer_remove(p, 2); }, PRGPACK_BAD_ARGUMENT,
       "No program with that index", NONE},
      {"a negative thread count", [](prgpack_packer* p) { return prgpack_packer_set_threads(p, -1); },
       PRGPACK_BAD_ARGUMENT, "Negative thread count", NONE},
      {"eight threads", [](prgpack_packer* p) { return prgpack_packer_set_threads(p, 8); }, PRGPACK_OK, "", NONE},
      {"an archive name that is an extension", [](prgpack_packer* p) { return pack_named(p, ".92s"); },
       PRGPACK_BAD_ARGUMENT, "Output file name `.92s' gives no variable name", NONE},
      {"an archive name that is a folder", [](prgpack_packer* p) { return pack_named(p, "games/"); },
       PRGPACK_BAD_ARGUMENT, "Output file name `games/' gives no variable name", NONE},
      {"a drive and nothing else", [](prgpack_packer* p) { return pack_named(p, "c:"); }, PRGPACK_BAD_ARGUMENT,
       "Output file name `c:' gives no variable name", NONE},
      {"a name after the folder", [](prgpack_packer* p) { return pack_named(p, "games/.x.92s"); }, PRGPACK_OK, "",
       NONE},
      {"a second before 1970", [](prgpack_packer* p) { return pack_at(p, -1); }, PRGPACK_BAD_ARGUMENT,
       "Time out of range", NONE},
      {"the first second of the year 10000", [](prgpack_packer* p) { return pack_at(p, LAST_SECOND + 1); },
       PRGPACK_BAD_ARGUMENT, "Time out of range", NONE},
      {"the earliest time",
       [](prgpack_packer* p) { return pack_at(p, std::numeric_limits<std::int64_t>::min()); },
       PRGPACK_BAD_ARGUMENT, "Time out of range", NONE},
      {"the latest time", [](prgpack_packer* p) { return pack_at(p, std::numeric_limits<std::int64_t>::max()); },
       PRGPACK_BAD_ARGUMENT, "Time out of range", NONE},
      {"the last second of 9999", [](prgpack_packer* p) { return pack_at(p, LAST_SECOND); }, PRGPACK_OK,
       "", NONE},
      {"1970", [](prgpack_packer* p) { return pack_at(p, 0); }, PRGPACK_OK, "", NONE},
      {"nothing to pack",
       [](prgpack_packer* p) {
         // The higher index goes first. Removing 0 first would move the other program down to 0,
         // index 1 would then be refused, and one program would remain to be packed.
         prgpack_packer_remove(p, 1);
         prgpack_packer_remove(p, 0);
         return pack_named(p, "a.92s");
       },
       PRGPACK_NO_DATA, "Nothing to compress", NONE},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    // Built anew for each case, because some calls add or remove programs or change settings that
    // would carry over to the next.
    const Packer p = packer_of({program_file("one", Fargo::v1, "1"), program_file("two", Fargo::v2, "2")});
    // A failure before, so that the call must set the index itself.
    ASSERT_EQ(prgpack_packer_add_file(p.get(), nullptr, 1), PRGPACK_BAD_ARGUMENT);
    // Two programs are held, so the refused add would have been index 2. This stale value differs
    // from NONE, which shows whether the next call resets it.
    ASSERT_EQ(prgpack_packer_failed_index(p.get()), 2u);
    EXPECT_EQ(c.call(p.get()), c.status);
    EXPECT_EQ(prgpack_packer_message(p.get()), c.message);
    EXPECT_EQ(prgpack_packer_failed_index(p.get()), c.failed_index);
    // Left out are successes, which may have added a program, and the case that empties the packer
    // itself. Every other refusal must leave both programs in place.
    if (c.status != PRGPACK_OK && c.status != PRGPACK_NO_DATA) {
      EXPECT_EQ(prgpack_packer_count(p.get()), 2u);
    }
  }
  // A null handle reports NONE rather than 0, which would be a real index.
  EXPECT_EQ(prgpack_packer_failed_index(nullptr), NONE);
  EXPECT_EQ(prgpack_packer_set_threads(nullptr, 1), PRGPACK_BAD_ARGUMENT);
}

// A negative thread count leaves the count as it was.
TEST(Statuses, ARefusedThreadCountChangesNothing) {
  const Packer p = packer_of(read_all(example_paths()));
  ASSERT_EQ(prgpack_packer_set_threads(p.get(), 1), PRGPACK_OK);
  struct Seen {
    // Set when seen is constructed, so it holds the id of the test's own thread, the one that
    // later calls pack.
    std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
  } seen;
  // Comes after the count was set to 1. If the refused value replaced it, the pack could use other
  // threads and the callback could run on one of them.
  EXPECT_EQ(prgpack_packer_set_threads(p.get(), -3), PRGPACK_BAD_ARGUMENT);
  prgpack_packer_set_progress(
      p.get(),
      [](int, void* user) {
        auto* s = static_cast<Seen*>(user);
        // Once true it stays true, so a single call from another thread is remembered to the end
        // of the pack.
        s->elsewhere = s->elsewhere || std::this_thread::get_id() != s->caller;
      },
      &seen);
  EXPECT_EQ(pack(p.get()).status, PRGPACK_OK);
  EXPECT_FALSE(seen.elsewhere);
}

// ---- Raw program data ---------------------------------------------------------

// What prgpack_archive_program_data gives is what add_program takes: the
// programs given back as data pack to the same archive.
TEST(RawData, ProgramDataIsWhatAddProgramTakes) {
  const std::vector<Bytes> files = tricky_programs();
  // The temporary packer is gone after this statement; packed is used long after it and so must
  // own its bytes.
  const Packed packed = pack(packer_of(files).get());
  ASSERT_EQ(packed.status, PRGPACK_OK);
  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  const Packer again = new_packer();
  // Goes by ascending index, because the programs must be added in the archive's order for the
  // final comparison of whole files to hold.
  for (size_t k = 0; k < prgpack_archive_count(a.get()); ++k) {
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(prgpack_archive_program_data(a.get(), k, &out, &size), PRGPACK_OK);
    const Bytes data = take(out, size);
    EXPECT_EQ(size, prgpack_archive_size(a.get(), k));
    // The .92p file holds the same data behind its header.
    ASSERT_EQ(prgpack_archive_program_file(a.get(), k, &out, &size), PRGPACK_OK);
    const Bytes file = take(out, size);
    // Cuts off the 86 bytes of header and the 2 bytes that follow the data: a file of 1000 bytes
    // holds 912 bytes of data.
    EXPECT_EQ(Bytes(file.begin() + 86, file.end() - 2), data);
    ASSERT_EQ(prgpack_packer_add_program(again.get(), prgpack_archive_name(a.get(), k), data.data(), data.size()),
              PRGPACK_OK);
  }
  // Set by hand because this packer comes from new_packer, not packer_of, and the archives are
  // compared byte for byte.
  prgpack_packer_set_time(again.get(), FIFTH_OF_MARCH_1999);
  EXPECT_EQ(pack(again.get()).file, packed.file);

  // Values that are neither null nor zero, so the checks below prove that the refusal itself
  // clears both outputs.
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t size = 1;
  // files.size() is one past the last program, the smallest index that must be refused.
  EXPECT_EQ(prgpack_archive_program_data(a.get(), files.size(), &out, &size), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_archive_message(a.get()), "No checked program with that index");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
  // Index 0 is valid here, so the missing place for the data is the only reason to refuse.
  EXPECT_EQ(prgpack_archive_program_data(a.get(), 0, nullptr, &size), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_archive_message(a.get()), "No place for the program data given");
  EXPECT_EQ(prgpack_archive_program_data(nullptr, 0, &out, &size), PRGPACK_BAD_ARGUMENT);
}

// ---- Versions -------------------------------------------------------------------

TEST(Version, TheHeaderNamesTheLibrarysVersion) {
  // The header's numbers, and what the project says of them between
  // releases ("~dev").
  const std::string header_version = std::to_string(PRGPACK_VERSION_MAJOR) + "." +
                                     std::to_string(PRGPACK_VERSION_MINOR) + "." +
                                     std::to_string(PRGPACK_VERSION_PATCH) + PRGPACK_PROJECT_VERSION_SUFFIX;
  EXPECT_EQ(header_version, PRGPACK_PROJECT_VERSION);
  // The header is compiled into this test while prgpack_version() answers from the library, so a
  // header and a library of different versions fail here.
  EXPECT_EQ(header_version, prgpack_version());
  // Minor and patch get two decimal digits each: 1.2.0 gives 10200 and 1.12.3 gives 11203, so
  // numbers compare in version order while both stay below 100.
  EXPECT_EQ(PRGPACK_VERSION_NUMBER,
            PRGPACK_VERSION_MAJOR * 10000 + PRGPACK_VERSION_MINOR * 100 + PRGPACK_VERSION_PATCH);
  EXPECT_GE(PRGPACK_VERSION_NUMBER, 10200);
}

}  // namespace
}  // namespace prgpack::test
