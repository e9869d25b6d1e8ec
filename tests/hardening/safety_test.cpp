// Black-box runs of prgpack and prgunpack against the last ways a run could
// lose a file or leave one behind: a name swapped while the archive is
// packed, a closed pipe and every other signal, a rename that fails part-way
// through a batch, and response files that would take memory without bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "run.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

// `prefix` and the number (built so: g++ 12 misreads "p" + std::to_string
// as an overlapping copy).
std::string numbered(const char* prefix, int number) {
  std::string name = prefix;
  name.append(std::to_string(number));
  return name;
}

// The temporary files either program leaves in `folder`.
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".prgpack-") || name.starts_with(".prgunpack-")) found.push_back(name);
  }
  return found;
}

class Safety : public ::testing::Test {
 protected:
  TempDir dir;   // the user's working directory
  TempDir temp;  // TMPDIR and HOME of the runs

  Invocation call(const char* binary, const std::vector<std::string>& args) const {
    return Invocation{binary, args, dir.path().string(), temp.path().string()};
  }

  // The sample programs, as the user's inputs.
  std::vector<std::string> corpus() {
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(std::string(PRGPACK_TEST_DATA_DIR) + "/programs")) {
      if (entry.path().extension() != ".92p") continue;
      fs::copy_file(entry.path(), dir.path() / entry.path().filename());
      inputs.push_back(entry.path().filename().string());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
  }
};

// ---- A name swapped while the archive is packed ------------------------------

// Runs prgpack with its standard output into a pipe that is already full, so
// that the first progress report (the first write: the lines before it wait
// in the output buffer) blocks, in the middle of the pack, after the output
// was checked. `swap` runs while prgpack is held there; then the pipe is
// drained and the run goes on. No timing is involved.
Outcome run_with_swap_during_pack(const Invocation& prgpack, const std::function<void()>& swap) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  while (::write(out[1], filler.data(), filler.size()) > 0) filled += filler.size();
  ::fcntl(out[1], F_SETFL, 0);
  // Whatever the pipe still takes of a smaller write.
  while (true) {
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    const ssize_t put = ::write(out[1], filler.data(), 1);
    ::fcntl(out[1], F_SETFL, 0);
    if (put <= 0) break;
    ++filled;
  }

  Invocation with_pipe = prgpack;
  with_pipe.stdout_fd = out[1];
  ChildCommand command(with_pipe);
  CapturePipes pipes;
  if (!pipes.open()) return {};
  const pid_t pid = ::fork();
  if (pid == 0) become(with_pipe, command, pipes);
  ::close(out[1]);

  // Until the program stands in its first write to standard output.
  const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
  bool blocked = false;
  for (int tries = 0; tries < 20000 && !blocked; ++tries) {
    std::ifstream in(syscall_file);
    std::string number;
    std::string fd;
    in >> number >> fd;
    blocked = number == std::to_string(SYS_write) && fd == "0x1";
    if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(blocked) << "prgpack never wrote its progress";
  swap();

  std::string printed;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(got));
  });
  std::string ignored;
  std::string err;
  pipes.drain(ignored, err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  reader.join();
  ::close(out[0]);
  Outcome outcome = outcome_of(status);
  outcome.out = printed.substr(std::min(filled, printed.size()));
  outcome.err = err;
  return outcome;
}

