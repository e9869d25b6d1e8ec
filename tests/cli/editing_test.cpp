// Archives edited with the two programs, run as a user runs them: programs
// in from group files and archives, replaced (-u) and left out (-r), the
// output one of the input archives; programs out by name and into a group
// file (prgunpack -g). Every archive is held against the one prgpack makes
// of the same programs given as .92p files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

const Environment FIXED_TIME = {{"SOURCE_DATE_EPOCH", "920642829"}};
const fs::path DATA = PRGPACK_TEST_DATA_DIR;

RunResult run_tool(const char* binary, const std::vector<std::string>& args, const std::string& cwd,
                   rlim_t file_size_limit = RLIM_INFINITY) {
  return run_binary_in(binary, args, cwd, file_size_limit, FIXED_TIME);
}

std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Editing : public ::testing::Test {
 protected:
  TempDir dir;

  RunResult prgpack(const std::vector<std::string>& args, rlim_t limit = RLIM_INFINITY) {
    return run_tool(PRGPACK_BIN, args, dir.path().string(), limit);
  }
  RunResult prgunpack(const std::vector<std::string>& args) {
    return run_tool(PRGUNPACK_BIN, args, dir.path().string());
  }
  // Copies a sample program (tests/data/programs/NAME.92p) here.
  std::string sample(const std::string& stem) {
    fs::copy_file(DATA / "programs" / (stem + ".92p"), fs::path(dir / (stem + ".92p")));
    return stem + ".92p";
  }
  // The archive `name` prgpack makes of `args` (SOURCE_DATE_EPOCH fixed).
  Bytes archive_of(std::vector<std::string> args, const std::string& name) {
    args.push_back("-o" + name);
    args.push_back("-q");
    const RunResult r = prgpack(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir / name);
  }
};

// The archives of two runs, apart from the variable's name (the file names
// differ).
void expect_same_archive(Bytes a, const Bytes& b) {
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 72u);
  std::copy(b.begin() + 64, b.begin() + 72, a.begin() + 64);
  EXPECT_EQ(a, b);
}

