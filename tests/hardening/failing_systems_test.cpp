// Black-box runs of prgpack against failing systems: outputs that cannot be
// written, inputs that cannot be read, and memory that runs out. Every such
// run must end with exit status 1 and one clear message, never a crash, and
// must leave nothing behind: no partial archive, no damaged earlier archive,
// no stray file beside the output or in the temporary directory.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::string& message) { return "\nERROR: " + message + "\n\n"; }

std::string cant_create(const std::string& name, const std::string& reason) {
  return error_text("Can't create string variable `" + name + "' : `" + reason + "'");
}

// Bytes 32 to 55 of an archive file are the time stamp, the only bytes
// allowed to differ between two runs over the same inputs.
Bytes without_time_stamp(Bytes file) {
  if (file.size() >= 56) std::fill(file.begin() + 32, file.begin() + 56, '#');
  return file;
}

class FailingSystems : public ::testing::Test {
 protected:
  TempDir dir;      // the user's working directory
  TempDir temp;     // TMPDIR and HOME of the runs: must stay empty
  TempDir bin_dir;  // a copy of the binary that any user may run

  void SetUp() override {
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(temp.path().c_str(), 0777);
    ::chmod(bin_dir.path().c_str(), 0755);
    write_file(dir / "p.92p", program_file("p", Fargo::v1, "c"));
  }

  Outcome prgpack(const std::vector<std::string>& args, bool as_other_user = false,
                  rlim_t address_space = RLIM_INFINITY, rlim_t file_size = RLIM_INFINITY) {
    Invocation call{PRGPACK_BIN, args, dir.path().string(), temp.path().string(), as_other_user, address_space,
                    file_size};
    if (as_other_user) {
      // The build tree may lie where the other user cannot reach it.
      call.binary = bin_dir / "prgpack";
      if (!fs::exists(call.binary)) fs::copy_file(PRGPACK_BIN, call.binary);
    }
    Outcome outcome = run(call);
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the run wrote into TMPDIR or HOME";
    return outcome;
  }

  // The archive a plain run writes for `args` (output name appended), from
  // a directory of its own.
  Bytes reference_archive(const std::vector<std::string>& inputs, const std::string& name) {
    TempDir elsewhere;
    for (const std::string& input : inputs) fs::copy_file(dir / input, elsewhere / input);
    std::vector<std::string> args = inputs;
    args.push_back("-o" + name);
    Invocation call{PRGPACK_BIN, args, elsewhere.path().string(), temp.path().string()};
    const Outcome outcome = run(call);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return read_file(elsewhere / name);
  }
};