// The output is checked again, links followed, right before the archive
// replaces it: an input linked in under its name, or another file moved
// there, while a -x pack runs is refused and left as it is, and the
// temporary file is removed.
TEST_F(Safety, ANameSwappedWhileTheArchivePacksIsNotOverwritten) {
  const std::vector<std::string> inputs = corpus();
  std::vector<std::string> args = {"-x"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.push_back("-oout.92s");
  const Bytes clock = read_file(dir / "22_clock.92p");
  const Bytes notes = {'n', 'o', 't', 'e', 's', '\n'};
  const Bytes string_variable = read_file(std::string(PRGPACK_TEST_DATA_DIR) + "/ti92-strings/misc_str.92s");
  ASSERT_FALSE(string_variable.empty());

  struct Swap {
    const char* label;
    bool earlier_archive;  // out.92s is an archive when the run starts
    std::function<void()> swap;
    std::string error;
  };
  const std::string not_a_string =
      "Output file `out.92s' exists and is not a TI-92 string variable; remove it or choose another name";
  const std::vector<Swap> swaps = {
      {"a link to an input in place of a new name", false,
       [&] { fs::create_symlink("22_clock.92p", dir / "out.92s"); },
       "Output file `out.92s' is the input file `22_clock.92p'; choose another output name"},
      {"a link to an input in place of an archive", true,
       [&] {
         fs::remove(dir / "out.92s");
         fs::create_symlink("22_clock.92p", dir / "out.92s");
       },
       "Output file `out.92s' is the input file `22_clock.92p'; choose another output name"},
      {"notes moved over an archive", true,
       [&] {
         write_file(dir / "notes.txt", notes);
         fs::rename(dir / "notes.txt", dir / "out.92s");
       },
       not_a_string},
      {"notes moved to a new name", false,
       [&] {
         write_file(dir / "notes.txt", notes);
         fs::rename(dir / "notes.txt", dir / "out.92s");
       },
       not_a_string},
      {"a string variable copied over an archive", true, [&] { write_file(dir / "out.92s", string_variable); },
       "Output file `out.92s' is a TI-92 string variable but not a prgpack archive; remove it or choose another name"},
  };
  for (const Swap& s : swaps) {
    SCOPED_TRACE(s.label);
    fs::remove(dir / "out.92s");
    if (s.earlier_archive) write_file(dir / "out.92s", earlier_archive(3000, 0x42));
    const Outcome r = run_with_swap_during_pack(call(PRGPACK_BIN, args), s.swap);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, error_text(s.error));
    // Refused once the archive is made, as it was about to be written.
    EXPECT_NE(r.out.find("Compressing files..."), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("Creating string variable `out.92s'...\n")) << r.out;
    EXPECT_EQ(read_file(dir / "22_clock.92p"), clock);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
  }
  EXPECT_TRUE(fs::is_symlink(dir / "out.92s") || fs::exists(dir / "out.92s"));

  // Without a swap the same run writes the archive.
  fs::remove(dir / "out.92s");
  const Outcome r = run_with_swap_during_pack(call(PRGPACK_BIN, args), [] {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(read_file(dir / "out.92s").size(), 93u);
}

// ---- Signals and a closed pipe -------------------------------------------------

// Standard output into a pipe nobody reads any more, as `| head -3` leaves
// it: a write there fails (EPIPE) and the run ends with status 1 and the
// message for lost output, like a full disk, never through SIGPIPE, and
// leaves no temporary file.
TEST_F(Safety, AClosedPipeIsAWriteErrorAndLeavesNothingBehind) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 256; ++i) {
    const std::string name = numbered("p", i);
    write_file(dir / (name + ".92p"), program_file(name, Fargo::v1, "program " + name));
    inputs.push_back(name + ".92p");
  }
  std::vector<std::string> args = inputs;
  args.push_back("-q");
  args.push_back("-obig.92s");
  ASSERT_EQ(run(call(PRGPACK_BIN, args)).status, 0);

  const auto into_closed_pipe = [&](const Invocation& invocation) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return Outcome{};
    ::close(out[0]);
    Invocation closed = invocation;
    closed.stdout_fd = out[1];
    const Outcome outcome = run(closed);
    ::close(out[1]);
    return outcome;
  };
  const std::string lost = error_text("Can't write to standard output: `Broken pipe'");
  fs::create_directory(dir / "out");
  Outcome r = into_closed_pipe(call(PRGUNPACK_BIN, {"big.92s", "-dout"}));
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, lost);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  // As with a full disk behind `>', the files were written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 256);

  args.pop_back();
  args.pop_back();
  args.push_back("-oagain.92s");
  r = into_closed_pipe(call(PRGPACK_BIN, args));
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, lost);
  EXPECT_FALSE(fs::exists(dir / "again.92s"));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// Every signal that ends a process by default, arriving while a temporary
// file is written (at the entry of the fsync that flushes it), ends the
// run as it would have, and the temporary file is gone. SIGINT, SIGTERM
// and SIGHUP are tested with the other failures.
TEST_F(Safety, EverySignalThatEndsTheRunLeavesNothingBehind) {
  for (const char* name : {"a", "b", "c"}) write_file(dir / (std::string(name) + ".92p"), program_file(name, Fargo::v1, name));
  ASSERT_EQ(run(call(PRGPACK_BIN, {"a.92p", "b.92p", "c.92p", "-q", "-oarc.92s"})).status, 0);
  fs::create_directory(dir / "out");
  for (const char* file : {"a.92p", "b.92p", "c.92p"}) write_file(dir / (std::string("out/") + file), Bytes(7, 1));
  write_file(dir / "old.92s", earlier_archive(3000, 0x42));

  std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
                              SIGSTKFLT, SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
#ifndef PRGPACK_UNDER_ASAN
  // AddressSanitizer keeps its own handlers for the faults, to report them.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS}) signals.push_back(fault);
#endif
  struct Run {
    const char* label;
    const char* binary;
    std::vector<std::string> args;
    int nth_fsync;
  };
  const std::vector<Run> runs = {
      {"prgpack over an archive", PRGPACK_BIN, {"a.92p", "-oold.92s"}, 1},
      {"prgunpack -f over earlier files", PRGUNPACK_BIN, {"arc.92s", "-f", "-dout"}, 2},
  };
  for (const Run& run : runs) {
    for (const int signal_number : signals) {
      SCOPED_TRACE(std::string(run.label) + ", signal " + std::to_string(signal_number) + " (" +
                   ::strsignal(signal_number) + ")");
      const Snapshot before = snapshot(dir.path());
      const Interrupted r = run_interrupted(call(run.binary, run.args), SYS_fsync, run.nth_fsync, signal_number);
      if (!r.traceable) GTEST_SKIP() << "ptrace is not permitted here, so a run cannot be stopped at a chosen point";
      ASSERT_TRUE(r.reached) << r.outcome.err;
      EXPECT_EQ(r.outcome.signal, signal_number) << "status " << r.outcome.status << ": " << r.outcome.err;
      EXPECT_EQ(snapshot(dir.path()), before);
      EXPECT_TRUE(fs::is_empty(temp.path()));
    }
  }
}

