// Black-box runs of the prgpack binary: exact standard output, standard
// error, exit status and output files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <map>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../engine/engine_calls.h"
#include "engine/engine.h"
#include "fixtures.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

const std::string BANNER =
    "\t----------------------------------------------------------------\n"
    "\t            PRGPACK v1.00 for KVL II\n"
    "\t            by the prgpack developers\n"
    "\t----------------------------------------------------------------\n\n";

const std::string USAGE =
    "PRGPACK filename [filename [filename ...]] [-n] [-o...]\n"
    "  filename   Name of input file, may contain wildcards. Valid input files are\n"
    "             TI-Graph Link *.92p Fargo 0.1.x or Fargo II programs.\n"
    "             Group files (*.92g) and archives (*.92s) give all their programs.\n"
    "  -o<name>   Specify the name of the archive to create. The program archive\n"
    "             will be stored into a TI-Graph Link string variable. For this\n"
    "             reason your file should end on .92s\n"
    "             The name may hold spaces; -o and the name may be two arguments.\n"
    "  -n         Do not include the program's comments into the archive. This will\n"
    "             save some memory.\n"
    "  -x         Extra packing, slower: makes the archive smaller, most of all\n"
    "             for a single program or a few small ones.\n"
    "  -q         Print nothing but errors and warnings.\n"
    "  -u         A program replaces an earlier one of the same name (case ignored).\n"
    "  -r<name>   Leave out every program of that name (case ignored; * and ? are\n"
    "             wildcards). -r and the name may be two arguments.\n"
    "  --version  Print the version and stop.\n"
    "  @file      Read further arguments from the file.\n";

std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

const std::string NO_OUTPUT = error_text("No output file specified; type  `PRGPACK -?' for help");
const std::string NO_INPUT = error_text("No input file specified; type  `PRGPACK -?' for help");

std::string bad_argument(const std::string& argument) {
  return error_text("Bad argument: `" + argument + "'; type `PRGPACK -?' for help");
}

std::string loading(const std::string& path, const std::string& comment) {
  return "Loading `" + path + "' ...\n  Comment: `" + comment + "'\n";
}

// The progress line the engine drives: a report at every 128th position of
// every stream, then "done".
std::string progress(const std::vector<std::size_t>& sizes) {
  std::int64_t total = 0;
  for (const std::size_t size : sizes) total += static_cast<std::int64_t>(size);
  const std::string head = std::string("\rCompressing file") + (sizes.size() > 1 ? "s" : "") + "... ";
  std::string text;
  std::int64_t done = 0;
  for (const std::size_t size : sizes) {
    for (std::size_t p = 0; p < size; p += 128) {
      char percent[8];
      std::snprintf(percent, sizeof percent, "%02d%%", static_cast<int>((done + static_cast<std::int64_t>(p)) * 999 / total / 10));
      text += head + percent;
    }
    done += static_cast<std::int64_t>(size);
  }
  return text + head + "done\n";
}

class Cli : public ::testing::Test {
 protected:
  TempDir dir;

  // Writes a program file into the test directory; returns its data size.
  std::size_t put(const std::string& file, const std::string& name, Fargo form, const std::string& comment) {
    const Bytes bytes = program_file(name, form, comment);
    write_file(dir / file, bytes);
    return bytes.size() - 88;
  }
  RunResult run(const std::vector<std::string>& args, rlim_t limit = RLIM_INFINITY,
                const Environment& environment = {}) {
    return run_prgpack(args, dir.path().string(), limit, environment);
  }
  // Copies the example programs into the test directory; returns their names.
  std::vector<std::string> put_examples() {
    std::vector<std::string> leaves;
    for (const char* leaf : {"beep.92p", "counter.92p", "drawline.92p", "hello.92p"}) {
      write_file(dir / leaf, read_file(std::string(PRGPACK_EXAMPLES_DIR) + "/" + leaf));
      leaves.push_back(leaf);
    }
    return leaves;
  }
};

TEST_F(Cli, NoArgumentsAsksForTheOutputName) {
  const RunResult r = run({});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, NO_OUTPUT);
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, InputsWithoutOutputAreAllLoadedFirst) {
  put("a.92p", "alpha", Fargo::v1, "first");
  put("b.92p", "beta", Fargo::v2, "");
  const RunResult r = run({"a.92p", "-n", "b.92p"});
  EXPECT_EQ(r.out, BANNER + loading("a.92p", "first") + loading("b.92p", ""));
  EXPECT_EQ(r.err, NO_OUTPUT);
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, OutputWithoutInput) {
  const RunResult r = run({"-oout.92s", "-n"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, NO_INPUT);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Cli, BadArguments) {
  for (const std::string argument :
       {"-o  \t", "-nx", "-no", "-N", "-Oout.92s", "-??", "-", "--HELP", "--help=all", "-help", "--versions", "-version",
        "-X", "-xx", "-xn", "-x ", "--x"}) {
    const RunResult r = run({argument, "-oout.92s"});
    EXPECT_EQ(r.out, BANNER) << argument;
    // The argument is shown as a file name is: its controls escaped.
    EXPECT_EQ(r.err, bad_argument(argument == "-o  \t" ? "-o  \\x09" : argument)) << argument;
    EXPECT_EQ(r.status, 1) << argument;
  }
  // A lone -o takes the next argument as the name; as the last argument,
  // or with nothing but white space behind it, it has none.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o"}, {"-oout.92s", "-o"}, {"-o", " \t "}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.out, BANNER) << args.size();
    EXPECT_EQ(r.err, bad_argument("-o")) << args.size();
    EXPECT_EQ(r.status, 1) << args.size();
  }
}