// Whether permission bits can be tested: as root only through the other
// user, which needs the privilege to switch to it.
bool permissions_testable() {
  if (::geteuid() != 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(::setgid(OTHER_GID) == 0 && ::setuid(OTHER_UID) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A path prgpack must refuse, what makes it fail, and the system's text for it.
struct FailureCase {
  const char* label;
  std::function<void(TempDir&)> prepare;
  std::string path;
  std::string reason;
  bool needs_permissions = false;
  rlim_t file_size = RLIM_INFINITY;  // a limit as `ulimit -f` sets it
};

// False, with a printed reason, for a case that cannot be run here.
bool runnable(const FailureCase& c, bool permissions) {
  if (!c.needs_permissions || permissions) return true;
  std::printf("skipped \"%s\": running as root without the right to switch to uid %d\n", c.label,
              static_cast<int>(OTHER_UID));
  return false;
}

TEST_F(FailingSystems, OutputThatCannotBeWrittenLeavesEverythingAsItWas) {
  const std::vector<FailureCase> cases = {
      {"full device", [](TempDir&) {}, "/dev/full", "No space left on device"},
      {"a directory", [](TempDir& d) { fs::create_directory(d / "sub"); }, "sub", "Is a directory"},
      {"in a missing directory", [](TempDir&) {}, "nowhere/out.92s", "No such file or directory"},
      {"below a regular file", [](TempDir&) {}, "p.92p/out.92s", "Not a directory"},
      {"in a read-only directory",
       [](TempDir& d) {
         fs::create_directory(d / "ro");
         ::chmod((d / "ro").c_str(), 0555);
       },
       "ro/out.92s", "Permission denied", true},
      {"over a read-only archive",
       [](TempDir& d) {
         write_file(d / "old.92s", earlier_archive(3000, 0x42));
         ::chmod((d / "old.92s").c_str(), 0444);
       },
       "old.92s", "Permission denied", true},
      // A file-size limit ends the write like a full disk, not the process.
      {"a new archive beyond the file-size limit", [](TempDir&) {}, "new.92s", "File too large", false, 100},
      {"over an archive beyond the file-size limit",
       [](TempDir& d) { write_file(d / "big.92s", earlier_archive(3000, 0x42)); }, "big.92s", "File too large", false, 100},
      // What a dangling link names is made through a temporary file too:
      // a failed write leaves no partial file there.
      {"through a dangling symbolic link beyond the file-size limit",
       [](TempDir& d) { fs::create_symlink("made.92s", d / "link.92s"); }, "link.92s", "File too large", false,
       100},
      {"through a chain of dangling symbolic links beyond the file-size limit",
       [](TempDir& d) { fs::create_symlink("link.92s", d / "chain.92s"); }, "chain.92s", "File too large", false,
       100},
      {"through a dangling symbolic link into a read-only directory",
       [](TempDir& d) {
         fs::create_directory(d / "ro");
         ::chmod((d / "ro").c_str(), 0555);
         fs::create_symlink("ro/made.92s", d / "inro.92s");
       },
       "inro.92s", "Permission denied", true},
  };
  const bool permissions = permissions_testable();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!runnable(c, permissions)) continue;
    c.prepare(dir);
    const Snapshot before = snapshot(dir.path());
    const Outcome r = prgpack({"p.92p", "-o" + c.path}, c.needs_permissions, RLIM_INFINITY, c.file_size);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cant_create(c.path, c.reason));
    EXPECT_TRUE(r.out.ends_with("Creating string variable `" + c.path + "'...\n")) << r.out;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

struct Replacement {
  const char* label;
  std::function<void(TempDir&)> prepare;
  std::string output;
  std::string written;  // the file that receives the archive
  std::vector<std::string> changed;  // every path allowed to differ afterwards
};

TEST_F(FailingSystems, ExistingOutputIsReplacedWholeAndNothingElseIsTouched) {
  const Bytes fresh = without_time_stamp(reference_archive({"p.92p"}, "out.92s"));
  const std::vector<Replacement> cases = {
      {"a longer earlier archive",
       [](TempDir& d) {
         write_file(d / "out.92s", earlier_archive(20000, 0x42));
         ::chmod((d / "out.92s").c_str(), 0640);
       },
       "out.92s", "out.92s", {"out.92s"}},
      {"a symbolic link to an archive",
       [](TempDir& d) {
         fs::create_directory(d / "keep");
         write_file(d / "keep/real.92s", earlier_archive(500, 0x42));
         fs::create_symlink("keep/real.92s", d / "out.92s");
       },
       "out.92s", "keep/real.92s", {"keep/real.92s"}},
      {"a dangling symbolic link",
       [](TempDir& d) { fs::create_symlink("made.92s", d / "out.92s"); },
       "out.92s", "made.92s", {"made.92s"}},
      {"a new file in a subdirectory",
       [](TempDir& d) { fs::create_directory(d / "sub"); },
       "sub/out.92s", "sub/out.92s", {"sub/out.92s"}},
  };
  for (const Replacement& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() != "p.92p") leftovers.push_back(entry.path());
    }
    for (const fs::path& path : leftovers) fs::remove_all(path);
    c.prepare(dir);
    Snapshot before = snapshot(dir.path());
    struct stat old_info {};
    const bool existed = ::stat((dir / c.written).c_str(), &old_info) == 0;
    const Outcome r = prgpack({"p.92p", "-o" + c.output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_time_stamp(read_file(dir / c.written)), fresh);
    struct stat new_info {};
    ASSERT_EQ(::stat((dir / c.written).c_str(), &new_info), 0);
    if (existed) {
      EXPECT_EQ(new_info.st_mode, old_info.st_mode) << "the earlier file's mode was not kept";
    }
    Snapshot after = snapshot(dir.path());
    for (const std::string& path : c.changed) {
      before.erase(path);
      after.erase(path);
    }
    EXPECT_EQ(after, before);
  }
  // A device is written where it is.
  EXPECT_EQ(prgpack({"p.92p", "-o/dev/null"}).status, 0);
}

TEST_F(FailingSystems, InputThatCannotBeReadEndsTheRunAtThatInput) {
  const std::vector<FailureCase> cases = {
      {"a directory", [](TempDir& d) { fs::create_directory(d / "in.92p"); }, "in.92p", "Is a directory"},
      {"a dangling symbolic link (the file vanished)",
       [](TempDir& d) { fs::create_symlink("deleted.92p", d / "gone.92p"); }, "gone.92p",
       "No such file or directory"},
      {"below a regular file", [](TempDir&) {}, "p.92p/x.92p", "Not a directory"},
      {"a socket",
       [](TempDir& d) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = d / "sock.92p";
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "sock.92p", "No such device or address"},
      {"a file whose reads fail", [](TempDir&) {}, "/proc/self/mem", "Input/output error"},
      {"an unreadable file",
       [](TempDir& d) {
         write_file(d / "secret.92p", program_file("s", Fargo::v2, "s"));
         ::chmod((d / "secret.92p").c_str(), 0);
       },
       "secret.92p", "Permission denied", true},
  };
  const bool permissions = permissions_testable();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!runnable(c, permissions)) continue;
    c.prepare(dir);
    const Snapshot before = snapshot(dir.path());
    // The input between two good ones: the run stops at it.
    const Outcome r = prgpack({"p.92p", c.path, "p.92p", "-oout.92s"}, c.needs_permissions);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_text(c.reason));
    EXPECT_TRUE(r.out.ends_with("  Comment: `c'\nLoading `" + c.path + "' ...\n")) << r.out;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// SIGINT, SIGTERM and SIGHUP that arrive while a temporary file exists
