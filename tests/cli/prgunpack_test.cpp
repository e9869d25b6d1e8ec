// Black-box runs of the prgunpack binary: exact standard output, standard
// error, exit status and the files it leaves; and the round trip through
// prgpack and back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "damaged.h"
#include "run_prgunpack.h"
#include "unpack_support.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

const std::string BANNER =
    "\t----------------------------------------------------------------\n"
    "\t            PRGUNPACK v1.00 for KVL II\n"
    "\t            by the prgpack developers\n"
    "\t----------------------------------------------------------------\n\n";

const std::string USAGE =
    "PRGUNPACK archive [name ...] [-l | -t] [-d<dir> | -g<file>] [-f]\n"
    "  archive    Name of a TI-Graph Link *.92s string variable made by PRGPACK.\n"
    "             Without -l or -t every program is extracted to a file NAME.92p.\n"
    "  name       Only the programs of that name (case ignored; * and ? are\n"
    "             wildcards); without a name every program.\n"
    "  -l         List the programs of the archive.\n"
    "  -t         Test the archive: check every field and unpack every program.\n"
    "  -d<dir>    Extract into the directory <dir> (created when missing) instead\n"
    "             of the current directory.\n"
    "  -g<file>   Extract into one TI-92 group file <file> instead of NAME.92p\n"
    "             files. -g and the file may be two arguments.\n"
    "  -f         Overwrite existing files when extracting.\n"
    "  -q         Print nothing but errors (and the listing of -l).\n"
    "  --version  Print the version and stop.\n"
    "  @file      Read further arguments from the file.\n";

const std::string EXAMPLES_EXTRACTED =
    "Extracting from `examples.92s' ...\n"
    "Extracting `out/beep.92p' ...\n"
    "Extracting `out/counter.92p' ...\n"
    "Extracting `out/drawline.92p' ...\n"
    "Extracting `out/hello.92p' ...\n"
    "  4 programs extracted.\n";

const std::vector<std::string> EXAMPLE_FILES = {"beep.92p", "counter.92p", "drawline.92p", "hello.92p"};

std::string bad_argument(const std::string& argument) {
  return error_text("Bad argument: `" + argument + "'; type `PRGUNPACK -?' for help");
}

class Unpack : public ::testing::Test {
 protected:
  TempDir dir;

  void SetUp() override {
    const Bytes golden = read_file(std::string(PRGUNPACK_TEST_DATA_DIR) + "/golden/examples.92s");
    ASSERT_FALSE(golden.empty());
    write_file(dir / "examples.92s", golden);
  }
  RunResult run(const std::vector<std::string>& args) { return run_prgunpack(args, dir.path().string()); }
  std::vector<std::string> entries(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Unpack, UsageEndsTheRunWithStatusZero) {
  const RunResult r = run({"examples.92s", "-?", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER + USAGE);
  EXPECT_EQ(r.err, "");
}

TEST_F(Unpack, HelpIsTheUsageText) {
  const RunResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER + USAGE);
  EXPECT_EQ(r.err, "");
}

// One line and nothing else, wherever it stands.
TEST_F(Unpack, VersionIsOneLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"examples.92s", "-x", "--version"}, {"-?", "--version"}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, std::string("prgunpack ") + PRGPACK_VERSION + "\n") << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
  EXPECT_EQ(entries("."), std::vector<std::string>{"examples.92s"});
}

TEST_F(Unpack, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, BANNER, error_text("No archive specified; type `PRGUNPACK -?' for help")},
      {{"-l"}, BANNER, error_text("No archive specified; type `PRGUNPACK -?' for help")},
      {{"-x", "examples.92s"}, BANNER, bad_argument("-x")},
      {{"examples.92s", "-d"}, BANNER, bad_argument("-d")},
      // -g alone takes the next argument, which beginning with '-' is no
      // name, and --version there is no question either.
      {{"examples.92s", "-g", "--version"}, BANNER, bad_argument("-g")},
      {{"examples.92s", "-L"}, BANNER, bad_argument("-L")},
      {{"examples.92s", "-lt"}, BANNER, bad_argument("-lt")},
      {{"examples.92s", "-ff"}, BANNER, bad_argument("-ff")},
      {{"examples.92s", "-"}, BANNER, bad_argument("-")},
      {{"examples.92s", "-help"}, BANNER, bad_argument("-help")},
      {{"examples.92s", "--HELP"}, BANNER, bad_argument("--HELP")},
      {{"examples.92s", "--versions"}, BANNER, bad_argument("--versions")},
      {{"examples.92s", "-l", "-t"}, BANNER,
       error_text("Options -l and -t exclude each other; type `PRGUNPACK -?' for help")},
      // Behind the archive stand the names of the programs to take.
      {{"examples.92s", "other.92s"}, BANNER + "Extracting from `examples.92s' ...\n",
       error_text("No program matches `other.92s'")},
      // The system's reason with the file it concerns.
      {{"missing.92s"}, BANNER + "Extracting from `missing.92s' ...\n",
       error_text("Can't read archive `missing.92s' : `No such file or directory'")},
      {{"-t", "."}, BANNER + "Testing `.' ...\n", error_text("Can't read archive `.' : `Is a directory'")},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, c.out) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(entries("."), std::vector<std::string>{"examples.92s"});
}