TEST_F(Cli, OutputNameLengthLimit) {
  const RunResult ok = run({"-o" + std::string(511, 'n')});
  EXPECT_EQ(ok.err, NO_INPUT);
  const RunResult r = run({"-o" + std::string(512, 'n'), "missing.92p"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, error_text("Output file name too long (at most 511 characters)"));
  EXPECT_EQ(r.status, 1);
}

// One limit for every file prgpack is given, counted as it is stated, in
// characters: a name of 511 characters, however many bytes they take, is
// taken for the output and for an input; one more is refused for either,
// so that an output beside an input takes a name as long as the input's.
TEST_F(Cli, OneNameLimitInCharactersForInputsAndOutput) {
  put("a.92p", "alpha", Fargo::v1, "first");
  // Four folders of 100 two-byte characters and a file name: 409
  // characters, 809 bytes.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  const std::string deep = accents + "/" + accents + "/" + accents + "/" + accents;
  fs::create_directories(dir / deep);
  fs::copy_file(dir / "a.92p", dir / (deep + "/a.92p"));
  const RunResult accented = run({deep + "/a.92p", "-q", "-o" + deep + "/out.92s"});
  EXPECT_EQ(accented.err, "");
  EXPECT_EQ(accented.status, 0);
  EXPECT_TRUE(fs::exists(dir / (deep + "/out.92s")));

  // "./" in front of a name: 511 characters for the input and the output,
  // then 512 for either.
  const auto dotted = [](const std::string& leaf) {
    std::string path;
    for (int i = 0; i < 253; ++i) path += "./";
    return path + leaf;
  };
  ASSERT_EQ(dotted("a.92p").size(), 511u);
  const RunResult at_limit = run({dotted("a.92p"), "-q", "-o" + dotted("o.92s")});
  EXPECT_EQ(at_limit.err, "");
  EXPECT_EQ(at_limit.status, 0);
  EXPECT_TRUE(fs::exists(dir / "o.92s"));
  const RunResult long_input = run({"a.92p", dotted("/a.92p"), "-q", "-ox.92s"});
  EXPECT_EQ(long_input.out, "Loading `" + dotted("/a.92p") + "' ...\n");
  EXPECT_EQ(long_input.err, error_text("Input file name too long (at most 511 characters)"));
  EXPECT_EQ(long_input.status, 1);
  const RunResult long_output = run({"a.92p", "-q", "-o" + dotted("/o.92s")});
  EXPECT_EQ(long_output.err, error_text("Output file name too long (at most 511 characters)"));
  EXPECT_EQ(long_output.status, 1);
  EXPECT_FALSE(fs::exists(dir / "x.92s"));
}

TEST_F(Cli, UsageEndsTheRunAfterEarlierInputs) {
  put("a.92p", "alpha", Fargo::v1, "first");
  const RunResult r = run({"a.92p", "-?", "missing.92p", "-bad"});
  EXPECT_EQ(r.out, BANNER + loading("a.92p", "first") + USAGE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, HelpIsTheUsageText) {
  put("a.92p", "alpha", Fargo::v1, "first");
  RunResult r = run({"--help"});
  EXPECT_EQ(r.out, BANNER + USAGE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Where it stands in the walk, as -? does.
  r = run({"a.92p", "--help", "missing.92p", "-bad"});
  EXPECT_EQ(r.out, BANNER + loading("a.92p", "first") + USAGE);
  EXPECT_EQ(r.status, 0);
}

// One line and nothing else, wherever it stands: no banner, no input read.
TEST_F(Cli, VersionIsOneLine) {
  const std::string number = PRGPACK_VERSION_NUMBERS;  // the project's, from the build
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
  // Between releases the number is followed by "~dev" (docs/releases.md).
  const std::string suffix = PRGPACK_VERSION_SUFFIX;
  EXPECT_TRUE(suffix.empty() || suffix == "~dev") << suffix;
  EXPECT_EQ(number + suffix, PRGPACK_VERSION);
  const std::string version = "prgpack " + number + suffix + "\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"missing.92p", "--version", "-bad"}, {"-?", "--version"}, {"-oout.92s", "--version"}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.out, version) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Cli, FailingInputStopsTheWalk) {
  const RunResult r = run({"-oout.92s", "missing.92p", "-bad"});
  EXPECT_EQ(r.out, BANNER + "Loading `missing.92p' ...\n");
  EXPECT_EQ(r.err, error_text("No such file or directory"));
  EXPECT_EQ(r.status, 1);

  const RunResult empty = run({""});
  EXPECT_EQ(empty.out, BANNER + "Loading `' ...\n");
  EXPECT_EQ(empty.err, error_text("No such file or directory"));

  fs::create_directory(dir / "sub");
  const RunResult directory = run({"sub"});
  EXPECT_EQ(directory.err, error_text("Is a directory"));
}

TEST_F(Cli, ReaderRefusals) {
  for (const Refusal& refusal : reader_refusals()) {
    write_file(dir / "bad.92p", refusal.make());
    const RunResult r = run({"-oout.92s", "bad.92p", "-bad"});
    EXPECT_EQ(r.out, BANNER + "Loading `bad.92p' ...\n") << refusal.label;
    EXPECT_EQ(r.err, error_text(refusal.message)) << refusal.label;
    EXPECT_EQ(r.status, 1) << refusal.label;
  }
}

// Feeds `header` and then zeros without end into a named pipe that prgpack
// reads as its input.
RunResult run_on_endless_pipe(TempDir& dir, const Bytes& header) {
  const std::string fifo = dir / "pipe.92p";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) ::_exit(1);
    if (::write(fd, header.data(), header.size()) < 0) ::_exit(1);
    const std::vector<std::uint8_t> zeros(4096, 0);
    while (::write(fd, zeros.data(), zeros.size()) > 0) {
    }
    ::_exit(0);
  }
  RunResult r = run_prgpack({"pipe.92p", "-oout.92s"}, dir.path().string());
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  return r;
}

TEST_F(Cli, EndlessInputIsNeverReadWhole) {
  EXPECT_EQ(run({"/dev/zero"}).err, error_text("Not a valid TI-Graph Link file"));
  Bytes header = program_file("big", Fargo::v1, "");
  header.resize(86);
  set_size_field(header, 0xFFFFFFF0u);
  RunResult r = run_on_endless_pipe(dir, header);
  EXPECT_EQ(r.out, BANNER + "Loading `pipe.92p' ...\n");
  EXPECT_EQ(r.err, error_text("Input file too big"));
  fs::remove(dir / "pipe.92p");
  // A size the reader accepts: it reads that much and no more.
  set_size_field(header, 60000);
  r = run_on_endless_pipe(dir, header);
  EXPECT_EQ(r.err, error_text("File is neither a Fargo 0.1.x nor a Fargo II program"));
}

// Reads an archive file back: the image between the length word and the
// trailer.
Bytes image_of(const Bytes& file) { return Bytes(file.begin() + 88, file.end() - 5); }

std::size_t be16(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::size_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::string stats(std::size_t total, std::size_t count, std::size_t image) {
  const long stored = static_cast<long>(image) + 5;
  char line[160];
  std::snprintf(line, sizeof line, "  %zu bytes in %zu files compressed to %ld bytes. Ratio: %.2f%%\n", total, count,
                stored, 100.0 * static_cast<double>(static_cast<long>(total) - stored) / static_cast<double>(total));
  return line;
}

TEST_F(Cli, PacksProgramsInNameOrder) {
  const std::size_t s1 = put("1.92p", "abc", Fargo::v1, "third");
  const std::size_t s2 = put("2.92p", "\xe9t\xe9", Fargo::v2, "last");
  const std::size_t s3 = put("3.92p", "ab", Fargo::v2, "first");
  const std::size_t s4 = put("4.92p", "abc", Fargo::v1, "fourth, same name");
  const std::size_t s5 = put("5.92p", "ab", Fargo::v2, "second, same name");
  const RunResult r = run({"1.92p", "2.92p", "-oignored.92s", "3.92p", "4.92p", "-oarchive.92s", "5.92p"});
  // Equal names are packed, with a warning each.
  ASSERT_EQ(r.err,
            "Warning: programs `abc' (`1.92p') and `abc' (`4.92p') have the same name\n"
            "Warning: programs `ab' (`3.92p') and `ab' (`5.92p') have the same name\n");
  ASSERT_EQ(r.status, 0);
  const Bytes file = read_file(dir / "archive.92s");
  ASSERT_GT(file.size(), 93u);
  const Bytes image = image_of(file);
  const std::string expected_out =
      BANNER + loading("1.92p", "third") + loading("2.92p", "last") + loading("3.92p", "first") +
      loading("4.92p", "fourth, same name") + loading("5.92p", "second, same name") + progress({s3, s5, s1, s4, s2}) +
      "Creating string variable `archive.92s'...\n" + stats(s1 + s2 + s3 + s4 + s5, 5, image.size());
  EXPECT_EQ(r.out, expected_out);
  EXPECT_FALSE(fs::exists(dir / "ignored.92s"));

  ASSERT_EQ(be16(image, 6), 5u);
  const char* names[] = {"ab", "ab", "abc", "abc", "\xe9t\xe9"};
  const char* comments[] = {"first", "second, same name", "third", "fourth, same name", "last"};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t entry = 8 + 12 * i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + entry)), names[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + entry + be16(image, entry + 8))), comments[i]);
    EXPECT_EQ(image[entry + 11], i);
  }
}

