// Black-box runs of prgpack.exe and prgunpack.exe under Wine, beside the
// Linux programs built from the same sources: the same archives byte for
// byte, the same texts with CR LF line ends, Windows' own error texts, the
// command line expanded by the program itself, and writes that fail
// leaving everything as it was.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"  // start_as_from_a_shell
#include "fixtures.h"
#include "run.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

const std::string EPOCH = "920642829";  // Fri Mar  5 14:07:09 1999 UTC

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the Wine server unless it runs, and then Wine's services, with
// nothing of ours open (as cmake/wine-run.sh does for CTest).
void start_wine_server() {
  const auto run_quietly = [](const std::vector<const char*>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null_fd = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(null_fd, fd);
      ::setenv("WINEPREFIX", WINE_PREFIX, 1);
      ::setenv("WINEDEBUG", "-all", 1);
      std::vector<char*> args;
      for (const char* a : argv) args.push_back(const_cast<char*>(a));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  if (run_quietly({WINESERVER, "-p30"}) == 0) run_quietly({WINE, "cmd", "/c", "exit"});
}

// Runs `argv` in `cwd` with the test's environment and `variables` added
// (an empty value removes the variable).
Result run_program(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::pair<std::string, std::string>>& variables = {}) {
  std::vector<std::string> owned = argv;
  std::vector<char*> pointers;
  for (std::string& a : owned) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  if (owned[0] == WINE) start_wine_server();
  // Files, not pipes: what the program's output goes to stays open in every
  // Wine process it starts, so only its exit tells that it is done.
  char out_name[] = "/tmp/prgpack-wine-out-XXXXXX";
  char err_name[] = "/tmp/prgpack-wine-err-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) return {};
  ::unlink(out_name);
  ::unlink(err_name);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    start_as_from_a_shell();
    ::setenv("WINEPREFIX", WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::unsetenv("SOURCE_DATE_EPOCH");
    for (const auto& [name, value] : variables) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const auto& [fd, text] : {std::pair{out_fd, &result.out}, std::pair{err_fd, &result.err}}) {
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
  }
  return result;
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

Result windows_prgpack(const std::vector<std::string>& args, const std::string& cwd, const Variables& v = {}) {
  return run_program(with({WINE, PRGPACK_EXE}, args), cwd, v);
}
Result windows_prgunpack(const std::vector<std::string>& args, const std::string& cwd) {
  return run_program(with({WINE, PRGUNPACK_EXE}, args), cwd);
}
Result linux_prgpack(const std::vector<std::string>& args, const std::string& cwd, const Variables& v = {}) {
  return run_program(with({LINUX_PRGPACK}, args), cwd, v);
}
Result linux_prgunpack(const std::vector<std::string>& args, const std::string& cwd) {
  return run_program(with({LINUX_PRGUNPACK}, args), cwd);
}

// The Windows name of a Linux path, through the drive Wine maps to "/".
std::string dos_path(const std::string& path) {
  std::string out = "Z:" + path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Runs a command line exactly as typed, as cmd.exe would hand it on:
// "prgpack ..." and "prgunpack ..." name the programs under test.
Result command_line(const std::string& line, const std::string& cwd, const Variables& v = {}) {
  std::string full = line;
  for (const auto& [tool, exe] : {std::pair<std::string, std::string>{"prgunpack ", PRGUNPACK_EXE},
                                  std::pair<std::string, std::string>{"prgpack ", PRGPACK_EXE}}) {
    if (full.starts_with(tool)) full = "\"" + dos_path(exe) + "\" " + full.substr(tool.size());
  }
  return run_program({WINE, WINDOWS_HELPER_EXE, full}, cwd, v);
}

// What the Windows programs say for a Windows error code.
std::string windows_text(int code) {
  static std::map<int, std::string> known;
  if (!known.contains(code)) {
    known[code] = run_program({WINE, WINDOWS_HELPER_EXE, "--error-text", std::to_string(code)}, "/").out;
  }
  return known[code];
}

constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_INVALID_NAME = 123;

// Text as the Windows programs write it: CR LF for every line end; a lone
// carriage return (the progress line) stays.
std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string error_text(const std::string& message) { return crlf("\nERROR: " + message + "\n\n"); }

// The paths of the "Loading" lines, in order.
std::vector<std::string> loaded(const std::string& out) {
  std::vector<std::string> paths;
  const std::string head = "Loading `";
  for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    const std::size_t start = at + head.size();
    paths.push_back(out.substr(start, out.find("' ...", start) - start));
  }
  return paths;
}

void copy_into(const std::string& from_dir, const std::vector<std::string>& leaves, const fs::path& to) {
  fs::create_directories(to);
  for (const std::string& leaf : leaves) fs::copy_file(from_dir + "/" + leaf, to / leaf);
}

std::vector<std::string> leaves_of(const std::string& dir) {
  std::vector<std::string> leaves;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".92p") leaves.push_back(entry.path().filename().string());
  }
  std::sort(leaves.begin(), leaves.end());
  return leaves;
}

// Starts Wine (and its server) once, before the first test that reads what
// Wine prints.
class WineStarted : public ::testing::Environment {
 public:
  void SetUp() override { windows_text(0); }
};
const auto* const wine_started = ::testing::AddGlobalTestEnvironment(new WineStarted);

