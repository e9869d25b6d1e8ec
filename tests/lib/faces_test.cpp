// What every face asks the library instead of knowing it itself: the limits,
// the version, the variable name an archive name gives and its check, the
// warnings prgpack prints, each program's packed size and the image's size,
// and why a load stopped. Each against the tools where they say the same.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_support.h"
#include "c_api_support.h"
#include "damaged.h"
#include "run_prgunpack.h"

namespace prgpack::test {
namespace {

class Faces : public ::testing::Test {
 protected:
  TempDir dir;

  RunResult prgpack(const std::vector<std::string>& args) {
    binary_under_test = PRGPACK_PATH;
    return run_prgpack(args, dir.path().string(), RLIM_INFINITY,
                       {{"SOURCE_DATE_EPOCH", std::to_string(FIFTH_OF_MARCH_1999)}});
  }
};

TEST(Limits, TheMacrosAtRunTime) {
  const std::pair<int, size_t> limits[] = {
      {PRGPACK_LIMIT_PROGRAMS, 256},
      {PRGPACK_LIMIT_PROGRAM_SIZE, 65535},
      {PRGPACK_LIMIT_IMAGE_SIZE, 65532},
      {PRGPACK_LIMIT_ARCHIVE_NAME, 511},
      {PRGPACK_LIMIT_NAME, 8},
      {PRGPACK_LIMIT_PROGRAM_FILE, 86 + 65535 + 2},
      {PRGPACK_LIMIT_ARCHIVE_FILE, 65532 + 93},
      {PRGPACK_LIMIT_INPUT_FILE, 32 << 20},
  };
  for (const auto& [which, value] : limits) EXPECT_EQ(prgpack_limit(which), value) << which;
  EXPECT_EQ(prgpack_limit(0), 0u);
  EXPECT_EQ(prgpack_limit(1000), 0u);
  EXPECT_EQ(prgpack_version_number(), PRGPACK_VERSION_NUMBER);
}

// The variable name of an archive, as the archive prgpack writes holds it.
TEST_F(Faces, VariableNameIsTheArchivesOwn) {
  write_file(dir / "p.92p", program_file("p", Fargo::v2, ""));
  for (const std::string name : {"games.92s", "sub/x.y.92s", "longername.92s", "a.b.c", "C:dir\\y.92s", "x."}) {
    std::array<char, PRGPACK_MAX_NAME + 1> variable;
    variable.fill('#');
    const size_t length = prgpack_variable_name(name.c_str(), variable.data());
    if (name.find('/') != std::string::npos) fs::create_directories(dir / "sub");
    ASSERT_EQ(prgpack({"p.92p", "-o" + name, "-q"}).status, 0) << name;
    const Bytes file = read_file(dir / name);
    const std::string stored(reinterpret_cast<const char*>(file.data() + 64), strnlen(reinterpret_cast<const char*>(file.data() + 64), 8));
    EXPECT_EQ(std::string(variable.data()), stored) << name;
    EXPECT_EQ(length, stored.size()) << name;
  }
  std::array<char, PRGPACK_MAX_NAME + 1> variable;
  EXPECT_EQ(prgpack_variable_name(".92s", variable.data()), 0u);
  EXPECT_STREQ(variable.data(), "");
  EXPECT_EQ(prgpack_variable_name(nullptr, variable.data()), 0u);
  EXPECT_EQ(prgpack_variable_name("x", nullptr), 0u);
}

// The name check is the pack's first, with prgpack's words.
TEST_F(Faces, NameCheckGivesThePacksRefusal) {
  write_file(dir / "p.92p", program_file("p", Fargo::v2, ""));
  const Packer p = new_packer();
  const std::string long_name(512, 'a');
  for (const std::string& name : {std::string(".92s"), std::string("dir/"), long_name}) {
    EXPECT_EQ(prgpack_packer_check_name(p.get(), name.c_str()), PRGPACK_BAD_ARGUMENT) << name;
    const RunResult r = prgpack({"p.92p", "-o" + name});
    EXPECT_EQ(error_text(prgpack_packer_message(p.get())), r.err) << name;
    EXPECT_EQ(pack(p.get(), name.c_str()).message, prgpack_packer_message(p.get())) << name;
  }
  EXPECT_EQ(prgpack_packer_check_name(p.get(), ""), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_packer_message(p.get()), "No archive name given");
  EXPECT_EQ(prgpack_packer_check_name(p.get(), nullptr), PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_check_name(p.get(), "sub/games.92s"), PRGPACK_OK);
  EXPECT_STREQ(prgpack_packer_message(p.get()), "");
  EXPECT_EQ(prgpack_packer_check_name(nullptr, "a"), PRGPACK_BAD_ARGUMENT);
}

// The warnings are prgpack's standard error.
TEST_F(Faces, WarningsAreWhatPrgpackWarnsOf) {
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"BEEP", "a.92p"}, {"beep", "b.92p"}, {"pong", "c.92p"}, {"beep", "d.92p"}, {"Pong", "e.92p"}};
  std::vector<std::string> args;
  const Packer p = new_packer();
  for (const auto& [name, file] : programs) {
    const Bytes bytes = program_file(name, Fargo::v1, "");
    write_file(dir / file, bytes);
    args.push_back(file);
    ASSERT_EQ(prgpack_packer_add_file(p.get(), bytes.data(), bytes.size()), PRGPACK_OK);
  }
  args.push_back("-omy games.92s");
  const RunResult r = prgpack(args);
  ASSERT_EQ(r.status, 0);
  // The library has no file names for programs added from their bytes.
  std::string expected = r.err;
  for (const auto& [name, file] : programs) {
    std::string named = " (`";
    named += file;
    named += "')";
    expected.erase(expected.find(named), named.size());
  }
  EXPECT_EQ(prgpack_packer_warnings(p.get(), "my games.92s"), expected);
  EXPECT_EQ(std::string(prgpack_packer_warnings(p.get(), nullptr)),
            expected.substr(expected.find('\n') + 1));  // the archive name's warning comes first
  const Packer one = new_packer();
  EXPECT_STREQ(prgpack_packer_warnings(one.get(), "games.92s"), "");
  EXPECT_EQ(prgpack_packer_warnings(nullptr, "games.92s"), nullptr);
}