// The name is the whole rest of the argument, white space around it
// removed; the variable is named after it as ever.
TEST_F(Cli, NoCommentsAndOutputNameWithSpaces) {
  const std::size_t size = put("p.92p", "prog", Fargo::v2, "a comment");
  const RunResult r = run({"p.92p", "-o  out file.92s \t", "-n"});
  // A space is no character of a calculator name: the archive is written,
  // with a warning.
  ASSERT_EQ(r.err, "Warning: the variable name `out file' holds ` ', which the calculator does not take in a name\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out file.92s", "p.92p"}));
  const Bytes file = read_file(dir / "out file.92s");
  ASSERT_GT(file.size(), 93u);
  EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 72), std::string("out file", 8));
  const Bytes image = image_of(file);
  EXPECT_EQ(r.out, BANNER + loading("p.92p", "a comment") + progress({size}) +
                       "Creating string variable `out file.92s'...\n" + stats(size, 1, image.size()));
  EXPECT_EQ(be16(image, 4), 20u);
  EXPECT_EQ(be16(image, 8 + 8), 8u);
}

// A lone -o takes the next argument as the name, spaces and all; the
// archive is the one -o<name> makes.
TEST_F(Cli, OutputNameAsTheNextArgument) {
  const std::vector<std::string> inputs = put_examples();
  const Environment fixed_time = {{"SOURCE_DATE_EPOCH", "920642829"}};
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  RunResult joined = run({inputs[0], inputs[1], "-oa/my games.92s"}, RLIM_INFINITY, fixed_time);
  ASSERT_EQ(joined.status, 0) << joined.err;
  const RunResult apart = run({inputs[0], "-o", " b/my games.92s ", inputs[1]}, RLIM_INFINITY, fixed_time);
  ASSERT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(apart.err, "Warning: the variable name `my games' holds ` ', which the calculator does not take in a name\n");
  EXPECT_NE(apart.out.find("Creating string variable `b/my games.92s'...\n"), std::string::npos) << apart.out;
  EXPECT_EQ(read_file(dir / "b/my games.92s"), read_file(dir / "a/my games.92s"));
  // An option behind a lone -o is an option, never the name: the -o is a
  // bad argument, as a lone -o at the end is, and nothing is written.
  for (const char* option : {"-n", "-q", "-x", "--version-", "-"}) {
    const RunResult dash = run({inputs[0], "-o", option});
    EXPECT_EQ(dash.status, 1) << option;
    EXPECT_EQ(dash.err, bad_argument("-o")) << option;
    EXPECT_FALSE(fs::exists(dir / option)) << option;
  }
}