class Wine : public ::testing::Test {
 protected:
  TempDir dir;
  std::string at(const std::string& leaf) const { return dir / leaf; }
  // Program files for the command-line tests, named as the files are.
  void put_programs() {
    // Each its own name: equal names would add warnings to what prgpack says.
    int number = 0;
    for (const char* leaf : {"alpha.92p", "Beta.92p", "gamma.92P", "with space.92p", "\xC3\xA9t\xC3\xA9.92p"}) {
      std::string name = "p";
      name += std::to_string(number++);
      write_file(at(leaf), program_file(name, Fargo::v1, leaf));
    }
    fs::create_directory(dir.path() / "games");
    write_file(at("games/x.92p"), program_file("x", Fargo::v2, "x"));
    write_file(at("games/y.92p"), program_file("y", Fargo::v2, "y"));
    write_file(at("notes.txt"), {'n'});
  }
};

TEST_F(Wine, ArchivesAndTextsEqualTheLinuxBuilds) {
  struct Set {
    const char* label;
    std::string from;
    std::vector<std::string> options;
  };
  const Set sets[] = {{"examples", EXAMPLES_DIR, {"-oexamples.92s"}},
                      {"examples without comments", EXAMPLES_DIR, {"-n", "-oEX.92S"}},
                      {"sample programs", SAMPLES_DIR, {"-osamples.92s"}},
                      {"sample programs, extra packing", SAMPLES_DIR, {"-x", "-osamples-x.92s"}}};
  for (const Set& set : sets) {
    const std::vector<std::string> leaves = leaves_of(set.from);
    ASSERT_FALSE(leaves.empty()) << set.label;
    const fs::path linux_dir = dir.path() / "linux" / set.label;
    const fs::path windows_dir = dir.path() / "windows" / set.label;
    copy_into(set.from, leaves, linux_dir);
    copy_into(set.from, leaves, windows_dir);
    const std::vector<std::string> args = with(leaves, set.options);
    const Result l = linux_prgpack(args, linux_dir.string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    const Result w = windows_prgpack(args, windows_dir.string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    ASSERT_EQ(l.status, 0) << set.label << l.err;
    EXPECT_EQ(w.status, 0) << set.label;
    EXPECT_EQ(w.out, crlf(l.out)) << set.label;  // the progress line's \r included
    EXPECT_EQ(w.err, "") << set.label;
    const std::string output = set.options.back().substr(2);
    const Bytes archive = read_file((linux_dir / output).string());
    ASSERT_GT(archive.size(), 93u) << set.label;
    EXPECT_EQ(read_file((windows_dir / output).string()), archive) << set.label;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(windows_dir)) entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries.size(), leaves.size() + 1) << set.label << ": a temporary file was left";
  }

  // Without SOURCE_DATE_EPOCH the stamp is the local time, the rest the same.
  const fs::path windows_dir = dir.path() / "windows" / "examples";
  const Result w = windows_prgpack(with(leaves_of(EXAMPLES_DIR), {"-onow.92s"}), windows_dir.string());
  ASSERT_EQ(w.status, 0);
  Bytes now = read_file((windows_dir / "now.92s").string());
  Bytes fixed = read_file((windows_dir / "examples.92s").string());
  ASSERT_EQ(now.size(), fixed.size());
  EXPECT_TRUE(is_time_stamp(std::string(now.begin() + 32, now.begin() + 56)));
  // The stamp and the variable's name ("now", "examples") are header
  // fields, outside the checksum.
  std::copy(fixed.begin() + 32, fixed.begin() + 56, now.begin() + 32);
  std::copy(fixed.begin() + 64, fixed.begin() + 72, now.begin() + 64);
  EXPECT_EQ(now, fixed);
}

