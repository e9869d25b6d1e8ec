// libtifiles as the oracle of the group file: the reader reads the groups
// libtifiles makes (tifiles_group_files) as the files they were made from,
// and libtifiles reads the groups the writer makes as the programs written.
// The checker (tests/tigl/tifiles_check) is built where libtifiles is found;
// CI requires it, elsewhere these tests are skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "results.h"
#include "support.h"
#include "tigl/group_file.h"

namespace prgpack::test {
namespace {

#ifdef TIFILES_CHECK_BIN
// The checker's exit status (0: it passed), its arguments quoted as a
// shell reads them.
int run_checker(const std::vector<std::string>& args) {
  std::string command = "'" TIFILES_CHECK_BIN "'";
  for (const std::string& arg : args) {
    std::string quoted;
    for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " '" + quoted + "'";
  }
  return std::system(command.c_str());
}
#define REQUIRE_CHECKER()
#else
int run_checker(const std::vector<std::string>&) { return -1; }
#define REQUIRE_CHECKER() GTEST_SKIP() << "libtifiles' checker (tests/tigl/tifiles_check) is not built"
#endif

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TifilesOracle, ReaderReadsTheGroupsLibtifilesMakes) {
  REQUIRE_CHECKER();
  const TempDir dir;
  // Given folder by folder, so that libtifiles keeps the order given.
  std::vector<std::string> files = data_files("programs", ".92p");
  files.push_back(data_path("golden/examples.92s"));
  files.push_back(data_path("ti92-strings/ti92_xx.92s"));
  files.push_back(data_path("ti92-strings/ti92_yy.92s"));
  const std::string group = dir / "all.92g";
  ASSERT_EQ(run_checker(concat({"--make-group", group}, files)), 0);
  const Bytes bytes = read_file(group);
  EXPECT_EQ(tigl::file_kind(bytes), tigl::FileKind::group);
  const Result<std::vector<tigl::GroupVariable>> read = tigl::read_group_file(bytes);
  ASSERT_TRUE(read) << message_of(read);
  expect_variables(*read, files);
  // Its programs are the program files' programs.
  const std::vector<ProgramEntry> programs = sample_programs();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const Result<ProgramEntry> program = tigl::group_program((*read)[i]);
    ASSERT_TRUE(program) << message_of(program);
    EXPECT_EQ(program->data, programs[i].data);
    EXPECT_EQ(program->comment, programs[i].comment);
  }
  // And libtifiles groups two files as the fixtures were made.
  const std::string pair = dir / "programs.92g";
  ASSERT_EQ(run_checker({"--make-group", pair, data_path("programs/28_x1.92p"), data_path("programs/27_pong2.92p"),
                         data_path("programs/30_my_prog.92p")}),
            0);
  EXPECT_EQ(read_file(pair), read_file(data_path("groups/programs.92g")));
}

TEST(TifilesOracle, LibtifilesReadsTheGroupsTheWriterMakes) {
  REQUIRE_CHECKER();
  const TempDir dir;
  const std::vector<std::string> files = data_files("programs", ".92p");
  const std::vector<ProgramEntry> programs = sample_programs();
  for (const std::string folder : {"main", "games123"}) {
    const Result<Bytes> group = tigl::group_file_bytes(programs, folder, "Extracted by prgunpack");
    ASSERT_TRUE(group) << message_of(group);
    const std::string path = dir / (folder + ".92g");
    write_file(path, *group);
    EXPECT_EQ(run_checker(concat({"--group", path, "--folder", folder}, files)), 0) << folder;
  }
  // A group of one program (which libtifiles itself would write as a
  // single-variable file).
  const Result<Bytes> one = tigl::group_file_bytes({&programs[10], 1}, "main", "");
  ASSERT_TRUE(one);
  write_file(dir / "one.92g", *one);
  EXPECT_EQ(run_checker({"--group", dir / "one.92g", "--folder", "main", files[10]}), 0);
}

TEST(TifilesOracle, TheCheckerNoticesWhatDiffers) {
  REQUIRE_CHECKER();
  const TempDir dir;
  const std::vector<std::string> files = data_files("programs", ".92p");
  const std::vector<ProgramEntry> programs = sample_programs();
  Bytes group = *tigl::group_file_bytes(programs, "main", "");
  write_file(dir / "good.92g", group);
  ASSERT_EQ(run_checker(concat({"--group", dir / "good.92g"}, files)), 0);
  // The first program's stored checksum changed, its data left: only the
  // checksum check can tell.
  const std::size_t first_data = tigl::group_table_end(programs.size() + 1) + tigl::GROUP_TRAILER_SIZE + 4;
  group[first_data + programs[0].data.size()] ^= 0x01;
  write_file(dir / "bad_checksum.92g", group);
  EXPECT_NE(run_checker(concat({"--group", dir / "bad_checksum.92g"}, files)), 0);
  // Another order, another folder.
  std::vector<std::string> swapped = files;
  std::swap(swapped[0], swapped[1]);
  EXPECT_NE(run_checker(concat({"--group", dir / "good.92g"}, swapped)), 0);
  EXPECT_NE(run_checker(concat({"--group", dir / "good.92g", "--folder", "games"}, files)), 0);
}

}  // namespace
}  // namespace prgpack::test