// An output name whose variable name would be empty is refused once the
// arguments are walked: after the missing output, before the missing
// input, and before anything is compressed or written.
TEST_F(Cli, OutputNameWithoutAVariableNameIsRefused) {
  put("p.92p", "p", Fargo::v1, "c");
  fs::create_directory(dir / "sub");
  const auto refused = [](const std::string& name) {
    return error_text("Output file name `" + name + "' gives no variable name");
  };
  struct Case {
    std::vector<std::string> args;
    std::string name;  // as the message shows it
  };
  const std::vector<Case> cases = {
      {{"p.92p", "-o.92s"}, ".92s"},
      {{"p.92p", "-osub/"}, "sub/"},
      {{"p.92p", "-o", "sub/.92s"}, "sub/.92s"},
      {{"p.92p", "-o  sub\\ "}, "sub\\"},
      {{"p.92p", "-oC:"}, "C:"},
      {{"p.92p", "-o."}, "."},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, refused(c.name)) << c.name;
    EXPECT_EQ(r.out, BANNER + loading("p.92p", "c")) << c.name;
  }
  // Its place among the checks of the whole command.
  EXPECT_EQ(run({"-o.92s"}).err, refused(".92s"));
  EXPECT_EQ(run({"p.92p"}).err, NO_OUTPUT);
  EXPECT_EQ(run({"-o.92s", "-ogood.92s"}).err, NO_INPUT);  // a later -o replaces it
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.92p", "sub"}));
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
  // A full stop further on leaves a name.
  EXPECT_EQ(run({"p.92p", "-osub/a.b.92s"}).status, 0);
}

// An existing file that is not a TI-92 string variable file (a program
// mistyped as the output, say) is never replaced; an earlier archive, an
// empty file and a device are.
TEST_F(Cli, OnlyAnArchiveIsReplaced) {
  put("hello.92p", "hello", Fargo::v1, "hi");
  put("beep.92p", "beep", Fargo::v2, "");
  write_file(dir / "notes.txt", {'n', 'o', 't', 'e', 's'});
  Bytes short_head = earlier_archive(72, 0);  // signature, but too short to show the type
  write_file(dir / "short.92s", short_head);
  Bytes wrong_type = earlier_archive(300, 0);
  wrong_type[72] = 0x12;  // a program variable
  write_file(dir / "program.92s", wrong_type);
  fs::create_symlink("beep.92p", dir / "link.92s");
  const std::map<std::string, Bytes> before = {
      {"beep.92p", read_file(dir / "beep.92p")}, {"notes.txt", read_file(dir / "notes.txt")},
      {"short.92s", short_head},                 {"program.92s", wrong_type}};
  for (const std::string output : {"beep.92p", "notes.txt", "short.92s", "program.92s", "link.92s"}) {
    const RunResult r = run({"hello.92p", "-o" + output});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.err, error_text("Output file `" + output +
                                "' exists and is not a TI-92 string variable; remove it or choose another name"))
        << output;
    EXPECT_EQ(r.out, BANNER + loading("hello.92p", "hi")) << output;
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(dir / name), bytes) << name;
  EXPECT_TRUE(fs::is_symlink(dir / "link.92s"));

  ASSERT_EQ(run({"hello.92p", "-oarchive.92s"}).status, 0);
  const RunResult again = run({"beep.92p", "-oarchive.92s"});
  EXPECT_EQ(again.status, 0) << again.err;
  ASSERT_GT(read_file(dir / "archive.92s").size(), 93u);
  EXPECT_EQ(read_file(dir / "archive.92s")[64], 'a');
  write_file(dir / "empty.92s", {});
  EXPECT_EQ(run({"hello.92p", "-oempty.92s"}).status, 0);
  EXPECT_GT(read_file(dir / "empty.92s").size(), 93u);
  write_file(dir / "head.92s", earlier_archive(73, 0));  // just long enough to show both
  EXPECT_EQ(run({"hello.92p", "-ohead.92s"}).status, 0);
  EXPECT_EQ(run({"hello.92p", "-o/dev/null"}).status, 0);
}

// A TI-92 string variable whose text is not an archive (notes kept on the
// calculator) is the user's: refused before anything is compressed, and
// left as it was. An archive of prgpack's is replaced even when it is
// damaged: its checksum fails, its stream is damaged, it was cut short.
TEST_F(Cli, OnlyAStringVariableThatHoldsAnArchiveIsReplaced) {
  put("hello.92p", "hello", Fargo::v1, "hi");
  const std::string samples = std::string(PRGPACK_TEST_DATA_DIR) + "/ti92-strings/";
  std::map<std::string, Bytes> strings;
  for (const char* name : {"misc_str.92s", "ti92_str.92s", "ti92_xx.92s", "ti92_yy.92s"}) {
    strings[name] = read_file(samples + name);
    ASSERT_FALSE(strings[name].empty()) << name;
  }
  // A short string of its own: "ARC" and the string's end, 00 00 2D.
  ASSERT_EQ(run({"hello.92p", "-oarchive.92s"}).status, 0);
  Bytes arc = read_file(dir / "archive.92s");
  arc.resize(88);
  arc[86] = 0;
  arc[87] = 6;
  append(arc, {'A', 'R', 'C', 0x00, 0x00, 0x2D});
  append(arc, {0x00, 0x00});
  strings["arc.92s"] = arc;
  for (const auto& [name, bytes] : strings) {
    write_file(dir / name, bytes);
    const RunResult r = run({"hello.92p", "-o" + name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, error_text("Output file `" + name +
                                "' is a TI-92 string variable but not a prgpack archive; remove it or choose another name"))
        << name;
    EXPECT_EQ(r.out, BANNER + loading("hello.92p", "hi")) << name;
    EXPECT_EQ(read_file(dir / name), bytes) << name;
  }

  const Bytes golden = read_file(std::string(PRGPACK_TEST_DATA_DIR) + "/golden/examples.92s");
  Bytes damaged_stream = golden;
  damaged_stream[damaged_stream.size() - 10] ^= 0xFF;
  std::map<std::string, Bytes> archives = {
      {"bad_checksum.92s", read_file(std::string(PRGPACK_TEST_DATA_DIR) + "/interop/bad_checksum.92s")},
      {"damaged.92s", damaged_stream},
      {"half.92s", Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(golden.size() / 2))},
      {"header.92s", Bytes(golden.begin(), golden.begin() + 92)},  // cut inside the archive's header
  };
  for (const auto& [name, bytes] : archives) {
    ASSERT_GT(bytes.size(), 90u) << name;
    write_file(dir / name, bytes);
    const RunResult r = run({"hello.92p", "-o" + name});
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_NE(read_file(dir / name), bytes) << name;
  }
}