TEST_F(Wine, WildcardsAndQuotesAsTheProgramExpandsThem) {
  put_programs();
  const std::string d = dir.path().string();
  const std::string z = dos_path(d);
  std::string forward = z;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  struct Case {
    std::string line;
    std::vector<std::string> loaded;
    int error;  // the Windows error of the last path, 0 when the archive is written
  };
  using V = std::vector<std::string>;
  const Case cases[] = {
      // Sorted by name in byte order; case is ignored ("*.92p" takes gamma.92P).
      {"prgpack *.92p -oout.92s", {"Beta.92p", "alpha.92p", "gamma.92P", "with space.92p", "\xC3\xA9t\xC3\xA9.92p"}, 0},
      {"prgpack ?????.92p -oout.92s", {"alpha.92p", "gamma.92P"}, 0},
      {"prgpack [ab]*.92p -oout.92s", {"Beta.92p", "alpha.92p"}, 0},
      {"prgpack [!ab]*.92P -oout.92s", {"gamma.92P", "with space.92p", "\xC3\xA9t\xC3\xA9.92p"}, 0},
      // A folder part is kept as typed.
      {"prgpack games\\*.92p -oout.92s", {"games\\x.92p", "games\\y.92p"}, 0},
      {"prgpack " + forward + "/games/*.92p -oout.92s", {forward + "/games/x.92p", forward + "/games/y.92p"}, 0},
      {"prgpack " + z + "\\g*\\?.92p -oout.92s", {z + "\\games\\x.92p", z + "\\games\\y.92p"}, 0},
      {"prgpack \"" + z + "\\games\"\\x.92p -oout.92s", {z + "\\games\\x.92p"}, 0},
      // Quotes group words and keep wildcards literal.
      {"prgpack \"with space.92p\" -oout.92s", {"with space.92p"}, 0},
      {"prgpack \"-oout.92s\" \"w\"*.92p", {"with space.92p"}, 0},
      {"prgpack alpha.92p \"*.92p\" -oout.92s", {"alpha.92p", "*.92p"}, ERROR_INVALID_NAME},
      {"prgpack \"games\\*\".92p", {"games\\*.92p"}, ERROR_INVALID_NAME},
      // A pattern that matches nothing is passed on as typed, and the file,
      // or its folder, is not there, as Linux says and Windows says of such
      // a pattern.
      {"prgpack *.zip -oout.92s", {"*.zip"}, ERROR_FILE_NOT_FOUND},
      {"prgpack missing\\*.92p", {"missing\\*.92p"}, ERROR_PATH_NOT_FOUND},
      {"prgpack games\\?.zip", {"games\\?.zip"}, ERROR_FILE_NOT_FOUND},
      {"prgpack missing.92p", {"missing.92p"}, ERROR_FILE_NOT_FOUND},
      {"prgpack missing\\x.92p", {"missing\\x.92p"}, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "out.92s");
    const Result r = command_line(c.line, d);
    EXPECT_EQ(loaded(r.out), c.loaded) << c.line;
    if (c.error == 0) {
      EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
      EXPECT_EQ(r.err, "") << c.line;
      EXPECT_TRUE(fs::exists(dir / "out.92s")) << c.line;
    } else {
      EXPECT_EQ(r.status, 1) << c.line;
      EXPECT_EQ(r.err, error_text(windows_text(c.error))) << c.line;
    }
  }
  // Through cmd.exe, as a user types it.
  const Result r = command_line("cmd /c " + dos_path(PRGPACK_EXE) + " games\\*.92p \"with space.92p\" -oout.92s", d);
  EXPECT_EQ(loaded(r.out), (V{"games\\x.92p", "games\\y.92p", "with space.92p"}));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Wine, ResponseFiles) {
  put_programs();
  const std::string d = dir.path().string();
  const std::string text = "alpha.92p \"with space.92p\"\r\n  games\\*.92p 'w'*.92p @list -n -oout.92s\r\n";
  write_file(at("list"), Bytes(text.begin(), text.end()));
  // Windows PowerShell writes UTF-16 with a byte-order mark.
  Bytes utf16 = {0xFF, 0xFE};
  for (const char c : text) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
  write_file(at("list16"), utf16);
  const std::vector<std::string> expected = {"alpha.92p", "with space.92p", "games\\x.92p", "games\\y.92p",
                                             "with space.92p", "@list"};
  for (const std::string& line : {std::string("prgpack @list"), std::string("prgpack \"@list\""),
                                  std::string("prgpack @list16")}) {
    const Result r = command_line(line, d);
    // "@list" inside the file is a file name, not read again.
    EXPECT_EQ(loaded(r.out), expected) << line;
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, error_text(windows_text(ERROR_FILE_NOT_FOUND))) << line;
  }
  const std::string good = "alpha.92p games\\*.92p -oout.92s";
  write_file(at("good"), Bytes(good.begin(), good.end()));
  const Result r = command_line("prgpack @good", d);
  EXPECT_EQ(loaded(r.out), (std::vector<std::string>{"alpha.92p", "games\\x.92p", "games\\y.92p"}));
  EXPECT_EQ(r.status, 0);
  // Lists as the README's PowerShell and cmd.exe lines write them, each name
  // in double quotes: names with spaces and brackets are taken whole.
  write_file(at("[x].92p"), program_file("bracket", Fargo::v2, "b"));
  write_file(at("x.92p"), program_file("plain", Fargo::v2, "p"));
  const std::string names = "\"with space.92p\"\r\n\"[x].92p\"\r\n\"\xC3\xA9t\xC3\xA9.92p\"\r\n";
  Bytes powershell = {0xFF, 0xFE};  // Out-File's UTF-16, little-endian, with a byte-order mark
  for (std::size_t i = 0; i < names.size();) {
    char32_t c = static_cast<unsigned char>(names[i]);
    if (c == 0xC3) {  // the two-byte characters of the list
      c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(names[i + 1]) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    powershell.insert(powershell.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
  }
  write_file(at("quoted16"), powershell);
  write_file(at("quoted"), Bytes(names.begin(), names.end()));
  for (const std::string& list : {std::string("quoted16"), std::string("quoted")}) {
    fs::remove(at("out.92s"));
    const Result quoted = command_line("prgpack @" + list + " -oout.92s", d);
    EXPECT_EQ(loaded(quoted.out), (std::vector<std::string>{"with space.92p", "[x].92p", "\xC3\xA9t\xC3\xA9.92p"}))
        << list;
    EXPECT_EQ(quoted.status, 0) << list << quoted.err;
  }

  // An '@' argument whose file cannot be opened is a file name.
  const Result missing = command_line("prgpack @missing -oout.92s", d);
  EXPECT_EQ(loaded(missing.out), std::vector<std::string>{"@missing"});
  EXPECT_EQ(missing.err, error_text(windows_text(ERROR_FILE_NOT_FOUND)));
}

// Every message, status and line of output is the Linux program's, in CR LF,
// with the system's texts Windows' own.
TEST_F(Wine, MessagesAndExitStatusAreTheLinuxOnes) {
  write_file(at("a.92p"), program_file("alpha", Fargo::v1, "first"));
  Bytes bad = program_file("bad", Fargo::v2, "");
  bad.back() ^= 1;
  write_file(at("bad.92p"), bad);
  fs::create_directory(dir.path() / "folder");
  Bytes notes = earlier_archive(200, 'n');  // a string variable whose text is no archive
  notes[88] = 'n';
  write_file(at("notes.92s"), notes);
  write_file(at("noname.92p"), program_file("", Fargo::v1, "nameless"));
  struct Case {
    std::vector<std::string> args;
    std::pair<std::string, int> system_text;  // Linux text and the Windows error it stands for
  };
  const Case cases[] = {
      {{}, {}},
      {{"-?"}, {}},
      {{"a.92p", "--help", "missing.92p"}, {}},
      {{"--version", "a.92p"}, {}},
      {{"a.92p", "-X", "-oout.92s"}, {}},
      {{"-o" + std::string(512, 'n'), "a.92p"}, {}},
      {{"-oout.92s"}, {}},
      {{"a.92p", "bad.92p", "-oout.92s"}, {}},
      {{"a.92p", "-oa.92p"}, {}},
      {{"a.92p", "-onotes.92s"}, {}},
      {{"a.92p", "noname.92p", "-oout.92s"}, {}},
      {{"-oout.92s", "missing.92p", "-bad"}, {"No such file or directory", ERROR_FILE_NOT_FOUND}},
      {{"-oout.92s", "*.zip"}, {"No such file or directory", ERROR_FILE_NOT_FOUND}},  // a pattern matching nothing
      {{"-oout.92s", "folder"}, {"Is a directory", ERROR_ACCESS_DENIED}},
  };
  for (const Case& c : cases) {
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    const Result l = linux_prgpack(c.args, dir.path().string());
    const Result w = windows_prgpack(c.args, dir.path().string());
    std::string expected_err = l.err;
    if (!c.system_text.first.empty()) {
      const std::size_t at = expected_err.find(c.system_text.first);
      ASSERT_NE(at, std::string::npos) << label << ": " << l.err;
      expected_err.replace(at, c.system_text.first.size(), windows_text(c.system_text.second));
    }
    EXPECT_EQ(w.out, crlf(l.out)) << label;
    EXPECT_EQ(w.err, crlf(expected_err)) << label;
    EXPECT_EQ(w.status, l.status) << label;
  }
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

// Windows expands the wildcards itself: a pattern over folders of folders
// stops with "Too many files" before it takes memory without bound.
TEST_F(Wine, WildcardsStopAtWhatAnArchiveCanHold) {
  for (int i = 0; i < 40; ++i) {
    std::string folder = "d";
    folder += std::to_string(i);
    fs::create_directory(dir.path() / folder);
  }
  const Result r = command_line("prgpack *\\..\\*\\..\\*\\..\\* -oout.92s", dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_text("Too many files"));
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

TEST_F(Wine, WriteFailuresLeaveEverythingAsItWas) {
  write_file(at("a.92p"), program_file("alpha", Fargo::v1, "first"));
  write_file(at("read-only.92s"), earlier_archive(300, 'r'));
  ::chmod(at("read-only.92s").c_str(), 0444);  // read-only to Windows, even for root
  fs::create_directory(dir.path() / "folder");
  struct Case {
    std::string output;
    int error;
  };
  const Case cases[] = {{"read-only.92s", ERROR_ACCESS_DENIED},
                        {"folder", ERROR_ACCESS_DENIED},
                        {"missing\\out.92s", ERROR_PATH_NOT_FOUND},
                        {"missing/out.92s", ERROR_PATH_NOT_FOUND}};
  const Snapshot before = snapshot(dir.path());
  for (const Case& c : cases) {
    const Result r = windows_prgpack({"a.92p", "-o" + c.output}, dir.path().string());
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, error_text("Can't create string variable `" + c.output + "' : `" + windows_text(c.error) + "'"))
        << c.output;
    EXPECT_EQ(snapshot(dir.path()), before) << c.output;
  }
  // An existing, longer archive is replaced whole.
  write_file(at("old.92s"), earlier_archive(5000, 'o'));
  const Result r = windows_prgpack({"a.92p", "-oold.92s"}, dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
  ASSERT_EQ(r.status, 0) << r.err;
  const Result l = linux_prgpack({"a.92p", "-olinux.92s"}, dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
  ASSERT_EQ(l.status, 0);
  Bytes linux_archive = read_file(at("linux.92s"));
  const Bytes windows_archive = read_file(at("old.92s"));
  std::copy(windows_archive.begin() + 64, windows_archive.begin() + 72, linux_archive.begin() + 64);  // the names
  EXPECT_EQ(windows_archive, linux_archive);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.92p", "folder", "linux.92s", "old.92s", "read-only.92s"}));
}

TEST_F(Wine, PrgunpackListsTestsAndExtractsAsOnLinux) {
  const std::vector<std::string> leaves = leaves_of(EXAMPLES_DIR);
  copy_into(EXAMPLES_DIR, leaves, dir.path());
  ASSERT_EQ(linux_prgpack(with(leaves, {"-oexamples.92s"}), dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}}).status, 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"examples.92s", "-l"}, {"examples.92s", "-t"}, {"-?"}, {"missing.92s", "-t"}, {"*.zip", "-l"},
           {"beep.92p", "-l"}}) {
    const Result l = linux_prgunpack(args, dir.path().string());
    const Result w = windows_prgunpack(args, dir.path().string());
    std::string expected = l.err;
    const std::string linux_text = "No such file or directory";
    if (const std::size_t at = expected.find(linux_text); at != std::string::npos) {
      expected.replace(at, linux_text.size(), windows_text(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(w.out, crlf(l.out)) << args[0] << " " << args.back();
    EXPECT_EQ(w.err, crlf(expected)) << args[0] << " " << args.back();
    EXPECT_EQ(w.status, l.status) << args[0] << " " << args.back();
  }

  // Extraction: the same files; the folder shown with Windows' separator.
  const Result l = linux_prgunpack({"examples.92s", "-dlinux"}, dir.path().string());
  const Result w = windows_prgunpack({"examples.92s", "-dwin\\dows"}, dir.path().string());
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(w.status, 0) << w.err;
  std::string expected = l.out;
  for (std::size_t at = expected.find("`linux/"); at != std::string::npos; at = expected.find("`linux/", at)) {
    expected.replace(at, 7, "`win\\dows\\");
  }
  EXPECT_EQ(w.out, crlf(expected));
  for (const std::string& leaf : leaves) {
    EXPECT_EQ(read_file(at("win/dows/" + leaf)), read_file(at("linux/" + leaf))) << leaf;
  }
  EXPECT_EQ(leaves_of(at("win/dows")), leaves);
  const Result again = windows_prgunpack({"examples.92s", "-dwin\\dows"}, dir.path().string());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, error_text("File `win\\dows\\beep.92p' already exists; use -f to overwrite it"));
  EXPECT_EQ(windows_prgunpack({"examples.92s", "-dwin\\dows", "-f"}, dir.path().string()).status, 0);
}

// Program names Windows refuses as file names are saved under safe names,
// and the program inside is the one of the name.
TEST_F(Wine, PrgunpackMapsNamesWindowsRefuses) {
  struct Name {
    std::string program;
    std::string file;  // what it is saved as on Windows
  };
  const Name names[] = {{"con", "con_.92p"},    {"AUX.x", "AUX_.x.92p"}, {"Lpt1", "Lpt1_.92p"},
                        {"nul.", "nul_.92p"},   {"a:b", "a_b.92p"},      {"q?*", "q__.92p"},
                        {"dot.", "dot_.92p"},   {"sp ", "sp_.92p"},      {"HELLO", "HELLO.92p"},
                        {"hello", "hello~1.92p"}};  // the archive holds HELLO first
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // Appended piece by piece: g++ 12 misreads "p" + to_string(i) + ".92p"
    // here as an overlapping copy (-Wrestrict).
    std::string leaf = "p";
    leaf += std::to_string(i);
    leaf += ".92p";
    write_file(at(leaf), program_file(names[i].program, Fargo::v1, names[i].program));
    inputs.push_back(leaf);
  }
  ASSERT_EQ(linux_prgpack(with(inputs, {"-onames.92s"}), dir.path().string()).status, 0);
  const Result r = windows_prgunpack({"names.92s", "-dout"}, dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected_files;
  for (const Name& n : names) {
    expected_files.push_back(n.file);
    const bool renamed = n.file != n.program + ".92p";
    const std::string report = "  Program `" + n.program + "' is saved as `" + n.file + "': its name is " +
                               (n.program == "hello" ? "already taken" : "not safe as a file name") + "\r\n";
    EXPECT_EQ(r.out.find(report) != std::string::npos, renamed) << n.program;
    // The file holds the program of that name.
    const Bytes file = read_file(at("out/" + n.file));
    ASSERT_GT(file.size(), 72u) << n.file;
    std::string stored(file.begin() + 64, file.begin() + 72);
    stored.resize(stored.find('\0') == std::string::npos ? 8 : stored.find('\0'));
    EXPECT_EQ(stored, n.program) << n.file;
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(leaves_of(at("out")), expected_files);
}

// The command line of this version: -o takes the whole rest of its
// argument (spaces, a Windows path) or the next argument, a name without a
// variable name and an existing file that is not an archive are refused,
// names the calculator cannot tell apart are warned of, -q prints nothing;
// everything as the Linux program does it, and /? asks for the usage.
TEST_F(Wine, CommandLineRulesAsOnLinux) {
  struct Case {
    std::vector<std::string> args;
    std::string written;  // the archive the run writes, "" for none
  };
  const std::vector<Case> cases = {
      {{"a.92p", "-omy games.92s"}, "my games.92s"},
      {{"a.92p", "-o", " my games.92s "}, "my games.92s"},
      {{"a.92p", "-o"}, ""},
      {{"a.92p", "-o.92s"}, ""},
      {{"a.92p", "-onotes.txt"}, ""},
      {{"a.92p", "b.92p", "A.92p", "-oclash.92s"}, "clash.92s"},
      {{"a.92p", "-q", "-oquiet.92s"}, "quiet.92s"},
      {{"-q", "missing.92p", "-oquiet.92s"}, ""},
  };
  for (const Case& c : cases) {
    const std::string label = c.args.back();
    TempDir linux_dir;
    TempDir windows_dir;
    for (const TempDir* d : {&linux_dir, &windows_dir}) {
      write_file(*d / "a.92p", program_file("alpha", Fargo::v1, "first"));
      write_file(*d / "b.92p", program_file("beta", Fargo::v2, ""));
      write_file(*d / "A.92p", program_file("ALPHA", Fargo::v1, ""));
      write_file(*d / "notes.txt", {'n', 'o', 't', 'e', 's'});
    }
    const Result l = linux_prgpack(c.args, linux_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    const Result w = windows_prgpack(c.args, windows_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    std::string expected_err = l.err;
    const std::string linux_text = "No such file or directory";
    if (const std::size_t at = expected_err.find(linux_text); at != std::string::npos) {
      expected_err.replace(at, linux_text.size(), windows_text(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(w.out, crlf(l.out)) << label;
    EXPECT_EQ(w.err, crlf(expected_err)) << label;
    EXPECT_EQ(w.status, l.status) << label;
    if (!c.written.empty()) {
      EXPECT_EQ(l.status, 0) << label << l.err;
      const Bytes archive = read_file(linux_dir / c.written);
      EXPECT_GT(archive.size(), 93u) << label;
      EXPECT_EQ(read_file(windows_dir / c.written), archive) << label;
    } else {
      EXPECT_EQ(l.status, 1) << label;
    }
    EXPECT_EQ(read_file(windows_dir / "notes.txt"), (Bytes{'n', 'o', 't', 'e', 's'})) << label;
  }
  // A Windows path with a space, typed as in cmd.exe.
  write_file(at("a.92p"), program_file("alpha", Fargo::v1, "first"));
  fs::create_directory(dir.path() / "John Smith");
  const std::string target = dos_path(dir.path().string()) + "\\John Smith\\games.92s";
  const Result typed = command_line("prgpack a.92p \"-o" + target + "\"", dir.path().string());
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_TRUE(fs::exists(dir.path() / "John Smith" / "games.92s"));
  EXPECT_FALSE(fs::exists(dir.path() / "John"));
  // /? is -? on Windows.
  const Result usage = command_line("prgpack /?", dir.path().string());
  const Result dash = windows_prgpack({"-?"}, dir.path().string());
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, dash.out);
  EXPECT_NE(usage.out.find("PRGPACK filename"), std::string::npos);
  const Result unpack_usage = command_line("prgunpack /?", dir.path().string());
  EXPECT_EQ(unpack_usage.out, windows_prgunpack({"-?"}, dir.path().string()).out);
  EXPECT_EQ(unpack_usage.status, 0);
}

// One limit for every file prgpack is given, 511 characters however many
// bytes they take, for an input as for the output: the Windows program
// takes and refuses what the Linux one does, an input and an output of the
// same folder alike (it refused outputs beyond 511 bytes that inputs beside
// them passed).
TEST_F(Wine, OneNameLimitForInputsAndOutputAsOnLinux) {
  std::string accents;  // 100 characters, 200 bytes
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  const std::string deep = accents + "/" + accents + "/" + accents + "/" + accents;  // 403 characters
  std::string dots;  // 506 characters: a name of 5 behind them makes 511
  for (int i = 0; i < 253; ++i) dots += "./";
  struct Case {
    std::vector<std::string> args;
    std::string written;  // "" when the run is refused
  };
  const Case cases[] = {
      {{deep + "/a.92p", "-q", "-o" + deep + "/out.92s"}, deep + "/out.92s"},
      {{dots + "a.92p", "-q", "-o" + dots + "o.92s"}, "o.92s"},
      {{"a.92p", dots + "/a.92p", "-q", "-ox.92s"}, ""},
      {{"a.92p", "-q", "-o" + dots + "/o.92s"}, ""},
  };
  for (const Case& c : cases) {
    TempDir linux_dir;
    TempDir windows_dir;
    for (const TempDir* d : {&linux_dir, &windows_dir}) {
      fs::create_directories(d->path() / deep);
      for (const std::string& leaf : {std::string("a.92p"), deep + "/a.92p"}) {
        write_file(*d / leaf, program_file("alpha", Fargo::v1, "first"));
      }
    }
    const Result l = linux_prgpack(c.args, linux_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    const Result w = windows_prgpack(c.args, windows_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    const std::string label = c.args.back().substr(0, 40);
    EXPECT_EQ(l.status, c.written.empty() ? 1 : 0) << label << l.err;
    EXPECT_EQ(w.out, crlf(l.out)) << label;
    EXPECT_EQ(w.err, crlf(l.err)) << label;
    EXPECT_EQ(w.status, l.status) << label;
    if (!c.written.empty()) {
      EXPECT_EQ(read_file(windows_dir / c.written), read_file(linux_dir / c.written)) << label;
    }
  }
}

// A program started under Wine by the test and left running, with its
// standard output read until it says "ready".
class Started {
 public:
  explicit Started(const std::vector<std::string>& argv) {
    start_wine_server();
    if (!pipes_.open()) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      pipes_.attach_in_child();
      start_as_from_a_shell();
      ::setenv("WINEPREFIX", WINE_PREFIX, 1);
      ::setenv("WINEDEBUG", "-all", 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(pipes_.out[1]);
    ::close(pipes_.err[1]);
    char c = 0;
    while (said_.find('\n') == std::string::npos && ::read(pipes_.out[0], &c, 1) == 1) said_ += c;
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(pipes_.out[0]);
    ::close(pipes_.err[0]);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  const std::string& said() const { return said_; }

 private:
  CapturePipes pipes_;
  pid_t pid_ = -1;
  std::string said_;
};

// prgunpack -f when another program holds one of the targets open (as an
// editor does): the batch stops before anything is replaced, and says why.
TEST_F(Wine, PrgunpackStopsBeforeReplacingAFileInUse) {
  const std::vector<std::string> leaves = leaves_of(EXAMPLES_DIR);
  copy_into(EXAMPLES_DIR, leaves, dir.path());
  ASSERT_EQ(linux_prgpack(with(leaves, {"-oexamples.92s"}), dir.path().string()).status, 0);
  fs::create_directory(dir.path() / "out");
  for (const std::string& leaf : leaves) write_file(at("out/" + leaf), Bytes(7, 'o'));
  ASSERT_GE(leaves.size(), 3u);
  const std::string held_leaf = leaves[2];
  const Snapshot before = snapshot(dir.path());
  {
    const Started holder({WINE, WINDOWS_HELPER_EXE, "--hold-open", dos_path(at("out/" + held_leaf))});
    ASSERT_EQ(holder.said(), "ready\r\n");
    const Result r = windows_prgunpack({"examples.92s", "-f", "-dout"}, dir.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_text("Can't create file `out\\" + held_leaf + "' : `The file is in use by another program'"));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // Once it is closed, the same command replaces them all.
  const Result r = windows_prgunpack({"examples.92s", "-f", "-dout"}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& leaf : leaves) EXPECT_GT(read_file(at("out/" + leaf)).size(), 7u) << leaf;
  EXPECT_EQ(leaves_of(at("out")), leaves);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "out")) ++entries;
  EXPECT_EQ(entries, leaves.size()) << "a temporary or an old file was left";
}

// prgpack over an archive another program holds open, whether it lets
// others change the file or not: the message says the file is in use, as
// prgunpack's does, and the old archive stays as it was, with nothing left
// beside it; once it is closed, the same command replaces it.
TEST_F(Wine, PrgpackSaysAnArchiveInUseIsInUse) {
  write_file(at("a.92p"), program_file("alpha", Fargo::v1, "first"));
  for (const char* hold : {"--hold-open", "--hold-open-shared"}) {
    write_file(at("games.92s"), earlier_archive(300, 'g'));
    const Snapshot before = snapshot(dir.path());
    {
      const Started holder({WINE, WINDOWS_HELPER_EXE, hold, dos_path(at("games.92s"))});
      ASSERT_EQ(holder.said(), "ready\r\n") << hold;
      const Result r = windows_prgpack({"a.92p", "-q", "-ogames.92s"}, dir.path().string());
      EXPECT_EQ(r.status, 1) << hold;
      EXPECT_EQ(r.err, error_text("Can't create string variable `games.92s' : `The file is in use by another program'"))
          << hold;
      EXPECT_EQ(snapshot(dir.path()), before) << hold;
    }
    const Result r = windows_prgpack({"a.92p", "-q", "-ogames.92s"}, dir.path().string());
    EXPECT_EQ(r.status, 0) << hold << r.err;
    EXPECT_NE(read_file(at("games.92s")), earlier_archive(300, 'g')) << hold;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.92p", "games.92s"})) << hold;
  }
}

// What a terminal shows of a run in Wine's console: the output with the
// console's escape sequences, carriage returns and spaces (which it often
// draws as cursor moves) taken out.
std::string shown_on_console(const std::vector<std::string>& argv, const std::string& cwd) {
  start_wine_server();
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    start_as_from_a_shell();
    ::setenv("WINEPREFIX", WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::string raw;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      raw.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the terminal's last user is gone
    }
  }
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
    } else if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == ']') {
      while (i < raw.size() && raw[i] != '\x07') ++i;
    } else if (raw[i] != '\r' && raw[i] != ' ') {
      text += raw[i];
    }
  }
  return text;
}

// In Wine's console, as in a Windows one, names that are not ASCII show as
// they are: the programs write to a console through WriteConsoleW.
TEST_F(Wine, ConsoleShowsNamesThatAreNotAscii) {
  const std::string name = "h\xC3\xA9llo \xE2\x82\xAC";  // "héllo €"
  write_file(at(name + ".92p"), program_file("hello", Fargo::v1, "caf\xC3\xA9"));
  const std::string packed = shown_on_console({WINE, PRGPACK_EXE, name + ".92p", "-o" + name + ".92s"}, dir.path().string());
  EXPECT_NE(packed.find("Loading`h\xC3\xA9llo\xE2\x82\xAC.92p'..."), std::string::npos) << packed;
  EXPECT_NE(packed.find("Creatingstringvariable`h\xC3\xA9llo\xE2\x82\xAC.92s'..."), std::string::npos) << packed;
  EXPECT_TRUE(fs::exists(at(name + ".92s")));
  const std::string listed = shown_on_console({WINE, PRGUNPACK_EXE, name + ".92s", "-l"}, dir.path().string());
  EXPECT_NE(listed.find("Listing`h\xC3\xA9llo\xE2\x82\xAC.92s'..."), std::string::npos) << listed;
  // Errors go to the console the same way.
  const std::string failed = shown_on_console({WINE, PRGPACK_EXE, "-o\xC3\xA9.92s"}, dir.path().string());
  EXPECT_NE(failed.find("ERROR:"), std::string::npos) << failed;
  const std::string missing = shown_on_console({WINE, PRGUNPACK_EXE, "\xC3\xA9t\xC3\xA9.92s"}, dir.path().string());
  EXPECT_NE(missing.find("Extractingfrom`\xC3\xA9t\xC3\xA9.92s'..."), std::string::npos) << missing;
}

// Ctrl+C (SIGINT, which Wine hands to a program as CTRL_C_EVENT) while a
// temporary file exists: the console handler removes it and ends the run
// with Ctrl+C's status.
TEST_F(Wine, InterruptRemovesTheTemporaryFiles) {
  start_wine_server();
  CapturePipes pipes;
  ASSERT_TRUE(pipes.open());
  const std::string target = dir.path().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    pipes.attach_in_child();
    start_as_from_a_shell();
    ::setenv("WINEPREFIX", WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::execl(WINE, WINE, WINDOWS_HELPER_EXE, "--hold-temporary", dos_path(target).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipes.out[1]);
  ::close(pipes.err[1]);
  std::string said;
  char c = 0;
  while (said.find('\n') == std::string::npos && ::read(pipes.out[0], &c, 1) == 1) said += c;
  EXPECT_EQ(said, "ready\r\n");
  const std::vector<std::string> held = dir.entries();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0].starts_with(".prgpack-")) << held[0];
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipes.out[0]);
  ::close(pipes.err[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF);  // STATUS_CONTROL_C_EXIT, as far as Linux sees it
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Archives edited as on Linux: a group file and an archive as inputs, -u
// and -r, the output one of the inputs; prgunpack's names and -g. Every
// run gives the Linux run's words (CR LF) and files, byte for byte.
TEST_F(Wine, EditingArchivesAsOnLinux) {
  const std::vector<std::string> leaves = leaves_of(EXAMPLES_DIR);
  TempDir linux_dir;
  TempDir windows_dir;
  for (const TempDir* d : {&linux_dir, &windows_dir}) {
    copy_into(EXAMPLES_DIR, leaves, d->path());
    fs::copy_file(std::string(TEST_DATA_DIR) + "/groups/mixed.92g", d->path() / "mixed.92g");
    write_file(*d / "newhello.92p", program_file("HELLO", Fargo::v2, "a newer hello"));
  }
  const std::vector<std::vector<std::string>> packs = {
      with(leaves, {"-oall.92s"}),
      {"all.92s", "mixed.92g", "-oboth.92s"},
      // No file matches these patterns: as on Linux, where a shell leaves
      // such a pattern as typed, the programs get it as it stands.
      {"all.92s", "newhello.92p", "-u", "-r", "draw?ine", "-oall.92s"},
      {"all.92s", "-rnothing", "-onone.92s"},
      {"mixed.92g", "-omixed.92g"},
  };
  for (const std::vector<std::string>& args : packs) {
    const Result l = linux_prgpack(args, linux_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    const Result w = windows_prgpack(args, windows_dir.path().string(), {{"SOURCE_DATE_EPOCH", EPOCH}});
    EXPECT_EQ(w.status, l.status) << args.back() << ": " << w.err;
    EXPECT_EQ(w.out, crlf(l.out)) << args.back();
    EXPECT_EQ(w.err, crlf(l.err)) << args.back();
  }
  const std::vector<std::vector<std::string>> unpacks = {
      {"all.92s", "-l"},
      {"all.92s", "h?llo", "beep", "-t"},
      {"all.92s", "counter", "-f"},
      {"all.92s", "-g", "all.92g"},
      {"all.92s", "hello", "-gall.92g"},
      {"all.92s", "missing"},
  };
  for (const std::vector<std::string>& args : unpacks) {
    const Result l = linux_prgunpack(args, linux_dir.path().string());
    const Result w = windows_prgunpack(args, windows_dir.path().string());
    EXPECT_EQ(w.status, l.status) << args.back() << ": " << w.err;
    EXPECT_EQ(w.out, crlf(l.out)) << args.back();
    EXPECT_EQ(w.err, crlf(l.err)) << args.back();
  }
  EXPECT_EQ(windows_dir.entries(), linux_dir.entries());
  for (const char* leaf : {"all.92s", "both.92s", "all.92g", "counter.92p"}) {
    Bytes a = read_file(linux_dir / leaf);
    const Bytes b = read_file(windows_dir / leaf);
    EXPECT_EQ(a, b) << leaf;
  }
}

}  // namespace
}  // namespace prgpack::test