// ---- A batch whose rename fails part-way ---------------------------------------

// prgunpack renames its files into place only once all are written; when a
// rename fails even so (here a folder put in the way of the fifth at the
// very moment), the files before it are in place and the rest are not, and
// the message says which.
TEST_F(Safety, ARenameFailingPartWayIsReportedWithWhatWasReplaced) {
  std::vector<std::string> files;
  std::vector<std::string> args;
  for (const char c : std::string("abcdefghijkl")) {
    const std::string name(1, c);
    write_file(dir / (name + ".92p"), program_file(name, Fargo::v2, name));
    files.push_back(name + ".92p");
  }
  args = files;
  args.push_back("-q");
  args.push_back("-oarc.92s");
  ASSERT_EQ(run(call(PRGPACK_BIN, args)).status, 0);
  ASSERT_EQ(run(call(PRGUNPACK_BIN, {"arc.92s", "-q", "-dfresh"})).status, 0);

  fs::create_directory(dir / "out");
  for (const std::string& file : files) write_file(dir / ("out/" + file), Bytes(7, 1));
  const Interrupted r = run_stopped_at(call(PRGUNPACK_BIN, {"arc.92s", "-f", "-dout"}), SYS_renameat, 5, [&](pid_t) {
    fs::remove(dir / "out/e.92p");
    fs::create_directory(dir / "out/e.92p");
  });
  if (!r.traceable) GTEST_SKIP() << "ptrace is not permitted here, so a run cannot be stopped at a chosen point";
  ASSERT_TRUE(r.reached) << r.outcome.err;
  EXPECT_EQ(r.outcome.status, 1);
  EXPECT_EQ(r.outcome.err,
            error_text("Can't create file `out/e.92p' : `Is a directory'; the first 4 files were written (`out/a.92p' to "
                       "`out/d.92p'), the other 8 were not, and their names are as they were (`out/e.92p' to "
                       "`out/l.92p')"));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 4) continue;
    EXPECT_EQ(read_file(dir / ("out/" + files[i])), i < 4 ? read_file(dir / ("fresh/" + files[i])) : Bytes(7, 1))
        << files[i];
  }
  EXPECT_TRUE(fs::is_directory(dir / "out/e.92p"));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());

  // The last rename failing: one file is not written.
  fs::remove(dir / "out/e.92p");
  for (const std::string& file : files) write_file(dir / ("out/" + file), Bytes(7, 1));
  const Interrupted last = run_stopped_at(call(PRGUNPACK_BIN, {"arc.92s", "-f", "-dout"}), SYS_renameat, 12, [&](pid_t) {
    fs::remove(dir / "out/l.92p");
    fs::create_directory(dir / "out/l.92p");
  });
  ASSERT_TRUE(last.reached) << last.outcome.err;
  EXPECT_EQ(last.outcome.err,
            error_text("Can't create file `out/l.92p' : `Is a directory'; the first 11 files were written (`out/a.92p' "
                       "to `out/k.92p'), the other file was not, and its name is as it was (`out/l.92p')"));
}

// ---- Response files --------------------------------------------------------------

// Wildcards and words of response files stop once they pass what an archive
// can hold: the run ends with "Too many files", in little memory, where `* '
// 50,000 times over 300 files took a gigabyte and `*/../*/../*/../*/../*'
// over 40 folders four.
TEST_F(Safety, ResponseFilesCannotTakeMemoryWithoutBound) {
  for (int i = 0; i < 300; ++i) write_file(dir / (numbered("f", i) + ".92p"), Bytes{});
  for (int i = 0; i < 40; ++i) fs::create_directory(dir / numbered("d", i));
  std::string stars;
  for (int i = 0; i < 50000; ++i) stars += "* ";
  write_file(dir / "stars", Bytes(stars.begin(), stars.end()));
  const std::string climb = "*/../*/../*/../*/../*\n";
  write_file(dir / "climb", Bytes(climb.begin(), climb.end()));
  std::string words;
  for (int i = 0; i < 100000; ++i) words += "-n ";
  write_file(dir / "words", Bytes(words.begin(), words.end()));

  for (const char* binary : {PRGPACK_BIN, PRGUNPACK_BIN}) {
    for (const char* response : {"@stars", "@climb", "@words"}) {
      SCOPED_TRACE(std::string(binary) + " " + response);
      Invocation limited = call(binary, {response, "-oout.92s"});
#ifndef PRGPACK_UNDER_ASAN
      limited.address_space = 256u << 20;
#endif
      const Outcome r = run(limited);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, error_text("Too many files"));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out.92s"));
}

}  // namespace
}  // namespace prgpack::test