TEST_F(Unpack, ListShowsTheDirectoryAndTheStatistics) {
  const RunResult r = run({"-l", "examples.92s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, BANNER +
                       "Listing `examples.92s' ...\n"
                       "  Index   Size  Packed  Name        Comment\n"
                       "      0    118      54  `beep'      `'\n"
                       "      1    785     255  `counter'   `Counts from 0 to 9 on the home screen'\n"
                       "      2   1580     474  `drawline'  `Draws lines between two points picked with the cursor keys'\n"
                       "      3    244     111  `hello'     `Hello, world'\n"
                       "  Total   2727     894  + 367 in headers, directories, comments and code table = 1261 bytes stored\n"
                       "  2727 bytes in 4 files compressed to 1261 bytes. Ratio: 53.76%\n");
}

TEST_F(Unpack, ListWithoutStoredCommentsHasNoCommentColumn) {
  const Bytes image = archive_image({program("a0b1c2d3", Fargo::v1, "x"), program("z", Fargo::v2, "y")}, false);
  write_file(dir / "bare.92s", string_file(image));
  const RunResult r = run({"bare.92s", "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER +
                       "Listing `bare.92s' ...\n"
                       "  Index   Size  Packed  Name\n"
                       "      0     21       8  `a0b1c2d3'\n"
                       "      1     29      11  `z'\n"
                       "  Total     50      19  + 107 in headers, directories, code table = 126 bytes stored\n" +
                       archive::statistics_line(50, 2, image.size()));
}

// A directory whose streams are not in stream order still decodes, but the
// size of each program's bits is not defined: -t passes, -l says why not.
TEST_F(Unpack, ListRefusesAPackedDirectoryOutOfOrder) {
  Bytes image;
  ASSERT_NO_FATAL_FAILURE(archive_out_of_stream_order(image));
  write_file(dir / "swapped.92s", string_file(image));
  EXPECT_EQ(run({"swapped.92s", "-t"}).status, 0);
  const RunResult r = run({"swapped.92s", "-l"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + "Listing `swapped.92s' ...\n");
  EXPECT_EQ(r.err, error_text("The packed stream's directory is not in stream order: the packed size of each "
                              "program is unknown"));
}

TEST_F(Unpack, TestChecksEveryProgram) {
  const RunResult r = run({"-t", "examples.92s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, BANNER +
                       "Testing `examples.92s' ...\n"
                       "  String variable and archive directory OK: 4 programs\n"
                       "  Program 0 `beep': 118 bytes, OK\n"
                       "  Program 1 `counter': 785 bytes, OK\n"
                       "  Program 2 `drawline': 1580 bytes, OK\n"
                       "  Program 3 `hello': 244 bytes, OK\n"
                       "No errors in `examples.92s'.\n");
}

TEST_F(Unpack, ExtractWritesTheOriginalPrograms) {
  const RunResult r = run({"examples.92s", "-dout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, BANNER + EXAMPLES_EXTRACTED);
  ASSERT_EQ(entries("out"), EXAMPLE_FILES);
  for (const std::string& file : EXAMPLE_FILES) {
    const Bytes original = read_file(std::string(PRGUNPACK_EXAMPLES_DIR) + "/" + file);
    const Bytes extracted = read_file(dir / ("out/" + file));
    // All but the file comment at 18 to 57 is the original byte for byte.
    ASSERT_EQ(extracted.size(), original.size()) << file;
    EXPECT_TRUE(std::equal(extracted.begin() + 58, extracted.end(), original.begin() + 58)) << file;
    EXPECT_TRUE(std::equal(extracted.begin(), extracted.begin() + 18, original.begin())) << file;
  }
}

TEST_F(Unpack, ExtractIntoTheCurrentDirectoryAndANestedNewOne) {
  RunResult r = run({"examples.92s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entries(".").size(), 5u);
  r = run({"examples.92s", "-da/b/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Extracting `a/b/hello.92p' ...\n"), std::string::npos) << r.out;
  EXPECT_EQ(entries("a/b"), EXAMPLE_FILES);
}

TEST_F(Unpack, ExistingFilesAreKeptUnlessForced) {
  fs::create_directory(dir.path() / "out");
  write_file(dir / "out/hello.92p", {'k', 'e', 'e', 'p'});
  // A link in the target directory is an existing file, and is never
  // followed: its target outside stays untouched.
  fs::create_symlink("../outside.92p", dir.path() / "out/beep.92p");

  RunResult r = run({"examples.92s", "-dout"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("File `out/beep.92p' already exists; use -f to overwrite it"));
  EXPECT_EQ(r.out, BANNER + "Extracting from `examples.92s' ...\n");
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"beep.92p", "hello.92p"}));
  EXPECT_EQ(read_file(dir / "out/hello.92p"), (Bytes{'k', 'e', 'e', 'p'}));

  r = run({"-f", "examples.92s", "-dout"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, BANNER + EXAMPLES_EXTRACTED);
  EXPECT_EQ(entries("out"), EXAMPLE_FILES);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out/beep.92p"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside.92p"));
  EXPECT_EQ(program_of(read_file(dir / "out/hello.92p")).name_text(), "hello");
}

// -q: nothing on standard output when the run succeeds, but the listing
// -l asks for; errors as always.
TEST_F(Unpack, QuietPrintsNothingButTheListingAndErrors) {
  const std::string listing = run({"examples.92s", "-l"}).out.substr(BANNER.size() + std::string("Listing `examples.92s' ...\n").size());
  ASSERT_TRUE(listing.starts_with("  Index   Size  Packed  Name")) << listing;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> quiet_runs = {
      {{"-q", "examples.92s", "-l"}, listing},
      {{"examples.92s", "-l", "-q"}, listing},
      {{"examples.92s", "-t", "-q"}, ""},
      {{"-q", "examples.92s", "-dout"}, ""},
      {{"-q", "-f", "examples.92s", "-dout"}, ""},
      {{"-q", "-?"}, USAGE},
  };
  for (const Case& c : quiet_runs) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "") << c.args[1];
  }
  EXPECT_EQ(entries("out"), EXAMPLE_FILES);
  // Name mappings are not reported either.
  write_file(dir / "odd.92s", string_file(archive_image({program("a/b", Fargo::v1, "x")})));
  RunResult r = run({"odd.92s", "-q"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir / "a_b.92p"));
  // Errors are what they always are.
  r = run({"examples.92s", "-q", "-dout"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, error_text("File `out/beep.92p' already exists; use -f to overwrite it"));
  r = run({"-q", "missing.92s", "-t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, error_text("Can't read archive `missing.92s' : `No such file or directory'"));
  EXPECT_EQ(run({"-q", "-qx"}).err, bad_argument("-qx"));
}

// A failure anywhere before the files are renamed into place leaves every
// file as it was: the programs before the failing one are not extracted
// either, and no temporary file is left.
TEST_F(Unpack, FailedWriteLeavesNothingBehind) {
  fs::create_directory(dir.path() / "out");
  fs::create_directory(dir.path() / "out/counter.92p");  // cannot be replaced by a file
  RunResult r = run({"-f", "examples.92s", "-dout"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("Can't create file `out/counter.92p' : `Is a directory'"));
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"counter.92p"}));

  // A file-size limit (as from `ulimit -f`) hit by the third program ends
  // like a full disk, with or without -f, and replaces nothing.
  const Bytes old = {'o', 'l', 'd'};
  fs::remove(dir.path() / "out/counter.92p");
  for (const std::string& file : EXAMPLE_FILES) write_file(dir / ("out/" + file), old);
  r = run_prgunpack({"-f", "examples.92s", "-dout"}, dir.path().string(), 1000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("Can't create file `out/drawline.92p' : `File too large'"));
  EXPECT_EQ(entries("out"), EXAMPLE_FILES);
  for (const std::string& file : EXAMPLE_FILES) EXPECT_EQ(read_file(dir / ("out/" + file)), old) << file;

  r = run_prgunpack({"examples.92s", "-dnew"}, dir.path().string(), 1000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("Can't create file `new/drawline.92p' : `File too large'"));
  EXPECT_TRUE(entries("new").empty());
}

// With -f, a program named like the archive file must not replace it.
TEST_F(Unpack, ArchiveIsNeverReplacedByItsOwnProgram) {
  fs::create_directory(dir.path() / "sub");
  const Bytes archive = read_file(dir / "examples.92s");
  write_file(dir / "hello.92p", archive);
  write_file(dir / "sub/beep.92p", archive);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"hello.92p", "-f"}, "File `hello.92p' is the archive `hello.92p' itself; extract into another directory"},
      {{"./hello.92p", "-f", "-d."}, "File `./hello.92p' is the archive `./hello.92p' itself; extract into another directory"},
      {{"sub/beep.92p", "-dsub/", "-f"}, "File `sub/beep.92p' is the archive `sub/beep.92p' itself; extract into another directory"},
      {{"hello.92p"}, "File `hello.92p' is the archive `hello.92p' itself; extract into another directory"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, error_text(c.err));
    EXPECT_EQ(entries("."), (std::vector<std::string>{"examples.92s", "hello.92p", "sub"}));
    EXPECT_EQ(entries("sub"), std::vector<std::string>{"beep.92p"});
    EXPECT_EQ(read_file(dir / "hello.92p"), archive);
    EXPECT_EQ(read_file(dir / "sub/beep.92p"), archive);
  }
  // Another directory is fine.
  EXPECT_EQ(run({"hello.92p", "-dout"}).status, 0);
  EXPECT_EQ(entries("out"), EXAMPLE_FILES);
}

