// The Windows platform layer against Windows itself (under Wine in CI): the
// command-line splitting against CommandLineToArgvW, wildcards against real
// folders, the safe writer, names, identities and error texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "platform/file_io.h"
#include "platform/safe_write.h"
#include "platform/windows_support.h"
#include "platform_calls.h"
#include "temp_dir.h"

namespace prgpack::test {
namespace {

namespace fs = std::filesystem;
using cli::Word;
using platform::FileIdentity;
using platform::identity_of_open_file;
using platform::identity_of_path;
using platform::join_path;
using platform::open_for_reading;
using platform::same_file;
using platform::system_error_text;
using platform::utf8_of;
using platform::wide_of;


// The reference for the comparison: Windows' own splitting, without the program name, which is
// word 0. The words lie in the single block that LocalFree() releases, so they are copied out as
// UTF-8 before that.
std::vector<std::string> system_split(const std::string& line) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(wide_of(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(utf8_of(words[i]));
  ::LocalFree(words);
  return out;
}

// split_command_line() already leaves out the program name, so its result lines up with
// system_split() without skipping a word.
std::vector<std::string> our_split(const std::string& line) {
  std::vector<std::string> out;
  for (const Word& word : cli::split_command_line(line)) out.push_back(word.text);
  return out;
}

TEST(CommandLine, SplitsAsCommandLineToArgvW) {
  // Covers the cases where quotes and backslashes interact. Three backslashes and a quote, as in
  // the third line, stand for one backslash and a literal quote. The program name follows simpler
  // rules than the arguments, which is why some lines begin with a quoted path, once with a letter
  // directly behind the closing quote.
  const std::vector<std::string> fixed = {
      "p a b",           "p \"a b\" c",        "p a\\\\\\\"b",     "p \"a\\\\\" b",     "p \"x\"\"y\" z",
      "p \"\"\"\" a",    "p \"\"",             "p a \"\"",          "p \"unterminated",  "p \\\\server\\share\\*",
      "\"C:\\a b\\p\" x", "\"C:\\a b\\p\"x y", "p\t\ta\t",           "p \"a\"\"\"b\"",    "p a\\\\\\\\\"b c\" d",
  };
  for (const std::string& line : fixed) EXPECT_EQ(our_split(line), system_split(line)) << line;

  // Generated lines of the characters that matter.
  std::mt19937 random(11);
  // Seven characters: two letters, both kinds of blank, the quote, the backslash and a wildcard.
  // The star must not influence the splitting, although the words are expanded later.
  const std::string alphabet = "ab \t\"\\*";
  const std::string names[] = {"p ", "\"C:\\My Tools\\p.exe\" ", "p.exe\t"};
  for (int i = 0; i < 5000; ++i) {
    std::string line = names[random() % 3];
    // Between 0 and 13 characters follow the program name, so lines without arguments occur too.
    const std::size_t length = random() % 14;
    for (std::size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
    // Stops at the first difference. The brackets make blanks at the end of the line visible, and
    // the fixed seed brings the same line back on the next run.
    ASSERT_EQ(our_split(line), system_split(line)) << "[" << line << "]";
  }
}

// Builds the word through the real splitter, because expansion depends on which characters were
// quoted and plain text would lose that. The argument must form exactly one word, so one with
// blanks needs quotes; on no words at all an empty Word is returned instead of indexing an empty
// vector.
Word typed(const std::string& argument) {
  const std::vector<Word> words = cli::split_command_line("p " + argument);
  EXPECT_EQ(words.size(), 1u) << argument;
  return words.empty() ? Word{} : words[0];
}

std::vector<std::string> expanded(const std::string& argument) {
  std::vector<std::string> out;
  cli::expand_word(typed(argument), out);
  return out;
}

void make_file(const std::string& utf8_path, const std::string& bytes = "x") {
  // CREATE_ALWAYS empties a file that exists, so the helper can also reset one. The wide call is
  // used because the names are UTF-8 and may lie outside the ANSI code page.
  const HANDLE file = ::CreateFileW(wide_of(utf8_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << utf8_path;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Reads back through the platform layer, so open_for_reading() is tested along the way. Any
// failure to open gives "<missing>", which then shows up in the failed comparison.
std::string contents(const std::string& utf8_path) {
  const Result<platform::FileHandle> file = open_for_reading(utf8_path.c_str());
  if (!file) return "<missing>";
  std::string bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file->get())) > 0) bytes.append(buffer, got);
  return bytes;
}

TEST(Wildcards, MatchInTheFoldersAndKeepTheFolderPart) {
  TempDir dir;
  const std::string d = dir.path().string();
  // Five of these names match *.92p. "a.92px" must not, although the Windows file search can also
  // match a pattern against short 8.3 names, where a longer extension is cut to three characters.
  for (const char* leaf : {"a.92p", "B.92p", "c.92P", "a b.92p", "\xC3\xA9.92p", "a.92px", "notes.txt"}) {
    make_file(d + "\\" + leaf);
  }
  fs::create_directories(dir.path() / "games" / "sub");
  make_file(d + "\\games\\x.92p");
  make_file(d + "\\games\\y.txt");
  make_file(d + "\\games\\sub\\z.92p");

  using V = std::vector<std::string>;
  // Case is ignored; the names come in byte order of their UTF-8.
  const V all = {"B.92p", "a b.92p", "a.92p", "c.92P", "\xC3\xA9.92p"};
  // The order is that of the bytes: "B" (42) comes before "a" (61), the blank in "a b" (20) before
  // the dot in "a." (2E), and the accented letter (C3) last. A common folder in front doesn't
  // change it.
  V with_folder;
  for (const std::string& leaf : all) with_folder.push_back(d + "\\" + leaf);
  EXPECT_EQ(expanded(d + "\\*.92p"), with_folder);
  V with_slash;
  for (const std::string& leaf : all) with_slash.push_back(d + "/" + leaf);
  std::string forward = d;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  V forward_all;
  for (const std::string& leaf : all) forward_all.push_back(forward + "/" + leaf);
  // The pattern is in capitals here, but the results carry the names as the folder stores them, so
  // only "c.92P" has a capital extension.
  EXPECT_EQ(expanded(forward + "/*.92P"), forward_all);
  EXPECT_EQ(expanded(d + "/*.92p"), with_slash);  // the separator as typed

  // A question mark stands for one character, not one byte: the accented letter is two bytes in
  // UTF-8 and still matches, while "a b" does not.
  EXPECT_EQ(expanded(d + "\\?.92p"), (V{d + "\\B.92p", d + "\\a.92p", d + "\\c.92P", d + "\\\xC3\xA9.92p"}));
  // Ranges ignore case as well, so [a-b] finds "B.92p".
  EXPECT_EQ(expanded(d + "\\[a-b].92p"), (V{d + "\\B.92p", d + "\\a.92p"}));
  EXPECT_EQ(expanded(d + "\\[!a-b].92p"), (V{d + "\\c.92P", d + "\\\xC3\xA9.92p"}));
  // Each star covers one level of folders. The files at the first level are passed over since they
  // can't contain anything, and z.92p lies one level too deep.
  EXPECT_EQ(expanded(d + "\\*\\*.92p"), (V{d + "\\games\\x.92p"}));
  EXPECT_EQ(expanded(d + "\\games\\*"), (V{d + "\\games\\sub", d + "\\games\\x.92p", d + "\\games\\y.txt"}));
  EXPECT_EQ(expanded(d + "\\g*\\"), (V{d + "\\games\\"}));  // a separator at the end asks for folders
  // The part behind the wildcard is an ordinary name that has to exist. If it doesn't, the whole
  // argument stays as typed, as the next check shows.
  EXPECT_EQ(expanded(d + "\\*\\sub\\z.92p"), (V{d + "\\games\\sub\\z.92p"}));
  EXPECT_EQ(expanded(d + "\\*\\sub\\missing"), (V{d + "\\*\\sub\\missing"}));
  // Quoted wildcards are literal; a pattern that matches nothing stays as typed.
  EXPECT_EQ(expanded("\"" + d + "\\*.92p\""), (V{d + "\\*.92p"}));
  EXPECT_EQ(expanded(d + "\\*.zip"), (V{d + "\\*.zip"}));
  EXPECT_EQ(expanded(d + "\\a.92p"), (V{d + "\\a.92p"}));
  // A folder that doesn't exist counts as no match and not as an error, so the pattern is left for
  // later code to report.
  EXPECT_EQ(expanded(d + "\\missing\\*"), (V{d + "\\missing\\*"}));

  // Relative to the current folder, as typed.
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process and has to be set back before dir is
  // destroyed, because Windows doesn't delete a folder that is some process's current one.
  fs::current_path(dir.path() / "games");
  EXPECT_EQ(expanded("*.92p"), (V{"x.92p"}));
  EXPECT_EQ(expanded("..\\games\\s*"), (V{"..\\games\\sub"}));
  fs::current_path(before);
}

// Entries of a folder other than the listed ones: temporary files left behind.
std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(utf8_of(entry.path().filename().wstring()));
  // Directory iteration has no defined order, so the names are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::uint8_t> NEW_BYTES = {'n', 'e', 'w'};

TEST(SafeWrite, ReplacesWholeOrLeavesEverythingAsItWas) {
  TempDir dir;
  const std::string d = dir.path().string();
  EXPECT_EQ(replace((d + "\\new.92s").c_str(), NEW_BYTES), 0);
  EXPECT_EQ(contents(d + "\\new.92s"), "new");

  // The old contents are much longer than the new ones, so bytes left over from writing in place
  // would show in the comparison.
  make_file(d + "\\old.92s", std::string(5000, 'o'));
  EXPECT_EQ(replace((d + "\\old.92s").c_str(), NEW_BYTES), 0);
  EXPECT_EQ(contents(d + "\\old.92s"), "new");

  make_file(d + "\\read-only.92s", "kept");
  ::SetFileAttributesW(wide_of(d + "\\read-only.92s").c_str(), FILE_ATTRIBUTE_READONLY);
  // The write must fail with the system's own code and leave the old contents readable. The
  // attribute is taken off again afterwards.
  EXPECT_EQ(replace((d + "\\read-only.92s").c_str(), NEW_BYTES), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(contents(d + "\\read-only.92s"), "kept");
  ::SetFileAttributesW(wide_of(d + "\\read-only.92s").c_str(), FILE_ATTRIBUTE_NORMAL);

  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(replace((d + "\\folder").c_str(), NEW_BYTES), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(replace((d + "\\missing\\out.92s").c_str(), NEW_BYTES), static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(replace("NUL", NEW_BYTES), 0);  // a device: written where it is

  // The second symbol lies beyond U+FFFF and needs two UTF-16 units, so the name tests the
  // conversion with a surrogate pair.
  const std::string unicode = d + "\\\xE2\x82\xAC \xF0\x9D\x84\x9E.92s";
  EXPECT_EQ(replace(unicode.c_str(), NEW_BYTES), 0);
  EXPECT_EQ(contents(unicode), "new");

  // The complete list shows that neither the successful nor the refused writes left a temporary
  // file in the folder.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "new.92s", "old.92s", "read-only.92s",
                                                      "\xE2\x82\xAC \xF0\x9D\x84\x9E.92s"}));
}

TEST(SafeWrite, BatchesAreAllOrNothing) {
  TempDir dir;
  const std::string d = dir.path().string();
  make_file(d + "\\b", "old");
  fs::create_directory(dir.path() / "sub");
  TargetDirectory target;
  ASSERT_EQ(open_target(d, target), 0);
  {
    // The second argument says whether existing files may be replaced. With false, a taken name is
    // refused when the file is written, before any commit.
    FileBatch keep(target, false);
    EXPECT_EQ(write_into(keep, "b", NEW_BYTES), static_cast<int>(ERROR_FILE_EXISTS));
    EXPECT_EQ(write_into(keep, "B", NEW_BYTES), static_cast<int>(ERROR_FILE_EXISTS));  // case ignored
    EXPECT_EQ(write_into(keep, "sub", NEW_BYTES), static_cast<int>(ERROR_ACCESS_DENIED));
    // This write succeeds, but the batch goes out of scope without a commit, so its destructor has
    // to remove the file again.
    ASSERT_EQ(write_into(keep, "a", NEW_BYTES), 0);
  }  // not committed: removed
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"b", "sub"}));
  {
    FileBatch replace(target, true);
    ASSERT_EQ(write_into(replace, "a", NEW_BYTES), 0);
    ASSERT_EQ(write_into(replace, "b", NEW_BYTES), 0);
    // Until commit() the new bytes are kept apart from the target, so a reader still finds the old
    // file.
    EXPECT_EQ(contents(d + "\\b"), "old");
    std::size_t failed = 99;
    ASSERT_EQ(commit(replace, failed), 0);
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a", "b", "sub"}));
  EXPECT_EQ(contents(d + "\\b"), "new");
  // A file in place of a folder and a missing folder give different codes, so a caller can tell
  // the two apart.
  EXPECT_EQ(open_target(d + "\\a", target), static_cast<int>(ERROR_DIRECTORY));
  EXPECT_EQ(open_target(d + "\\missing", target), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

// A target held open by another handle that does not let it be deleted (as
// an editor holds a file) stops the batch before anything is replaced.
TEST(SafeWrite, ABatchStopsBeforeReplacingAFileInUse) {
  TempDir dir;
  const std::string d = dir.path().string();
  for (const char* name : {"a", "b", "c"}) make_file(d + "\\" + name, "old");
  TargetDirectory target;
  ASSERT_EQ(open_target(d, target), 0);
  // Sharing only for reading means that nobody can delete, rename or replace the file while this
  // handle is open.
  const HANDLE editor = ::CreateFileW(wide_of(d + "\\b").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  {
    FileBatch batch(target, true);
    // Writing works even for "b", because the target itself isn't touched before the commit.
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(write_into(batch, name, NEW_BYTES), 0);
    // Calls commit_batch() directly, since the message and the index of the entry are checked here
    // as well as the system code.
    const Status committed = platform::commit_batch(batch);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message, platform::MSG_FILE_IN_USE);
    EXPECT_EQ(committed.error().system_error, static_cast<int>(ERROR_SHARING_VIOLATION));
    // The index counts from 0 in the order of writing, so 1 means "b".
    EXPECT_EQ(committed.error().program, 1u);
  }
  ::CloseHandle(editor);
  // "a" comes before the blocked file and must still be old. This holds only if all targets are
  // checked before the first one is replaced.
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(contents(d + "\\" + name), "old") << name;
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a", "b", "c"}));
  // A reader that lets others delete does not stop it.
  const HANDLE reader = ::CreateFileW(wide_of(d + "\\b").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  {
    FileBatch batch(target, true);
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(write_into(batch, name, NEW_BYTES), 0);
    std::size_t failed = 99;
    // The commit has to succeed while the reader is still open; its handle is closed only
    // afterwards.
    EXPECT_EQ(commit(batch, failed), 0);
  }
  ::CloseHandle(reader);
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(contents(d + "\\" + name), "new") << name;
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a", "b", "c"}));
}

// Paths beyond MAX_PATH reach the system in the long form: folders made,
// files replaced, read and told apart, batches committed, absolute or
// relative, with either separator. (Wine does not enforce the limit; on
// Windows these calls fail without the long form unless long paths are
// switched on for the whole system.)
TEST(LongPaths, EveryCallTakesPathsBeyondMaxPath) {
  TempDir dir;
  const std::string d = dir.path().string();
  const std::string part(60, 'p');
  // Five parts of 60 characters and four separators make 304, so the relative path alone is beyond
  // the limit of 260, wherever the temporary folder lies. Both separators are mixed in because the
  // long form accepts only backslashes.
  const std::string relative = part + "\\" + part + "/" + part + "\\" + part + "\\" + part;
  const std::string deep = d + "\\" + relative;
  ASSERT_GT(deep.size(), 300u);
  ASSERT_EQ(create_directories(deep), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / part / part / part / part / part));
  const std::string file = deep + "\\a.92s";
  EXPECT_EQ(replace(file.c_str(), NEW_BYTES), 0);
  EXPECT_EQ(contents(file), "new");
  EXPECT_TRUE(identity_of_path(file.c_str()).known);
  // In the long form Windows doesn't resolve "." itself, so the layer has to do that before it
  // adds the prefix.
  EXPECT_TRUE(same_file(identity_of_path(file.c_str()), identity_of_path((deep + "\\.\\a.92s").c_str())));
  // Asks for at most the first 2 bytes: size still reports all 3, while start holds only "ne".
  const Result<platform::ExistingFile> existing = platform::existing_file(file.c_str(), 2);
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->kind, platform::ExistingFile::Kind::regular);
  EXPECT_EQ(existing->size, 3u);
  EXPECT_EQ(existing->start, (std::vector<std::uint8_t>{'n', 'e'}));
  TargetDirectory target;
  ASSERT_EQ(open_target(deep, target), 0);
  {
    // One name exists already and the other is new, so the commit goes through both replacing and
    // creating with long paths.
    FileBatch batch(target, true);
    ASSERT_EQ(write_into(batch, "a.92s", NEW_BYTES), 0);
    ASSERT_EQ(write_into(batch, "b.92p", NEW_BYTES), 0);
    std::size_t failed = 99;
    ASSERT_EQ(commit(batch, failed), 0);
  }
  EXPECT_TRUE(platform::entry_identity(target, "b.92p").known);
  EXPECT_EQ(contents(deep + "\\b.92p"), "new");
  // The same folder by a relative name, from the folder above.
  const fs::path before = fs::current_path();
  // The short temporary folder becomes the current one, so the length comes from the relative name
  // itself.
  fs::current_path(dir.path());
  EXPECT_EQ(contents(relative + "\\b.92p"), "new");
  EXPECT_EQ(create_directories(relative + "\\more"), 0);
  EXPECT_EQ(replace((relative + "\\more\\c.92s").c_str(), NEW_BYTES), 0);
  fs::current_path(before);
  EXPECT_EQ(contents(deep + "\\more\\c.92s"), "new");
}

// What is long is the full path: in a folder deep enough, a short relative
// name reaches the system in the long form with the current folder in
// front of it (the system would put the two together beyond MAX_PATH); in a
// shallow folder it goes as typed.
TEST(LongPaths, ARelativeNameIsLongWhenItsFullPathIs) {
  TempDir dir;
  const std::string part(60, 'q');
  const std::string deep = dir.path().string() + "\\" + part + "\\" + part + "\\" + part;
  ASSERT_EQ(create_directories(deep), 0);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_EQ(platform::wide_path("a.92s"), L"a.92s");
  fs::current_path(deep);
  const std::wstring here = fs::current_path().wstring();
  // The 6 stand for "\a.92s". This makes sure that the full path reaches the length from which the
  // long form is used; otherwise the checks below would prove nothing.
  ASSERT_GE(here.size() + 6, platform::LONG_PATH_FROM);
  EXPECT_EQ(platform::wide_path("a.92s"), L"\\\\?\\" + here + L"\\a.92s");
  // The dots are resolved in the text alone: no folder "sub" exists here, and the result is the
  // same as for the plain name.
  EXPECT_EQ(platform::wide_path(".\\sub/../a.92s"), L"\\\\?\\" + here + L"\\a.92s");
  EXPECT_EQ(platform::wide_path("NUL"), L"NUL");  // a device stays one
  EXPECT_EQ(replace("a.92s", NEW_BYTES), 0);
  fs::current_path(before);
  EXPECT_EQ(contents(deep + "\\a.92s"), "new");
}

TEST(Files, NamesIdentitiesDirectoriesAndTexts) {
  TempDir dir;
  const std::string d = dir.path().string();
  const std::string name = d + "\\\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.92p";
  make_file(name, "bytes\r\n\x1A");
  EXPECT_EQ(contents(name), "bytes\r\n\x1A");  // binary: no CR LF or Ctrl+Z meaning

  // Another spelling of the same name is the same file.
  const FileIdentity one = identity_of_path(name.c_str());
  EXPECT_TRUE(one.known);
  // Upper and lower case must be equal beyond ASCII too, here for the accented letters. The
  // identity comes from the file itself and not from comparing names.
  EXPECT_TRUE(same_file(one, identity_of_path((d + "\\\xC3\x89T\xC3\x89 \xE2\x82\xAC.92P").c_str())));
  // The temporary Result lives until the end of the whole expression, so the file is still open
  // while its identity is read.
  EXPECT_TRUE(same_file(one, identity_of_open_file(open_for_reading(name.c_str())->get())));
  make_file(d + "\\other");
  EXPECT_FALSE(same_file(one, identity_of_path((d + "\\other").c_str())));
  EXPECT_FALSE(identity_of_path((d + "\\missing").c_str()).known);

  EXPECT_FALSE(open_for_reading((d + "\\missing").c_str()));
  EXPECT_EQ(system_error_of(open_for_reading((d + "\\missing").c_str())), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(open_for_reading(d.c_str()));  // a folder
  EXPECT_EQ(system_error_of(open_for_reading(d.c_str())), static_cast<int>(ERROR_ACCESS_DENIED));

  EXPECT_EQ(create_directories(d + "\\x\\y/z\\"), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "x" / "y" / "z"));
  // A folder that already exists is a success, so calling this twice does no harm. A file in the
  // middle of the path, as on the next line, is an error.
  EXPECT_EQ(create_directories(d + "\\x\\y"), 0);
  EXPECT_NE(create_directories(d + "\\other\\sub"), 0);

  for (const int code : {2, 5, 3, 0xDEAD}) {  // file, access, path not found; no such code
    const std::string text = system_error_text(code);
    EXPECT_FALSE(text.empty());
    // Windows ends its message texts with a line break, which would tear an error line apart, so
    // the text must come back without it and without blanks at the end.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
  }
  // A code without a system text falls back to its decimal number: DEAD hex is 57005.
  EXPECT_EQ(system_error_text(0xDEAD), "Error 57005");

  EXPECT_EQ(join_path("", "a"), "a");
  EXPECT_EQ(join_path("d", "a"), "d\\a");
  EXPECT_EQ(join_path("d\\", "a"), "d\\a");
  EXPECT_EQ(join_path("d/", "a"), "d/a");
  // No separator is added after a bare drive letter. "C:a" means the current folder of that drive,
  // while "C:\a" would mean its root.
  EXPECT_EQ(join_path("C:", "a"), "C:a");
}

}  // namespace
}  // namespace prgpack::test