// Each program's packed size and the image's size are what prgunpack -l
// and the file show.
TEST_F(Faces, PackedSizesAndImageSizeAsPrgunpackLists) {
  const std::vector<Bytes> files = read_all(sample_paths());
  const Packer p = packer_of(files);
  const Packed packed = pack(p.get(), "samples.92s");
  ASSERT_EQ(packed.status, PRGPACK_OK) << packed.message;
  const std::size_t image_size = static_cast<std::size_t>(packed.file[86] << 8 | packed.file[87]) - 3;
  EXPECT_EQ(prgpack_packer_image_size(p.get()), image_size);
  EXPECT_EQ(prgpack_packer_room(p.get()), 65532 - image_size);

  write_file(dir / "samples.92s", packed.file);
  const RunResult listed = run_prgunpack({"-l", "-q", "samples.92s"}, dir.path().string());
  ASSERT_EQ(listed.status, 0) << listed.err;
  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  EXPECT_EQ(prgpack_archive_image_size(a.get()), image_size);
  for (size_t i = 0; i < prgpack_archive_count(a.get()); ++i) {
    // "  Index   Size  Packed  Name": the third column of row i.
    std::string row = "\n";
    row.append(7 - std::to_string(i).size(), ' ');
    row += std::to_string(i);
    row += "  ";
    const std::size_t at = listed.out.find(row);
    ASSERT_NE(at, std::string::npos) << i;
    const std::string packed_column = listed.out.substr(at + row.size() + 7, 6);
    EXPECT_EQ(std::stoul(packed_column), prgpack_archive_packed_size(a.get(), i)) << i;
  }
  EXPECT_EQ(prgpack_archive_packed_size(a.get(), prgpack_archive_count(a.get())), static_cast<size_t>(-1));
  EXPECT_EQ(prgpack_archive_packed_size(nullptr, 0), static_cast<size_t>(-1));
}