// Names the calculator cannot tell apart (it ignores the case of ASCII
// letters) are packed as before, with a warning on standard error that
// names both programs and their files.
TEST_F(Cli, NamesThatDifferOnlyInCaseAreWarnedOf) {
  put("1.92p", "Tetris", Fargo::v1, "a");
  put("2.92p", "tetris", Fargo::v2, "b");
  put("3.92p", "\xc9t\xe9", Fargo::v2, "c");  // not ASCII: not the same letters
  put("4.92p", "\xe9t\xe9", Fargo::v2, "d");
  put("5.92p", "TETRIS", Fargo::v1, "e");
  put("6.92p", "a\x1b", Fargo::v1, "f");
  put("7.92p", "A\x1b", Fargo::v1, "g");
  const std::vector<std::string> inputs = {"1.92p", "2.92p", "3.92p", "4.92p", "5.92p", "6.92p", "7.92p"};
  const Environment fixed_time = {{"SOURCE_DATE_EPOCH", "920642829"}};
  std::vector<std::string> args = inputs;
  args.push_back("-oout.92s");
  const RunResult r = run(args, RLIM_INFINITY, fixed_time);
  EXPECT_EQ(r.status, 0);
  const std::string case_ignored = " have the same name on the calculator, which ignores case\n";
  // One warning for each set of names, naming every file of it.
  EXPECT_EQ(r.err, "Warning: programs `Tetris' (`1.92p'), `tetris' (`2.92p') and `TETRIS' (`5.92p')" + case_ignored +
                       "Warning: programs `a\xE2\xAC\x86' (`6.92p') and `A\xE2\xAC\x86' (`7.92p')" + case_ignored);
  EXPECT_NE(r.out.find("Creating string variable `out.92s'...\n"), std::string::npos) << r.out;
  ASSERT_GT(read_file(dir / "out.92s").size(), 93u);
  const Bytes image = image_of(read_file(dir / "out.92s"));
  EXPECT_EQ(be16(image, 6), 7u);
  // -q keeps the warnings; the archive is the same.
  args.back() = "-oquiet.92s";
  args.push_back("-q");
  const RunResult quiet = run(args, RLIM_INFINITY, fixed_time);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, r.err);
  Bytes quiet_file = read_file(dir / "quiet.92s");
  Bytes file = read_file(dir / "out.92s");
  ASSERT_EQ(quiet_file.size(), file.size());
  ASSERT_GT(file.size(), 93u);
  std::copy(file.begin() + 64, file.begin() + 72, quiet_file.begin() + 64);  // the variable's name
  EXPECT_EQ(quiet_file, file);
}

// -q, wherever it stands: nothing on standard output when the run succeeds,
// the same archive; errors as always, with the Loading line of a file that
// is refused, so that the error names it.
TEST_F(Cli, QuietPrintsNothingButErrors) {
  const std::vector<std::string> inputs = put_examples();
  const Environment fixed_time = {{"SOURCE_DATE_EPOCH", "920642829"}};
  std::vector<std::string> args = inputs;
  args.push_back("-oloud.92s");
  ASSERT_EQ(run(args, RLIM_INFINITY, fixed_time).status, 0);
  for (const std::size_t at : {std::size_t{0}, std::size_t{2}, inputs.size() + 1}) {
    args = inputs;
    args.push_back("-oquiet.92s");
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), "-q");
    fs::remove(dir / "quiet.92s");
    const RunResult r = run(args, RLIM_INFINITY, fixed_time);
    EXPECT_EQ(r.status, 0) << at;
    EXPECT_EQ(r.out, "") << at;
    EXPECT_EQ(r.err, "") << at;
    Bytes quiet = read_file(dir / "quiet.92s");
    Bytes loud = read_file(dir / "loud.92s");
    ASSERT_EQ(quiet.size(), loud.size());
    std::copy(loud.begin() + 64, loud.begin() + 72, quiet.begin() + 64);  // the variable's name
    EXPECT_EQ(quiet, loud) << at;
  }
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-q"}, "", NO_OUTPUT, 1},
      {{"-q", "-oout.92s"}, "", NO_INPUT, 1},
      {{"beep.92p", "-q", "missing.92p", "-oout.92s"}, "Loading `missing.92p' ...\n",
       error_text("No such file or directory"), 1},
      {{"-q", "-bad"}, "", bad_argument("-bad"), 1},
      {{"-q", "-?"}, USAGE, "", 0},
      {{"-q", "--version"}, std::string("prgpack ") + PRGPACK_VERSION + "\n", "", 0},
      // A lone -o's next argument is not looked at for -q; being an option,
      // it is no name either.
      {{"beep.92p", "-o", "-q"}, BANNER + loading("beep.92p", ""), bad_argument("-o"), 1},
      // Nor is it looked at for --version: it is a bad argument, as -q is.
      {{"beep.92p", "-o", "--version"}, BANNER + loading("beep.92p", ""), bad_argument("-o"), 1},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args.back();
    if (c.status == 1) {
      EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.status, c.status) << c.args.back();
  }
  EXPECT_FALSE(fs::exists(dir / "-q"));
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

TEST_F(Cli, ResponseFileAndWildcards) {
  put("b.92p", "b", Fargo::v1, "B");
  put("a.92p", "a", Fargo::v1, "A");
  put("my prog.92p", "c", Fargo::v2, "C");
  const std::string text = "-oresp.92s *.92p\n\"my prog.92p\" \"*.92p\" -n";
  write_file(dir / "list.txt", Bytes(text.begin(), text.end()));
  const RunResult r = run({"@list.txt"});
  EXPECT_EQ(r.out, BANNER + loading("a.92p", "A") + loading("b.92p", "B") + loading("my prog.92p", "C") +
                       loading("my prog.92p", "C") + "Loading `*.92p' ...\n");
  EXPECT_EQ(r.err, error_text("No such file or directory"));
}