// A group packs as its programs' own files do, and prgpack says what it
// left out of a group.
TEST_F(Editing, AGroupPacksAsItsProgramFiles) {
  fs::copy_file(DATA / "groups" / "programs.92g", fs::path(dir / "programs.92g"));
  fs::copy_file(DATA / "groups" / "mixed.92g", fs::path(dir / "mixed.92g"));
  const std::vector<std::string> files = {sample("28_x1"), sample("27_pong2"), sample("30_my_prog")};
  expect_same_archive(archive_of({"programs.92g"}, "group.92s"), archive_of(files, "files.92s"));
  expect_same_archive(archive_of({"programs.92g", "-n", "-x"}, "group.92s"),
                      archive_of({files[0], files[1], files[2], "-n", "-x"}, "files.92s"));

  const RunResult r = prgpack({"mixed.92g", "-omixed.92s"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = "Loading `mixed.92g': `x1' ...\n  Comment: `tiny'\n"
                               "Loading `mixed.92g': `clock' ...\n  Comment: `Clock'\n"
                               "  Skipped `group\\X': not a program\n";
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  expect_same_archive(read_file(dir / "mixed.92s"), archive_of({sample("22_clock"), files[0]}, "both.92s"));
}

// An archive is a source of programs like their files: with a new program
// it packs as all the files together; -u lets the new one replace the old.
TEST_F(Editing, AnArchiveAndANewProgramWithAndWithoutReplace) {
  const std::string clock = sample("22_clock");
  const std::string notes = sample("23_notes");
  const std::string pong = sample("27_pong2");
  archive_of({clock, notes}, "old.92s");
  // A newer clock: another program under the same name.
  const Bytes newer = program_file("clock", Fargo::v2, "newer clock");
  write_file(dir / "newclock.92p", newer);

  expect_same_archive(archive_of({"old.92s", pong}, "union.92s"), archive_of({clock, notes, pong}, "files.92s"));
  // Without -u both clocks are packed, with the warning.
  const RunResult both = prgpack({"old.92s", "newclock.92p", "-oboth.92s"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.err, "Warning: programs `clock' (`old.92s') and `clock' (`newclock.92p') have the same name\n");
  expect_same_archive(read_file(dir / "both.92s"), archive_of({clock, notes, "newclock.92p"}, "files.92s"));
  // With -u (wherever it stands) the new one replaces the old, and says so.
  const RunResult replaced = prgpack({"old.92s", "newclock.92p", "-u", "-oreplaced.92s"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "");
  EXPECT_NE(replaced.out.find("Loading `newclock.92p' ...\n  Comment: `newer clock'\n  Replaces `clock' (`old.92s')\n"),
            std::string::npos)
      << replaced.out;
  expect_same_archive(read_file(dir / "replaced.92s"), archive_of({notes, "newclock.92p"}, "files.92s"));
  // ... also when the names differ in case only.
  write_file(dir / "CLOCK.92p", program_file("CLOCK", Fargo::v1, "upper"));
  expect_same_archive(archive_of({"-u", "old.92s", "CLOCK.92p"}, "upper.92s"), archive_of({notes, "CLOCK.92p"}, "files.92s"));
}

// -r leaves out every program of a name wherever it came from; one that
// matches nothing ends the run before anything is written.
TEST_F(Editing, LeaveOutByName) {
  const std::string clock = sample("22_clock");
  const std::string notes = sample("23_notes");
  const std::string pong = sample("27_pong2");
  archive_of({clock, notes, pong}, "all.92s");
  expect_same_archive(archive_of({"all.92s", "-rNOTES"}, "a.92s"), archive_of({clock, pong}, "files.92s"));
  expect_same_archive(archive_of({"-r", "*ck", "all.92s"}, "b.92s"), archive_of({notes, pong}, "files.92s"));
  expect_same_archive(archive_of({"all.92s", notes, "-rnotes"}, "b.92s"), archive_of({clock, pong}, "files.92s"));
  expect_same_archive(archive_of({"all.92s", "-rc?ock", "-rpong?"}, "c.92s"), archive_of({notes}, "files.92s"));

  const RunResult none = prgpack({"all.92s", "-rtetris", "-onone.92s"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, error_text("No program matches `tetris'"));
  EXPECT_FALSE(fs::exists(dir / "none.92s"));
  const RunResult all = prgpack({"all.92s", "-r*", "-onone.92s"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.err, error_text("No input file specified; type  `PRGPACK -?' for help"));
  // -r standing alone takes the next argument, as -o does.
  EXPECT_EQ(prgpack({"all.92s", "-r", "-q", "-onone.92s"}).err,
            error_text("Bad argument: `-r'; type `PRGPACK -?' for help"));
  EXPECT_FALSE(fs::exists(dir / "none.92s"));
}

// The output may be one of the input archives: it is read whole first and
// replaced safely; a failed write leaves it as it was. A program or group
// file is never replaced.
TEST_F(Editing, TheOutputMayBeAnInputArchive) {
  const std::string clock = sample("22_clock");
  const std::string notes = sample("23_notes");
  archive_of({clock}, "games.92s");
  const Bytes before = read_file(dir / "games.92s");
  // A limit on the file size makes the write fail, as a full disk does.
  const RunResult failed = prgpack({"games.92s", notes, "-ogames.92s"}, 600);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("Can't create string variable `games.92s'"), std::string::npos) << failed.err;
  EXPECT_EQ(read_file(dir / "games.92s"), before);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{clock, notes, "games.92s"}));

  const RunResult edited = prgpack({"games.92s", notes, "-u", "-ogames.92s"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  expect_same_archive(read_file(dir / "games.92s"), archive_of({clock, notes}, "files.92s"));

  fs::copy_file(DATA / "groups" / "programs.92g", fs::path(dir / "programs.92g"));
  const Bytes group = read_file(dir / "programs.92g");
  const RunResult refused = prgpack({"programs.92g", "-oprograms.92g"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            error_text("Output file `programs.92g' is the input file `programs.92g'; choose another output name"));
  EXPECT_EQ(read_file(dir / "programs.92g"), group);
}

// Damaged groups and archives are refused with what is wrong and where,
// naming the file, and nothing is written.
TEST_F(Editing, DamagedGroupsAndArchivesAreRefused) {
  const Bytes group = read_file((DATA / "groups" / "programs.92g").string());
  archive_of({sample("22_clock"), sample("23_notes")}, "good.92s");
  const Bytes archive = read_file(dir / "good.92s");
  struct Case {
    const char* label;
    Bytes bytes;
    const char* file;
    std::string message_start;
  };
  const auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const std::vector<Case> cases = {
      {"a group cut inside its table", Bytes(group.begin(), group.begin() + 100), "cut.92g", "Group file `cut.92g': "},
      {"a group's entry count too large", with(group, 58, 0x40), "count.92g", "Group file `count.92g': "},
      {"a group's data offset outside", with(group, 60 + 16 + 3, 0x7F), "offset.92g", "Group file `offset.92g': "},
      {"a group's checksum", with(group, group.size() - 1, group.back() ^ 0xFF), "sum.92g", "Group file `sum.92g': "},
      {"an archive's checksum", with(archive, archive.size() - 1, archive.back() ^ 0xFF), "sum.92s",
       "Can't read archive `sum.92s': Invalid checksum"},
      {"an archive's count", with(archive, 88 + 7, 0), "count.92s", "Can't read archive `count.92s': "},
  };
  for (const Case& c : cases) {
    write_file(dir / c.file, c.bytes);
    const RunResult r = prgpack({"good.92s", c.file, "-oout.92s"});
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_EQ(r.err.rfind("\nERROR: " + c.message_start, 0), 0u) << c.label << ": " << r.err;
    EXPECT_NE(r.out.find(std::string("Loading `") + c.file + "' ...\n"), std::string::npos) << c.label;
    EXPECT_FALSE(fs::exists(dir / "out.92s")) << c.label;
  }
  // A string variable that is no archive, and a group without a program.
  fs::copy_file(DATA / "ti92-strings" / "misc_str.92s", fs::path(dir / "misc_str.92s"));
  EXPECT_EQ(prgpack({"misc_str.92s", "-oout.92s"}).err.rfind("\nERROR: Can't read archive `misc_str.92s': ", 0), 0u);
  const RunResult empty = prgpack({DATA.string() + "/ti92-strings/ti92_xx.92s", "-oout.92s"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

// prgunpack takes the programs it is named: all or nothing.
TEST_F(Editing, PrgunpackTakesProgramsByName) {
  const std::string clock = sample("22_clock");
  const std::string notes = sample("23_notes");
  const std::string pong = sample("27_pong2");
  archive_of({clock, notes, pong}, "all.92s");
  fs::create_directory(dir / "out");
  RunResult r = prgunpack({"all.92s", "CLOCK", "p*", "-dout", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entries_of(fs::path(dir / "out")), (std::vector<std::string>{"clock.92p", "pong2.92p"}));
  EXPECT_EQ(read_file(dir / "out/clock.92p").size(), read_file(dir / clock).size());

  // A name that matches nothing writes nothing, even beside names that do.
  fs::remove_all(dir / "out");
  r = prgunpack({"all.92s", "clock", "tetris", "-dout"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("No program matches `tetris'"));
  EXPECT_FALSE(fs::exists(dir / "out"));

  r = prgunpack({"all.92s", "?ot*", "-t"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  String variable and archive directory OK: 3 programs\n"
                       "  Program 1 `notes': 2800 bytes, OK\n"
                       "No errors in `all.92s'.\n"),
            std::string::npos)
      << r.out;
  r = prgunpack({"all.92s", "notes", "pong2", "-l", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Total   4500"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("of 2 of the archive's 3 programs\n"), std::string::npos) << r.out;
}

// -g writes the chosen programs into one group file, with the safety of
// every write; prgpack reads it back as the same programs.
TEST_F(Editing, PrgunpackWritesAGroupFile) {
  const std::string clock = sample("22_clock");
  const std::string notes = sample("23_notes");
  const std::string pong = sample("27_pong2");
  archive_of({clock, notes, pong}, "all.92s");
  RunResult r = prgunpack({"all.92s", "-g", "games.92g"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Extracting `games.92g': `clock' ...\nExtracting `games.92g': `notes' ...\n"
                       "Extracting `games.92g': `pong2' ...\n  3 programs extracted.\n"),
            std::string::npos)
      << r.out;
  expect_same_archive(archive_of({"games.92g"}, "again.92s"), read_file(dir / "all.92s"));

  // Not over an existing file without -f; with -f, whole.
  const Bytes first = read_file(dir / "games.92g");
  r = prgunpack({"all.92s", "notes", "-ggames.92g"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("File `games.92g' already exists; use -f to overwrite it"));
  EXPECT_EQ(read_file(dir / "games.92g"), first);
  r = prgunpack({"all.92s", "notes", "-ggames.92g", "-f", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  expect_same_archive(archive_of({"games.92g"}, "notes.92s"), archive_of({notes}, "files.92s"));
  // Never over the archive itself, and not with -l, -t or -d.
  r = prgunpack({"all.92s", "-gall.92s", "-f"});
  EXPECT_EQ(r.err, error_text("File `all.92s' is the archive `all.92s' itself; extract into another directory"));
  EXPECT_EQ(prgunpack({"all.92s", "-ggames.92g", "-l"}).err,
            error_text("Options -g and -l exclude each other; type `PRGUNPACK -?' for help"));
  EXPECT_EQ(prgunpack({"all.92s", "-ggames.92g", "-dout"}).err,
            error_text("Options -d and -g exclude each other; type `PRGUNPACK -?' for help"));
}

}  // namespace
}  // namespace prgpack::test