TEST_F(Faces, PackedSizeUnknownWhereTheListingRefusesIt) {
  Bytes image;
  ASSERT_NO_FATAL_FAILURE(archive_out_of_stream_order(image));
  const Bytes file = string_file(image);
  const Archive a = new_archive();
  ASSERT_EQ(prgpack_archive_load(a.get(), file.data(), file.size()), PRGPACK_OK);
  for (size_t i = 0; i < prgpack_archive_count(a.get()); ++i) {
    EXPECT_EQ(prgpack_archive_packed_size(a.get(), i), static_cast<size_t>(-1)) << i;
  }
  EXPECT_EQ(prgpack_archive_image_size(a.get()), image.size());
}

// In the terminal form the listing and the test report are prgunpack's own
// lines, the archive file's name escaped as prgunpack escapes it (here a
// name that is not UTF-8) and the calculator's e acute in UTF-8.
TEST_F(Faces, ListingAndTestReportInUtf8AreWhatPrgunpackPrints) {
  const Packer p = packer_of({program_file("cafe", Fargo::v2, "caf\xE9 au lait")});
  const Packed packed = pack(p.get(), "caf\xE9.92s");
  ASSERT_EQ(packed.status, PRGPACK_OK) << packed.message;
  write_file(dir / "caf\xE9.92s", packed.file);
  const Archive a = new_archive();
  prgpack_archive_set_utf8(a.get(), 1);
  ASSERT_EQ(prgpack_archive_load(a.get(), packed.file.data(), packed.file.size()), PRGPACK_OK);
  const RunResult listed = run_prgunpack({"caf\xE9.92s", "-l"}, dir.path().string());
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Listing `caf\\xE9.92s' ...\n"), std::string::npos) << listed.out;
  EXPECT_EQ(prgpack_archive_listing(a.get(), "caf\xE9.92s"), below_banner(listed.out));
  const RunResult tested = run_prgunpack({"caf\xE9.92s", "-t"}, dir.path().string());
  ASSERT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(prgpack_archive_test_report(a.get(), "caf\xE9.92s"), below_banner(tested.out));
}

// The two calls that give a text into the caller's buffer, as snprintf
// does: the whole length back, at most out_size bytes written.
TEST(TextCalls, WriteAsSnprintfDoes) {
  using Call = size_t (*)(const char*, char*, size_t);
  struct Case {
    Call call;
    const char* text;
    std::string whole;
  };
  const Case cases[] = {
      {prgpack_text_utf8, "caf\xE9\x1B", "caf\xC3\xA9\xE2\xAC\x86"},  // e acute, the calculator's arrow up
      {prgpack_text_utf8, "a\nb", "a\\x0Ab"},
      {prgpack_text_utf8, nullptr, ""},
      {prgpack_name_trimmed, " \t games.92s \r\n", "games.92s"},
      {prgpack_name_trimmed, "my games.92s", "my games.92s"},
      {prgpack_name_trimmed, " \v\f ", ""},
      {prgpack_name_trimmed, nullptr, ""},
  };
  for (const Case& c : cases) {
    const std::string what = c.text == nullptr ? "NULL" : c.text;
    char big[64];
    std::memset(big, 'z', sizeof big);
    EXPECT_EQ(c.call(c.text, big, sizeof big), c.whole.size()) << what;
    EXPECT_EQ(std::string(big), c.whole) << what;
    char small[4];
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(c.call(c.text, small, sizeof small), c.whole.size()) << what;
    EXPECT_EQ(std::string(small), c.whole.substr(0, 3)) << what;
    EXPECT_EQ(c.call(c.text, nullptr, 0), c.whole.size()) << what;
  }
}

// The name prgpack takes from its command line is the one the call gives.
TEST_F(Faces, TrimmedNameIsTheOnePrgpackTakes) {
  write_file(dir / "p.92p", program_file("p", Fargo::v2, ""));
  const std::string typed = " \tspaced.92s \n";
  char name[32];
  ASSERT_EQ(prgpack_name_trimmed(typed.c_str(), name, sizeof name), 10u);
  const RunResult packed = prgpack({"p.92p", "-o" + typed});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_NE(packed.out.find("Creating string variable `" + std::string(name) + "'..."), std::string::npos);
}