// A NUL byte inside a quoted word of a response file would cut the name
// short where the system takes it (`-o"x\0y.92s"` wrote `x'): the file is
// refused, by its name, before anything is read. Outside quotes a NUL
// separates words, as white space does.
TEST_F(Cli, ANulInsideQuotesOfAResponseFileIsRefused) {
  put("p.92p", "p", Fargo::v1, "c");
  const auto with_nul = []<std::size_t N>(const char(&text)[N]) { return std::string(text, N - 1); };
  // The same as UTF-16, as PowerShell writes it: the NUL is a character.
  std::string utf16 = "\xFF\xFE";
  for (const char c : with_nul("p.92p -o\"x\0y.92s\"")) utf16 += std::string{c, '\0'};
  const std::vector<std::string> texts = {with_nul("p.92p -o\"x\0y.92s\""), with_nul("'p\0.92p' -ox.92s"), utf16};
  for (const std::string& text : texts) {
    write_file(dir / "list\x1B.txt", Bytes(text.begin(), text.end()));
    const RunResult r = run({"@list\x1B.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");  // response files are read before the banner
    EXPECT_EQ(r.err, error_text("Response file `list\\x1B.txt' holds a NUL byte inside quotes"));
    EXPECT_FALSE(fs::exists(dir / "x"));
  }
  const std::string separated = with_nul("p.92p\0-ox.92s");
  write_file(dir / "list.txt", Bytes(separated.begin(), separated.end()));
  EXPECT_EQ(run({"@list.txt"}).status, 0);
  EXPECT_TRUE(fs::exists(dir / "x.92s"));
}

// File names are shown with their controls and the bytes that are not
// UTF-8 escaped, in every line and message (a file named so that `*.92p'
// matches it retitled the terminal and cleared it); UTF-8 stays as it is.
TEST_F(Cli, FileNamesAreShownEscaped) {
  const std::string odd = "\x1B]0;owned\x07\x1B[2J";
  const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J";
  put(odd + ".92p", "p", Fargo::v1, "c");
  put("caf\xC3\xA9.92p", "P", Fargo::v1, "d");
  const std::string list = "*.92p -o" + odd + "\xE9.92s";
  write_file(dir / "list", Bytes(list.begin(), list.end()));
  RunResult r = run({"@list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Loading `" + shown + ".92p' ...\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Loading `caf\xC3\xA9.92p' ...\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Creating string variable `" + shown + "\\xE9.92s'...\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Warning: programs `p' (`" + shown + ".92p') and `P' (`caf\xC3\xA9.92p') have the same name on the "
                   "calculator, which ignores case\n");
  r = run({"caf\xC3\xA9.92p", "-o" + odd + ".92p"});
  EXPECT_EQ(r.err, error_text("Output file `" + shown + ".92p' exists and is not a TI-92 string variable; remove it or "
                              "choose another name"));
  r = run({odd + ".92p", "-o" + odd + ".92p"});
  EXPECT_EQ(r.err, error_text("Output file `" + shown + ".92p' is the input file `" + shown +
                              ".92p'; choose another output name"));
  r = run({"caf\xC3\xA9.92p", "-o" + odd + "/.92s"});
  EXPECT_EQ(r.err, error_text("Output file name `" + shown + "/.92s' gives no variable name"));
  r = run({"caf\xC3\xA9.92p", "-o" + odd + "/x.92s"});
  EXPECT_EQ(r.err, error_text("Can't create string variable `" + shown + "/x.92s' : `No such file or directory'"));
  r = run({"-" + odd, "-ox.92s"});
  EXPECT_EQ(r.err, bad_argument("-" + shown));
  r = run({"@" + odd});
  EXPECT_NE(r.out.find("Loading `@" + shown + "' ...\n"), std::string::npos) << r.out;
}

TEST_F(Cli, TooManyFiles) {
  put("p.92p", "p", Fargo::v1, "");
  std::vector<std::string> args(257, "p.92p");
  args.push_back("-oout.92s");
  const RunResult r = run(args);
  EXPECT_EQ(r.err, error_text("Too many files"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
  args.erase(args.begin());
  EXPECT_EQ(run(args).status, 0);
}

// The walk stops at the 257th program, so that no run holds more programs
// than an archive can take, however many a response file names.
TEST_F(Cli, TooManyFilesStopsAtThe257thProgram) {
  put("p.92p", "p", Fargo::v1, "c");
  std::string list;
  for (int i = 0; i < 300; ++i) list += "p.92p\n";
  list += "-oout.92s -bad";
  write_file(dir / "list.txt", Bytes(list.begin(), list.end()));
  const RunResult r = run({"@list.txt"});
  EXPECT_EQ(r.err, error_text("Too many files"));
  EXPECT_EQ(r.status, 1);
  std::string loaded;
  for (int i = 0; i < 257; ++i) loaded += loading("p.92p", "c");
  EXPECT_EQ(r.out, BANNER + loaded);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

// An archive must never replace one of the programs it is made of: the run
// ends before compressing, and every file stays as it was.
TEST_F(Cli, OutputThatIsAnInputIsRefused) {
  put("hello.92p", "hello", Fargo::v1, "hi");
  put("beep.92p", "beep", Fargo::v2, "");
  fs::create_directory(dir / "sub");
  fs::create_symlink("../hello.92p", dir / "sub/link.92p");
  fs::create_hard_link(dir / "beep.92p", dir / "sub/hard.92p");
  const Bytes hello = read_file(dir / "hello.92p");
  const Bytes beep = read_file(dir / "beep.92p");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::string input;
  };
  const std::vector<Case> cases = {
      {{"hello.92p", "beep.92p", "-ohello.92p"}, "hello.92p", "hello.92p"},
      {{"-obeep.92p", "hello.92p", "beep.92p"}, "beep.92p", "beep.92p"},
      {{"hello.92p", "-o./hello.92p"}, "./hello.92p", "hello.92p"},
      {{"sub/link.92p", "-ohello.92p"}, "hello.92p", "sub/link.92p"},
      {{"hello.92p", "-osub/link.92p"}, "sub/link.92p", "hello.92p"},
      {{"hello.92p", "sub/hard.92p", "-obeep.92p"}, "beep.92p", "sub/hard.92p"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, error_text("Output file `" + c.output + "' is the input file `" + c.input +
                                "'; choose another output name"));
    EXPECT_EQ(r.out.find("Compressing"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "hello.92p"), hello);
    EXPECT_EQ(read_file(dir / "beep.92p"), beep);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"beep.92p", "hello.92p", "sub"}));
  }
  EXPECT_EQ(run({"hello.92p", "beep.92p", "-osub/new.92s"}).status, 0);
}

// Comments come from the programs: they are shown in the calculator's
// character set (0x1B an arrow up, U+2B06; 0x7F a diamond, U+25C6; 0xE9 e
// acute), and the bytes that are controls there too reach the terminal only
// as visible escapes; the archive keeps them as they are.
TEST_F(Cli, ControlBytesInACommentAreShownEscaped) {
  const std::string comment = "\x1B]0;owned\x07\x1B[2J \xe9t\xe9\x7F\x01\\x";
  put("p.92p", "p", Fargo::v2, comment);
  const RunResult r = run({"p.92p", "-oout.92s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Comment: `\xE2\xAC\x86]0;owned\\x07\xE2\xAC\x86[2J \xC3\xA9t\xC3\xA9\xE2\x97\x86\\x01\\x'\n"),
            std::string::npos)
      << r.out;
  const Bytes file = read_file(dir / "out.92s");
  const Bytes raw(comment.begin(), comment.end());
  EXPECT_NE(std::search(file.begin(), file.end(), raw.begin(), raw.end()), file.end());
}

// Output lost on the way to standard output is a failure: the run ends at
// the first flush that fails (before any archive is written) with exit
// status 1.
TEST_F(Cli, LostConsoleOutputIsAFailure) {
  put("p.92p", "p", Fargo::v1, "c");
  const std::string lost = error_text("Can't write to standard output: `No space left on device'");
  RunResult r = run_prgpack({"p.92p", "-oout.92s"}, dir.path().string(), RLIM_INFINITY, {}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, lost);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
  r = run_prgpack({"-?"}, dir.path().string(), RLIM_INFINITY, {}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, lost);
}

TEST_F(Cli, CommentsTooLongForAnArchive) {
  put("p.92p", "p", Fargo::v1, std::string(300, 'c'));
  std::vector<std::string> args(220, "p.92p");
  args.push_back("-oout.92s");
  const RunResult r = run(args);
  EXPECT_EQ(r.err, error_text("Outut file became too big (>65535 bytes)"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

TEST_F(Cli, InputTooBigToPack) {
  Bytes code(70000);
  std::uint32_t x = 1;
  for (auto& b : code) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  write_file(dir / "big.92p", program_file("big", fargo_data(Fargo::v1, "big", code)));
  const RunResult r = run({"big.92p", "-oout.92s", "-?"});
  EXPECT_EQ(r.out, BANNER + "Loading `big.92p' ...\n");
  EXPECT_EQ(r.err, error_text("Input file too big"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

TEST_F(Cli, WriteFailures) {
  put("p.92p", "p", Fargo::v1, "c");
  const auto cant_create = [](const std::string& name, const std::string& reason) {
    return error_text("Can't create string variable `" + name + "' : `" + reason + "'");
  };
  const RunResult full = run({"p.92p", "-o/dev/full"});
  EXPECT_EQ(full.err, cant_create("/dev/full", "No space left on device"));
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.out.ends_with("Creating string variable `/dev/full'...\n"));

  fs::create_directory(dir / "sub");
  EXPECT_EQ(run({"p.92p", "-osub"}).err, cant_create("sub", "Is a directory"));
  EXPECT_EQ(run({"p.92p", "-onowhere/out.92s"}).err, cant_create("nowhere/out.92s", "No such file or directory"));

  // A write that fails partway leaves the earlier archive as it was.
  const Bytes previous = earlier_archive(5000, 0x42);
  write_file(dir / "old.92s", previous);
  const RunResult limited = run({"p.92p", "-oold.92s"}, 100);
  EXPECT_EQ(limited.err, cant_create("old.92s", "File too large"));
  EXPECT_EQ(read_file(dir / "old.92s"), previous);
  EXPECT_EQ(run({"p.92p", "-onew.92s"}, 100).status, 1);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old.92s", "p.92p", "sub"}));

  EXPECT_EQ(run({"p.92p", "-o/dev/null"}).status, 0);
}

// The examples packed into one archive, compared with the stored archive
// (all but the 24 characters of the time stamp) and unpacked again.
TEST_F(Cli, GoldenArchiveOfTheExamples) {
  std::vector<std::string> args;
  std::vector<Bytes> programs;
  for (const char* leaf : {"beep.92p", "counter.92p", "drawline.92p", "hello.92p"}) {
    const Bytes bytes = read_file(std::string(PRGPACK_EXAMPLES_DIR) + "/" + leaf);
    ASSERT_FALSE(bytes.empty()) << leaf;
    write_file(dir / leaf, bytes);
    programs.emplace_back(bytes.begin() + 86, bytes.end() - 2);
    args.push_back(leaf);
  }
  args.push_back("-oexamples.92s");
  const RunResult r = run(args);
  ASSERT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  const Bytes file = read_file(dir / "examples.92s");
  const std::string golden_path = std::string(PRGPACK_TEST_DATA_DIR) + "/golden/examples.92s";
  if (std::getenv("PRGPACK_UPDATE_GOLDEN") != nullptr) write_file(golden_path, file);
  Bytes golden = read_file(golden_path);
  ASSERT_EQ(file.size(), golden.size());
  EXPECT_TRUE(is_time_stamp(std::string(file.begin() + 32, file.begin() + 56)));
  std::copy(file.begin() + 32, file.begin() + 56, golden.begin() + 32);
  EXPECT_EQ(file, golden);

  const Bytes image = image_of(file);
  const Bytes packed(image.begin() + static_cast<std::ptrdiff_t>(be16(image, 4)), image.end());
  ASSERT_EQ(engine::testing::stream_count(packed), 4);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    Bytes out;
    EXPECT_EQ(engine::testing::decompress(packed, static_cast<std::int32_t>(i), out),
              static_cast<std::int32_t>(programs[i].size()));
    EXPECT_EQ(out, programs[i]) << i;
  }
}

// SOURCE_DATE_EPOCH fixes the stamp: the same inputs give the same file at
// another time of the clock and in another time zone, and the examples give
// the golden archive with that moment in its stamp.
TEST_F(Cli, SourceDateEpochMakesTheArchiveReproducible) {
  const std::vector<std::string> inputs = put_examples();
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "b");
  const auto pack = [&](const std::string& output, const Environment& environment) {
    std::vector<std::string> args = inputs;
    args.push_back("-o" + output);
    const RunResult r = run(args, RLIM_INFINITY, environment);
    EXPECT_EQ(r.err, "") << output;
    EXPECT_EQ(r.status, 0) << output;
    return read_file(dir / output);
  };
  const Bytes first = pack("a/examples.92s", {{"SOURCE_DATE_EPOCH", "920642829"}, {"TZ", "XYZ-14"}});
  // Let the clock move on by a second: the local stamp would change.
  const std::time_t then = std::time(nullptr);
  while (std::time(nullptr) == then) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Bytes second = pack("b/examples.92s", {{"SOURCE_DATE_EPOCH", "920642829"}, {"TZ", "ABC+12"}});
  ASSERT_EQ(first.size(), 1349u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string(first.begin() + 18, first.begin() + 58),
            std::string("Archive dated Fri Mar  5 14:07:09 1999\0\0", 40));
  Bytes golden = read_file(std::string(PRGPACK_TEST_DATA_DIR) + "/golden/examples.92s");
  ASSERT_EQ(golden.size(), first.size());
  std::copy(first.begin() + 32, first.begin() + 56, golden.begin() + 32);
  // The checksum does not cover the header: the rest is the golden file.
  EXPECT_EQ(first, golden);
}

// The progress line of `out` (from its first "\r" to "done\n"), and the
// text around it.
struct ProgressLine {
  std::string line;
  std::string around;
};
ProgressLine progress_line(const std::string& out) {
  const std::size_t start = out.find('\r');
  const std::size_t end = out.find("done\n", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return {"", out};
  return {out.substr(start, end + 5 - start), out.substr(0, start) + out.substr(end + 5)};
}

// The percentages a progress line shows, in order (-1 for "done").
std::vector<int> percentages(const std::string& line) {
  std::vector<int> values;
  for (std::size_t at = line.find("... "); at != std::string::npos; at = line.find("... ", at + 4)) {
    values.push_back(line.compare(at + 4, 4, "done") == 0 ? -1 : std::atoi(line.c_str() + at + 4));
  }
  return values;
}

// -x, wherever it stands, gives one archive, smaller than without it; the
// run prints what it prints without -x, but for the size in the statistics
// line and the progress line, whose values rise through the whole extra
// search (never falling, to "done"). The examples are four small programs,
// the case -x is for.
TEST_F(Cli, DenseAnywhereAmongTheArguments) {
  const std::vector<std::string> inputs = put_examples();
  const Environment fixed_time = {{"SOURCE_DATE_EPOCH", "920642829"}};
  std::vector<std::string> args = inputs;
  args.push_back("-oplain.92s");
  const RunResult plain = run(args, RLIM_INFINITY, fixed_time);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Bytes plain_file = read_file(dir / "plain.92s");
  const std::string plain_head = plain.out.substr(0, plain.out.rfind("Creating string variable"));

  for (const std::size_t at : {std::size_t{0}, std::size_t{2}, inputs.size(), inputs.size() + 1}) {
    args = inputs;
    args.push_back("-odense.92s");
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), "-x");
    const RunResult r = run(args, RLIM_INFINITY, fixed_time);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes file = read_file(dir / "dense.92s");
    EXPECT_LT(file.size(), plain_file.size()) << "-x at " << at;
    const ProgressLine dense_progress = progress_line(r.out);
    EXPECT_EQ(dense_progress.around, progress_line(plain_head).around + "Creating string variable `dense.92s'...\n" +
                                         stats(2727, 4, image_of(file).size()))
        << "-x at " << at;
    const std::vector<int> shown = percentages(dense_progress.line);
    ASSERT_GT(shown.size(), 50u) << dense_progress.line;
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), -1);
    EXPECT_GT(shown[shown.size() - 2], 90) << dense_progress.line;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1)) << dense_progress.line;
    if (at > 0) {
      EXPECT_EQ(file, read_file(dir / "first.92s")) << "-x at " << at;
    } else {
      fs::rename(dir / "dense.92s", dir / "first.92s");
    }
  }
  // With -n too, in either order (the two archives in two folders: the
  // variable is named after the file).
  for (const std::string order : {"nx", "xn"}) {
    fs::create_directory(dir / order);
    args = inputs;
    args.insert(args.end(), {std::string("-") + order[0], std::string("-") + order[1], "-o" + order + "/both.92s"});
    ASSERT_EQ(run(args, RLIM_INFINITY, fixed_time).status, 0);
  }
  EXPECT_EQ(read_file(dir / "nx/both.92s"), read_file(dir / "xn/both.92s"));
  EXPECT_LT(read_file(dir / "nx/both.92s").size(), read_file(dir / "first.92s").size());
}

