// The shared writer: all-or-nothing batches and whole replacements.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform_calls.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;

const Bytes ONE = {1, 1, 1};
const Bytes TWO = {2, 2};
const Bytes OLD = {'o', 'l', 'd'};

mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A directory holding an earlier file `b`, opened as a target.
class FileBatchTest : public ::testing::Test {
 protected:
  TempDir dir;
  TargetDirectory target;

  void SetUp() override {
    write_file(dir / "b", OLD);
    ASSERT_EQ(open_target(dir.path().string(), target), 0);
  }
};

TEST_F(FileBatchTest, CommitPutsEveryFileInPlace) {
  {
    FileBatch batch(target, true);
    ASSERT_EQ(write_into(batch, "a", ONE), 0);
    ASSERT_EQ(write_into(batch, "b", TWO), 0);
    // Only temporary files so far: the targets are as they were.
    EXPECT_EQ(dir.entries().size(), 3u);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(read_file(dir / "b"), OLD);
    std::size_t failed = 99;
    ASSERT_EQ(commit(batch, failed), 0);
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_file(dir / "a"), ONE);
  EXPECT_EQ(read_file(dir / "b"), TWO);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(dir / "a"), 0666 & ~mask);
}

TEST_F(FileBatchTest, WhatIsNotCommittedIsRemoved) {
  {
    FileBatch batch(target, true);
    ASSERT_EQ(write_into(batch, "a", ONE), 0);
    ASSERT_EQ(write_into(batch, "b", TWO), 0);
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"b"});
  EXPECT_EQ(read_file(dir / "b"), OLD);
}

TEST_F(FileBatchTest, NamesTheRenameCouldNotTakeAreRefusedBeforeWriting) {
  fs::create_directory(dir / "sub");
  fs::create_symlink("nowhere", dir / "link");
  FileBatch keep(target, false);
  EXPECT_EQ(write_into(keep, "b", ONE), EEXIST);
  EXPECT_EQ(write_into(keep, "link", ONE), EEXIST);  // a link is an entry of its own
  EXPECT_EQ(write_into(keep, "sub", ONE), EISDIR);
  FileBatch replace(target, true);
  EXPECT_EQ(write_into(replace, "sub", ONE), EISDIR);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b", "link", "sub"}));
  EXPECT_EQ(read_file(dir / "b"), OLD);
}

// A rename that fails after the others were done (the target became a
// directory meanwhile) names the file; the ones before it are in place.
TEST_F(FileBatchTest, FailedRenameNamesTheFileAndRemovesTheRest) {
  FileBatch batch(target, true);
  for (const char* name : {"a", "c", "d"}) ASSERT_EQ(write_into(batch, name, ONE), 0);
  fs::create_directory(dir / "c");
  write_file(dir / "c/keep", OLD);
  std::size_t failed = 99;
  EXPECT_NE(commit(batch, failed), 0);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ReplaceFile, ReplacesWholeKeepsTheModeAndFollowsLinks) {
  TempDir dir;
  write_file(dir / "old", Bytes(5000, 7));
  ::chmod((dir / "old").c_str(), 0640);
  fs::create_symlink("old", dir / "to_old");
  fs::create_symlink("to_old", dir / "to_to_old");
  fs::create_directory(dir / "sub");
  fs::create_symlink("../made", dir / "sub/dangling");

  EXPECT_EQ(replace((dir / "to_to_old").c_str(), TWO), 0);
  EXPECT_EQ(read_file(dir / "old"), TWO);
  EXPECT_EQ(mode_of(dir / "old"), 0640u);
  EXPECT_TRUE(fs::is_symlink(dir / "to_old"));

  // A dangling link: the file it names is made, relative to the link.
  EXPECT_EQ(replace((dir / "sub/dangling").c_str(), ONE), 0);
  EXPECT_EQ(read_file(dir / "made"), ONE);
  EXPECT_TRUE(fs::is_symlink(dir / "sub/dangling"));

  EXPECT_EQ(replace((dir / "sub").c_str(), ONE), EISDIR);
  EXPECT_EQ(replace((dir / "missing/new").c_str(), ONE), ENOENT);
  EXPECT_EQ(replace("/dev/null", ONE), 0);
  EXPECT_EQ(replace("/dev/full", ONE), ENOSPC);
  fs::create_symlink("loop", dir / "loop");
  EXPECT_EQ(replace((dir / "loop").c_str(), ONE), ELOOP);

  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"loop", "made", "old", "sub", "to_old", "to_to_old"}));
  EXPECT_EQ(fs::directory_iterator(dir.path() / "sub")->path().filename(), "dangling");
}

}  // namespace
}  // namespace prgpack::test