// remove it and end the process with the signal; an earlier archive and
// earlier files stay as they were. Each run is stopped at the fsync of its
// temporary file (the third one for prgunpack, so three exist), signalled
// there, and let go.
TEST_F(FailingSystems, InterruptedRunsLeaveNothingBehind) {
  for (const char* name : {"a", "b", "c", "d"}) {
    write_file(dir / (std::string(name) + ".92p"), program_file(name, Fargo::v1, name));
  }
  ASSERT_EQ(prgpack({"a.92p", "b.92p", "c.92p", "d.92p", "-oarc.92s"}).status, 0);
  fs::create_directory(dir / "out");
  for (const char* file : {"a.92p", "b.92p", "c.92p", "d.92p"}) write_file(dir / (std::string("out/") + file), Bytes(7, 1));
  write_file(dir / "old.92s", earlier_archive(3000, 0x42));
  fs::create_symlink("made.92s", dir / "dangling.92s");

  struct Run {
    const char* label;
    const char* binary;
    std::vector<std::string> args;
    int nth_fsync;
  };
  const std::vector<Run> runs = {
      {"prgpack, a new archive", PRGPACK_BIN, {"p.92p", "-onew.92s"}, 1},
      {"prgpack, over an archive", PRGPACK_BIN, {"p.92p", "-oold.92s"}, 1},
      {"prgpack, through a dangling link", PRGPACK_BIN, {"p.92p", "-odangling.92s"}, 1},
      {"prgunpack -f, over earlier files", PRGUNPACK_BIN, {"arc.92s", "-f", "-dout"}, 3},
      {"prgunpack, into a new directory", PRGUNPACK_BIN, {"arc.92s", "-dnew"}, 2},
  };
  for (const Run& run : runs) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(run.label) + ", signal " + std::to_string(signal_number));
      fs::remove_all(dir / "new");
      const Snapshot before = snapshot(dir.path());
      const Invocation call{run.binary, run.args, dir.path().string(), temp.path().string()};
      const Interrupted r = run_interrupted(call, SYS_fsync, run.nth_fsync, signal_number);
      if (!r.traceable) GTEST_SKIP() << "ptrace is not permitted here, so a run cannot be stopped at a chosen point";
      ASSERT_TRUE(r.reached) << "the run ended before its temporary file was flushed: " << r.outcome.err;
      EXPECT_EQ(r.outcome.signal, signal_number) << "status " << r.outcome.status << ": " << r.outcome.err;
      Snapshot after = snapshot(dir.path());
      after.erase("new");  // prgunpack made the directory before it wrote
      EXPECT_EQ(after, before);
      EXPECT_TRUE(fs::is_empty(temp.path()));
    }
  }
}