// A malformed value is ignored without a word: the stamp is the local time,
// so two time zones a day apart give different stamps.
TEST_F(Cli, MalformedSourceDateEpochIsIgnored) {
  const std::vector<std::string> inputs = put_examples();
  for (const char* value : {"", "920642829x", "-920642829", " 920642829", "1e9", "99999999999999999999"}) {
    std::vector<std::string> stamps;
    for (const char* tz : {"AAA+12", "BBB-12"}) {
      std::vector<std::string> args = inputs;
      args.push_back("-oout.92s");
      const RunResult r = run(args, RLIM_INFINITY, {{"SOURCE_DATE_EPOCH", value}, {"TZ", tz}});
      EXPECT_EQ(r.err, "") << value;
      EXPECT_EQ(r.status, 0) << value;
      EXPECT_EQ(r.out.substr(r.out.size() - 64), "  2727 bytes in 4 files compressed to 1261 bytes. Ratio: 53.76%\n")
          << value;
      const Bytes file = read_file(dir / "out.92s");
      stamps.emplace_back(file.begin() + 32, file.begin() + 56);
      EXPECT_TRUE(is_time_stamp(stamps.back())) << value;
    }
    EXPECT_NE(stamps[0], stamps[1]) << value;
  }
}

}  // namespace
}  // namespace prgpack::test