// Names and comments come from the archive: they are shown in the
// calculator's character set (0x1B an arrow up, U+2B06; 0x7F a diamond,
// U+25C6; 0xE9 e acute), and the bytes that are controls there too (0x07,
// 0x09) reach the terminal only as visible escapes, in every line and
// message.
TEST_F(Unpack, ControlBytesInNamesAndCommentsAreShownEscaped) {
  const InputList programs = {program("a\x1B[2J", Fargo::v1, "\x1B]0;owned\x07 \xe9t\xe9 \x7F"),
                              program("b\tc", Fargo::v2, "plain")};
  const Bytes image = archive_image(programs);
  write_file(dir / "odd.92s", string_file(image));

  RunResult r = run({"odd.92s", "-l"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The name column keeps its width for the escaped text.
  EXPECT_NE(r.out.find("  `a\xE2\xAC\x86[2J'     `\xE2\xAC\x86]0;owned\\x07 \xC3\xA9t\xC3\xA9 \xE2\x97\x86'\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  `b\\x09c'    `plain'\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find_first_of("\x1B\x07\x7F"), std::string::npos) << r.out;

  r = run({"odd.92s", "-t"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Program 0 `a\xE2\xAC\x86[2J': 36 bytes, OK\n  Program 1 `b\\x09c': 33 bytes, OK\n"),
            std::string::npos)
      << r.out;

  r = run({"odd.92s", "-dout"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Program `a\xE2\xAC\x86[2J' is saved as `a_[2J.92p'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Program `b\\x09c' is saved as `b_c.92p'"), std::string::npos) << r.out;
  // The files keep the bytes.
  EXPECT_EQ(program_of(read_file(dir / "out/a_[2J.92p")).comment_text(), "\x1B]0;owned\x07 \xe9t\xe9 \x7F");

  // A message about one program: its stored comment no longer matches.
  Bytes changed = image;
  const std::size_t comment = 8 + 12 * 2 + 1;  // inside the first stored comment
  ASSERT_EQ(changed[comment], ']');
  changed[comment] = '[';
  write_file(dir / "bad.92s", string_file(changed));
  r = run({"bad.92s", "-t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("Program 0 `a\xE2\xAC\x86[2J': the comment in the archive differs from the program's own "
                              "comment"));
}

// Bytes from 0x80 up are the calculator's characters (Greek letters, e
// acute, x-bar): shown in UTF-8, the columns padded by characters. The C1
// bytes among them never reach the terminal as they are (0x9B would be CSI
// on an 8-bit terminal: `\x9b2J\x9bH' cleared the screen).
TEST_F(Unpack, CalculatorCharactersAreShownInUtf8AndColumnsPaddedByCharacters) {
  const InputList programs = {program("\x80\x81\x8b", Fargo::v1, "caf\xe9 \x9a"),
                              program("\x9b" "2J\x9b" "H", Fargo::v2, "\x9c\x9d")};
  write_file(dir / "greek.92s", string_file(archive_image(programs)));
  RunResult r = run({"greek.92s", "-l"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  `\xCE\xB1\xCE\xB2\xCE\xA0'       `caf\xC3\xA9 x\xCC\x85'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  `y\xCC\x85" "2Jy\xCC\x85" "H'     `\xE2\x89\xA4\xE2\x89\xA0'\n"), std::string::npos) << r.out;
  r = run({"greek.92s", "-t"});
  EXPECT_NE(r.out.find("  Program 1 `y\xCC\x85" "2Jy\xCC\x85" "H': "), std::string::npos) << r.out;
  r = run({"greek.92s", "-dout"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The file keeps the calculator's bytes as its name: shown escaped, as
  // bytes that are not UTF-8.
  EXPECT_NE(r.out.find("Extracting `out/\\x9B2J\\x9BH.92p' ...\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "\x9b" "2J\x9b" "H.92p"));
  for (const std::string& text : {r.out, run({"greek.92s", "-l"}).out, run({"greek.92s", "-t"}).out}) {
    EXPECT_EQ(text.find_first_of("\x1B\x9B"), std::string::npos) << text;
  }
}

// File names are shown with their controls and the bytes that are not UTF-8
// escaped, in every line and message; valid UTF-8 stays as it is.
TEST_F(Unpack, FileNamesAreShownEscaped) {
  const std::string odd = "\x1B]0;owned\x07\x1B[2J";
  fs::copy_file(dir / "examples.92s", dir / (odd + ".92s"));
  const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J";
  RunResult r = run({odd + ".92s", "-l"});
  EXPECT_TRUE(r.out.starts_with(BANNER + "Listing `" + shown + ".92s' ...\n")) << r.out;
  r = run({odd + ".92s", "-t"});
  EXPECT_TRUE(r.out.starts_with(BANNER + "Testing `" + shown + ".92s' ...\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("No errors in `" + shown + ".92s'.\n")) << r.out;
  r = run({odd + ".92s", "-d" + odd + "\xC3\xA9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Extracting from `" + shown + ".92s' ...\nExtracting `" + shown + "\xC3\xA9/beep.92p' ...\n"),
            std::string::npos)
      << r.out;
  r = run({odd + ".92s", "-d" + odd + "\xC3\xA9"});
  EXPECT_EQ(r.err, error_text("File `" + shown + "\xC3\xA9/beep.92p' already exists; use -f to overwrite it"));
  r = run({"examples.92s", odd + ".92s"});
  EXPECT_EQ(r.err, error_text("No program matches `" + shown + ".92s'"));
  r = run({"examples.92s", "-" + odd});
  EXPECT_EQ(r.err, bad_argument("-" + shown));
  for (const std::string& text : {r.out, r.err}) EXPECT_EQ(text.find('\x1B'), std::string::npos);
}

// Output that cannot be written to standard output is a failure; files
// already extracted stay.
TEST_F(Unpack, LostConsoleOutputIsAFailure) {
  const std::string lost = error_text("Can't write to standard output: `No space left on device'");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-l", "examples.92s"},
                                               std::vector<std::string>{"-t", "examples.92s"},
                                               std::vector<std::string>{"examples.92s", "-dout"},
                                               std::vector<std::string>{"-?"}}) {
    const RunResult r = run_prgunpack(args, dir.path().string(), RLIM_INFINITY, "/dev/full");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, lost) << args[0];
  }
  EXPECT_EQ(entries("out"), EXAMPLE_FILES);
}

TEST_F(Unpack, UnsafeAndDuplicateNamesAreMappedAndReported) {
  const InputList programs = {program("", Fargo::v1, "empty"),       program("..", Fargo::v1, "dots"),
                              program("Game", Fargo::v2, "upper"),   program("a/b", Fargo::v1, "slash"),
                              program("game", Fargo::v2, "lower"),   program("game", Fargo::v1, "again"),
                              program("t\tab", Fargo::v2, "control")};
  write_file(dir / "odd.92s", string_file(archive_image(programs)));
  const RunResult r = run({"odd.92s", "-dout"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, BANNER +
                       "Extracting from `odd.92s' ...\n"
                       "  Program `' is saved as `_.92p': its name is not safe as a file name\n"
                       "  Program `..' is saved as `__.92p': its name is not safe as a file name\n"
                       "  Program `a/b' is saved as `a_b.92p': its name is not safe as a file name\n"
                       "  Program `game' is saved as `game~1.92p': its name is already taken\n"
                       "  Program `game' is saved as `game~2.92p': its name is already taken\n"
                       "  Program `t\\x09ab' is saved as `t_ab.92p': its name is not safe as a file name\n"
                       "Extracting `out/_.92p' ...\n"
                       "Extracting `out/__.92p' ...\n"
                       "Extracting `out/Game.92p' ...\n"
                       "Extracting `out/a_b.92p' ...\n"
                       "Extracting `out/game~1.92p' ...\n"
                       "Extracting `out/game~2.92p' ...\n"
                       "Extracting `out/t_ab.92p' ...\n"
                       "  7 programs extracted.\n");
  EXPECT_EQ(entries("."), (std::vector<std::string>{"examples.92s", "odd.92s", "out"}));
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"Game.92p", "_.92p", "__.92p", "a_b.92p", "game~1.92p",
                                                      "game~2.92p", "t_ab.92p"}));
  // The files keep the programs' own names.
  EXPECT_EQ(program_of(read_file(dir / "out/a_b.92p")).name_text(), "a/b");
  EXPECT_EQ(program_of(read_file(dir / "out/game~2.92p")).comment_text(), "again");
}

// Every damaged archive of the table: -t stops at the fault with its
// message; extraction writes nothing at all.
TEST_F(Unpack, DamagedArchivesAreRefusedAndNothingIsWritten) {
  const Bytes image = archive_image(two_programs());
  for (const Damage& damage : damages()) {
    write_file(dir / "bad.92s", damage.make(string_file(image), image));
    RunResult r = run({"-t", "bad.92s"});
    EXPECT_EQ(r.status, 1) << damage.label;
    EXPECT_EQ(r.err.substr(0, 8 + damage.message.size()), "\nERROR: " + damage.message) << damage.label;
    if (!damage.prefix_only) {
      EXPECT_EQ(r.err, error_text(damage.message)) << damage.label;
    }
    // A fault inside a program comes after the lines of the programs before it.
    std::string out = BANNER + "Testing `bad.92s' ...\n";
    if (damage.message.rfind("Program ", 0) == 0) out += "  String variable and archive directory OK: 2 programs\n";
    if (damage.message.rfind("Program 1 ", 0) == 0) out += "  Program 0 `alpha': 31 bytes, OK\n";
    EXPECT_EQ(r.out, out) << damage.label;

    r = run({"bad.92s", "-dout"});
    EXPECT_EQ(r.status, 1) << damage.label;
    EXPECT_FALSE(fs::exists(dir.path() / "out")) << damage.label;
  }
}

// ---- Round trip --------------------------------------------------------------

class RoundTrip : public ::testing::Test {
 protected:
  TempDir dir;

  static std::vector<std::string> programs_in(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ".92p") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // prgpack the files, prgunpack the archive, compare the programs, pack the
  // extracted files again and compare the archives. With `dense` both packs
  // take -x, and the archive must also pass -t and be listed by -l with the
  // statistics line prgpack printed.
  void check(const std::vector<std::string>& inputs, bool with_comments, bool dense = false) {
    ASSERT_FALSE(inputs.empty());
    const std::string cwd = dir.path().string();
    // Both archives get the same name: the string variable is named after it.
    fs::create_directories(dir.path() / "one");
    fs::create_directories(dir.path() / "two");
    std::vector<std::string> args = inputs;
    args.push_back("-oone/archive.92s");
    if (!with_comments) args.push_back("-n");
    if (dense) args.push_back("-x");
    RunResult r = run_binary(PRGPACK_PATH, args, cwd);
    ASSERT_EQ(r.status, 0) << r.err;
    if (dense) {
      const std::string statistics = r.out.substr(r.out.rfind("\n  ") + 1);
      const RunResult tested = run_prgunpack({"one/archive.92s", "-t"}, cwd);
      EXPECT_EQ(tested.status, 0) << tested.err;
      EXPECT_TRUE(tested.out.ends_with("No errors in `one/archive.92s'.\n")) << tested.out;
      const RunResult listed = run_prgunpack({"one/archive.92s", "-l"}, cwd);
      EXPECT_EQ(listed.status, 0) << listed.err;
      EXPECT_TRUE(listed.out.ends_with(statistics)) << listed.out << "\n" << statistics;
    }

    r = run_prgunpack({"one/archive.92s", "-dout"}, cwd);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> extracted = programs_in(dir.path() / "out");
    ASSERT_EQ(extracted.size(), inputs.size());

    std::vector<ProgramEntry> originals;
    for (const std::string& file : inputs) originals.push_back(program_of(read_file(file)));
    for (const std::string& file : extracted) {
      const ProgramEntry back = program_of(read_file(file));
      const auto same = std::find_if(originals.begin(), originals.end(), [&back](const ProgramEntry& p) {
        return p.data == back.data && p.name_text() == back.name_text() && p.comment_text() == back.comment_text();
      });
      ASSERT_NE(same, originals.end()) << file << " matches no input";
      originals.erase(same);
    }

    args = extracted;
    args.push_back("-otwo/archive.92s");
    if (!with_comments) args.push_back("-n");
    if (dense) args.push_back("-x");
    r = run_binary(PRGPACK_PATH, args, cwd);
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes first = read_file(dir / "one/archive.92s");
    Bytes second = read_file(dir / "two/archive.92s");
    ASSERT_EQ(first.size(), second.size());
    // Apart from the time stamp in the file comment.
    std::fill(first.begin() + 32, first.begin() + 56, 0);
    std::fill(second.begin() + 32, second.begin() + 56, 0);
    EXPECT_EQ(first, second);
  }
};

TEST_F(RoundTrip, SamplePrograms) {
  const auto corpus = programs_in(PRGUNPACK_CORPUS_DIR);
  ASSERT_EQ(corpus.size(), 14u) << "the sample programs are missing from " << PRGUNPACK_CORPUS_DIR;
  check(corpus, true);
}

TEST_F(RoundTrip, SampleProgramsWithoutComments) { check(programs_in(PRGUNPACK_CORPUS_DIR), false); }

TEST_F(RoundTrip, Examples) { check(programs_in(PRGUNPACK_EXAMPLES_DIR), true); }

// prgpack -x: the archives pass -t, are listed by -l and extract to the
// original programs, alone and together.
TEST_F(RoundTrip, DenseSamplePrograms) { check(programs_in(PRGUNPACK_CORPUS_DIR), true, true); }

TEST_F(RoundTrip, DenseSampleProgramsEachAloneWithoutComments) {
  for (const std::string& program : programs_in(PRGUNPACK_CORPUS_DIR)) {
    SCOPED_TRACE(program);
    check({program}, false, true);
    fs::remove_all(dir.path() / "out");
  }
}

TEST_F(RoundTrip, DenseExamples) { check(programs_in(PRGUNPACK_EXAMPLES_DIR), true, true); }

// Generated programs: both Fargo forms, repeated and case-variant names,
// names that are no safe file names, empty and long comments, data from
// incompressible to highly repetitive. (An empty name is not among them:
// prgpack refuses a program without a name, and the archive tests read
// one from an archive made without prgpack.)
TEST_F(RoundTrip, GeneratedPrograms) {
  std::mt19937 random(1999);
  const std::vector<std::string> names = {"same", "same", "Same", "a/b", ".", "..", "abcdefgh", "x\x01", "same", "\xe5t"};
  for (int round = 0; round < 3; ++round) {
    TempDir inputs;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < names.size(); ++k) {
      Bytes code(random() % (round == 2 ? 6000 : 400));
      for (auto& b : code) b = static_cast<std::uint8_t>(random() % (k % 3 == 0 ? 256 : 3));
      std::string comment(random() % (k == 1 ? 200 : 20), ' ');
      for (auto& c : comment) c = static_cast<char>(' ' + random() % 95);
      files.push_back(inputs / ("in" + std::to_string(k) + ".92p"));
      write_file(files.back(), program_file(names[k], fargo_data(k % 2 ? Fargo::v1 : Fargo::v2, comment, code)));
    }
    check(files, round != 1, round == 0);
    fs::remove_all(dir.path() / "out");
  }
}

}  // namespace
}  // namespace prgpack::test