// A signal aimed between two renames of prgunpack's batch (at the entry of
// the first, second or last one) waits until every file is in place: the
// run then ends with the signal, and the folder holds the new files only,
// never some new and the rest old.
TEST_F(FailingSystems, SignalsBetweenTheRenamesOfABatchWaitForTheLast) {
  for (const char* name : {"a", "b", "c", "d"}) {
    write_file(dir / (std::string(name) + ".92p"), program_file(name, Fargo::v1, name));
  }
  ASSERT_EQ(prgpack({"a.92p", "b.92p", "c.92p", "d.92p", "-oarc.92s"}).status, 0);
  const std::vector<std::string> files = {"a.92p", "b.92p", "c.92p", "d.92p"};
  const Invocation reference{PRGUNPACK_BIN, {"arc.92s", "-dfresh"}, dir.path().string(), temp.path().string()};
  ASSERT_EQ(run(reference).status, 0);
  std::map<std::string, Bytes> fresh;
  for (const std::string& file : files) fresh[file] = read_file(dir / ("fresh/" + file));

  struct Batch {
    const char* label;
    std::vector<std::string> args;
    long rename_call;  // -f replaces (renameat); without it, never (renameat2)
    bool earlier_files;
  };
  const std::vector<Batch> batches = {
      {"-f over earlier files", {"arc.92s", "-f", "-dout"}, SYS_renameat, true},
      {"into a new directory", {"arc.92s", "-dout"}, SYS_renameat2, false},
  };
  for (const Batch& batch : batches) {
    for (const int nth : {1, 2, 4}) {
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(std::string(batch.label) + ", rename " + std::to_string(nth) + ", signal " +
                     std::to_string(signal_number));
        fs::remove_all(dir / "out");
        if (batch.earlier_files) {
          fs::create_directory(dir / "out");
          for (const std::string& file : files) write_file(dir / ("out/" + file), Bytes(7, 1));
        }
        const Invocation call{PRGUNPACK_BIN, batch.args, dir.path().string(), temp.path().string()};
        const Interrupted r = run_interrupted(call, batch.rename_call, nth, signal_number);
        if (!r.traceable) GTEST_SKIP() << "ptrace is not permitted here, so a run cannot be stopped at a chosen point";
        ASSERT_TRUE(r.reached) << "the run ended before its renames: " << r.outcome.err;
        EXPECT_EQ(r.outcome.signal, signal_number) << "status " << r.outcome.status << ": " << r.outcome.err;
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir / "out")) entries.push_back(entry.path().filename());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, files);
        for (const std::string& file : files) EXPECT_EQ(read_file(dir / ("out/" + file)), fresh[file]) << file;
        EXPECT_TRUE(fs::is_empty(temp.path()));
      }
    }
  }
}

// The stage a run reached, from what it printed.
enum class Stage { loading, compressing, writing };

Stage stage_of(const Outcome& r) {
  if (r.out.find("Creating string variable") != std::string::npos) return Stage::writing;
  // The progress line stays up when the engine or the archive layout fails.
  if (r.out.find("Compressing") != std::string::npos) return Stage::compressing;
  return Stage::loading;
}