// An archive too big for a string variable: how big it would have been.
TEST(ImageSize, OfAnArchiveTooBigForAStringVariable) {
  const Packer p = new_packer();
  // Programs whose comments alone fill more than a string variable holds.
  for (int i = 0; i < 40; ++i) {
    std::string name = "p";
    name += std::to_string(i);
    const Bytes file = program_file(name, Fargo::v2, std::string(1700, 'c'));
    ASSERT_EQ(prgpack_packer_add_file(p.get(), file.data(), file.size()), PRGPACK_OK);
  }
  const Packed refused = pack(p.get(), "big.92s");
  ASSERT_EQ(refused.status, PRGPACK_ARCHIVE_TOO_BIG) << refused.message;
  EXPECT_GT(prgpack_packer_image_size(p.get()), 40u * 1701);
  EXPECT_EQ(prgpack_packer_room(p.get()), 0u);
  // Without the comments it fits; then a refused call forgets it again.
  prgpack_packer_set_comments(p.get(), 0);
  ASSERT_EQ(pack(p.get(), "big.92s").status, PRGPACK_OK);
  const size_t fitting = prgpack_packer_image_size(p.get());
  EXPECT_GT(fitting, 0u);
  EXPECT_LT(fitting, 65532u);
  EXPECT_EQ(pack(p.get(), ".92s").status, PRGPACK_BAD_ARGUMENT);
  EXPECT_EQ(prgpack_packer_image_size(p.get()), 0u);
}

// Every pack that makes no archive forgets the last one's figures, a
// refusal for want of a place to put it as much as a bad name.
TEST(Statistics, OneRuleForEveryRefusedPack) {
  const Packer p = packer_of(read_all(example_paths()));
  ASSERT_EQ(pack(p.get()).status, PRGPACK_OK);
  ASSERT_STRNE(prgpack_packer_statistics(p.get()), "");
  size_t size = 0;
  EXPECT_EQ(prgpack_packer_pack(p.get(), "a.92s", nullptr, &size), PRGPACK_BAD_ARGUMENT);
  EXPECT_STREQ(prgpack_packer_statistics(p.get()), "");
  EXPECT_EQ(prgpack_packer_packed_size(p.get(), 0), 0u);
  EXPECT_EQ(prgpack_packer_image_size(p.get()), 0u);
}

// Why a load stopped stays readable until the next load, whatever comes
// between.
TEST(LoadMessage, KeptUntilTheNextLoad) {
  const Bytes image = archive_image(two_programs());
  const Archive a = new_archive();
  for (const Damage& damage : damages()) {
    const Bytes file = damage.make(string_file(image), image);
    ASSERT_NE(prgpack_archive_load(a.get(), file.data(), file.size()), PRGPACK_OK) << damage.label;
    const std::string why = prgpack_archive_message(a.get());
    EXPECT_EQ(prgpack_archive_load_message(a.get()), why) << damage.label;
    // A call that succeeds clears the message, not the load's.
    if (prgpack_archive_checked(a.get()) > 0) {
      uint8_t* out = nullptr;
      size_t size = 0;
      ASSERT_EQ(prgpack_archive_program_data(a.get(), 0, &out, &size), PRGPACK_OK);
      prgpack_free(out);
    }
    EXPECT_NE(prgpack_archive_listing(a.get(), "bad.92s"), nullptr);
    EXPECT_EQ(prgpack_archive_load_message(a.get()), why) << damage.label;
  }
  const Bytes good = string_file(image);
  ASSERT_EQ(prgpack_archive_load(a.get(), good.data(), good.size()), PRGPACK_OK);
  EXPECT_STREQ(prgpack_archive_load_message(a.get()), "");
  EXPECT_STREQ(prgpack_archive_load_message(nullptr), "");
}

}  // namespace
}  // namespace prgpack::test