// Runs prgpack under address-space limits from "barely starts" to "just
// succeeds", so that memory runs out in the reader, in the engine and in the
// archive layer. Each run must either write the archive or end with status 1
// and the out-of-memory message, leaving no file behind.
TEST_F(FailingSystems, MemoryRunningOutEndsTheRunCleanly) {
#ifdef PRGPACK_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space; an address-space limit "
                  "cannot be tested in this build";
#endif
  // Three programs of about 60 KB of varied but compressible code.
  Bytes code;
  std::uint32_t x = 7;
  std::vector<Bytes> words(200);
  for (Bytes& word : words) {
    word.resize(3 + (x = x * 1103515245 + 12345) % 9);
    for (auto& b : word) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  }
  while (code.size() < 60000) append(code, words[((x = x * 1103515245 + 12345) >> 16) % words.size()]);
  code.resize(60000);
  const std::vector<std::string> inputs = {"a.92p", "b.92p", "c.92p"};
  for (const std::string& input : inputs) {
    write_file(dir / input, program_file(input.substr(0, 1), fargo_data(Fargo::v1, "big", code)));
  }
  std::vector<std::string> args = inputs;
  args.push_back("-oout.92s");
  const Bytes fresh = without_time_stamp(reference_archive(inputs, "out.92s"));
  const Snapshot before = snapshot(dir.path());

  // The smallest limits, to 4 KB, at which the process reaches main and at
  // which the whole run succeeds.
  const auto lowest = [](rlim_t low, rlim_t high, const std::function<bool(rlim_t)>& enough) {
    while (high - low > 4096) {
      const rlim_t middle = low + (high - low) / 2;
      (enough(middle) ? high : low) = middle;
    }
    return high;
  };
  constexpr rlim_t MB = 1 << 20;
  const rlim_t starts = lowest(MB, 256 * MB, [&](rlim_t limit) {
    return prgpack({}, false, limit).err == error_text("No output file specified; type  `PRGPACK -?' for help");
  });
  const rlim_t succeeds = lowest(starts, 1024 * MB, [&](rlim_t limit) {
    const bool ok = prgpack(args, false, limit).status == 0;
    fs::remove(dir / "out.92s");
    return ok;
  });
  ASSERT_LT(starts, succeeds);

  // Even steps across the whole range; every page just above the start,
  // where the C++ runtime itself is short of memory; and every page just
  // below success, where the engine's and the archive layer's last
  // allocations fail.
  std::set<rlim_t> limits;
  for (rlim_t limit = starts; limit < starts + 32 * 4096; limit += 4096) limits.insert(limit);
  for (int i = 0; i <= 48; ++i) limits.insert(starts + (succeeds - starts) * static_cast<rlim_t>(i) / 48);
  for (rlim_t limit = succeeds > 64 * 4096 ? succeeds - 64 * 4096 : starts; limit <= succeeds + 8 * 4096;
       limit += 4096) {
    limits.insert(limit);
  }
  std::set<Stage> failed_in;
  std::vector<std::string> crashes;
  for (const rlim_t limit : limits) {
    SCOPED_TRACE("address-space limit " + std::to_string(limit));
    const Outcome r = prgpack(args, false, limit);
    if (r.signal != 0) {
      crashes.push_back(std::to_string(limit / 1024) + " KB: signal " + std::to_string(r.signal) + ", " + r.err);
      fs::remove(dir / "out.92s");
      continue;
    }
    if (r.status == 0) {
      EXPECT_EQ(without_time_stamp(read_file(dir / "out.92s")), fresh);
      fs::remove(dir / "out.92s");
    } else {
      EXPECT_EQ(r.status, 1);
      const Stage stage = stage_of(r);
      if (stage == Stage::writing) {
        EXPECT_EQ(r.err, cant_create("out.92s", "Cannot allocate memory"));
      } else {
        EXPECT_EQ(r.err, error_text("Not enough memory")) << "stdout: " << r.out;
      }
      failed_in.insert(stage);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // Just above the start the C++ runtime may have failed to set up its
  // emergency pool for exceptions; a bad_alloc thrown then cannot be
  // allocated and std::terminate is called with no exception. That, too, is
  // running out of memory and must end as one.
  EXPECT_TRUE(crashes.empty()) << crashes.size() << " runs crashed, the first at " << crashes.front();
  // The sweep must have reached the loading of the programs and the
  // compression; the archive layer's allocations are small and fail only in
  // a narrow band that depends on the C library's allocator.
  EXPECT_TRUE(failed_in.count(Stage::loading));
  EXPECT_TRUE(failed_in.count(Stage::compressing));
  std::printf("address space: main at %lu KB, success at %lu KB; %zu limits tried; out of memory while "
              "loading %s, while compressing or laying out %s, while writing %s\n",
              static_cast<unsigned long>(starts / 1024), static_cast<unsigned long>(succeeds / 1024), limits.size(),
              failed_in.count(Stage::loading) ? "yes" : "no", failed_in.count(Stage::compressing) ? "yes" : "no",
              failed_in.count(Stage::writing) ? "yes" : "no");
}

}  // namespace
}  // namespace prgpack::test
