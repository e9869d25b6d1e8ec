/*
 * Checks how command line arguments are told apart and prepared, and how program entries are kept
 * in name order. Single arguments go through a table of inputs and expected results, while
 * response text is split into words in memory first and then through files in a temporary
 * directory. The wildcard and response file tests create their files before the call, since the
 * outcome depends on what is on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "front/arguments.h"
#include "temp_dir.h"

namespace prgpack::front {
namespace {

TEST(ClassifyArgument, Table) {
  struct Case {
    std::string argument;
    ArgumentKind kind;
    std::string output_name;
  };
  // The longest output name accepted. One more byte gives output_name_too_long, but the limit
  // applies to the name after it is cut at white space, so 511 bytes followed by " tail" still
  // pass.
  const std::string name511(511, 'x');
  const Case cases[] = {
      {"prog.92p", ArgumentKind::input, ""},
      {"", ArgumentKind::input, ""},
      {"@list", ArgumentKind::input, ""},
      {"-oout.92s", ArgumentKind::output_name, "out.92s"},
      {"-o out.92s", ArgumentKind::output_name, "out.92s"},
      {"-o\t\n\v\f\rout.92s", ArgumentKind::output_name, "out.92s"},
      {"-oa b", ArgumentKind::output_name, "a"},
      {"-oa\tb", ArgumentKind::output_name, "a"},
      {"-on", ArgumentKind::output_name, "n"},
      {"-o" + name511, ArgumentKind::output_name, name511},
      {"-o" + name511 + "y", ArgumentKind::output_name_too_long, ""},
      {"-o" + name511 + " tail", ArgumentKind::output_name, name511},
      {"-o", ArgumentKind::bad, ""},
      {"-o   ", ArgumentKind::bad, ""},
      {"-o \t", ArgumentKind::bad, ""},
      {"-n", ArgumentKind::no_comments, ""},
      {"-x", ArgumentKind::dense, ""},
      {"-X", ArgumentKind::bad, ""},
      {"-xx", ArgumentKind::bad, ""},
      {"-xn", ArgumentKind::bad, ""},
      {"-x ", ArgumentKind::bad, ""},
      {"-?", ArgumentKind::usage, ""},
      {"--help", ArgumentKind::usage, ""},
      {"--help ", ArgumentKind::bad, ""},
      {"--version", ArgumentKind::bad, ""},  // looked for before the walk
      {"-nx", ArgumentKind::bad, ""},
      {"-no", ArgumentKind::bad, ""},
      {"-N", ArgumentKind::bad, ""},
      {"-Oout", ArgumentKind::bad, ""},
      {"-??", ArgumentKind::bad, ""},
      {"-", ArgumentKind::bad, ""},
      {"--o", ArgumentKind::bad, ""},
  };
  for (const Case& c : cases) {
    const Argument parsed = classify_argument(c.argument);
    EXPECT_EQ(parsed.kind, c.kind) << c.argument;
    EXPECT_EQ(parsed.output_name, c.output_name) << c.argument;
  }
}

ProgramEntry named(const std::string& name, std::int32_t tag) {
  ProgramEntry entry;
  // At most 8 bytes are copied, so a longer name is cut rather than written past the field.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), entry.name.begin());
  entry.size = tag;  // tells entries of equal names apart
  return entry;
}

TEST(InsertSorted, UnsignedByteOrderAndStableForEqualNames) {
  InputList list;
  insert_sorted(named("abc", 1), list);
  // 0xE9 is negative as a signed char and would sort first; compared unsigned it comes after "zz",
  // which is why tag 2 ends the expected order.
  insert_sorted(named("\xe9t\xe9", 2), list);
  insert_sorted(named("ab", 3), list);
  insert_sorted(named("abc", 4), list);
  insert_sorted(named("zz", 5), list);
  insert_sorted(named("abc", 6), list);
  insert_sorted(named("", 7), list);
  std::vector<std::int32_t> order;
  for (const ProgramEntry& entry : list) order.push_back(entry.size);
  // The three "abc" entries keep their order of insertion, 1, 4, 6, so a new entry goes behind its
  // equals.
  EXPECT_EQ(order, (std::vector<std::int32_t>{7, 3, 1, 4, 6, 5, 2}));
}

TEST(CompareNames, StopsAtTheNul) {
  EXPECT_LT(compare_names("ab", "abc"), 0);
  EXPECT_EQ(compare_names("ab\0x", "ab\0y"), 0);
  EXPECT_GT(compare_names("\x80", "z"), 0);
}

TEST(SplitResponseText, WordsAndQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_response_text(""), V{});
  EXPECT_EQ(split_response_text("  a\tb\r\n c  "), (V{"a", "b", "c"}));
  EXPECT_EQ(split_response_text("\"with space.92p\" 'single q'"), (V{"with space.92p", "single q"}));
  // Quotes inside a word join to it instead of starting a new one.
  EXPECT_EQ(split_response_text("x\"y z\"w"), (V{"xy zw"}));
  // A quoted empty string counts as a word, whereas empty text gives none.
  EXPECT_EQ(split_response_text("\"\" -n"), (V{"", "-n"}));
  EXPECT_EQ(split_response_text("\"it's\" 'say \"hi\"'"), (V{"it's", "say \"hi\""}));
  EXPECT_EQ(split_response_text("\"unterminated rest"), (V{"unterminated rest"}));
  // The explicit length keeps the NUL in the string; the splitter treats it as a separator.
  EXPECT_EQ(split_response_text(std::string("a\0b", 3)), (V{"a", "b"}));
  EXPECT_EQ(split_response_text("-o\"my archive.92s\""), (V{"-omy archive.92s"}));
}

TEST(SplitResponseText, ExpandsUnquotedWildcardsOnly) {
  test::TempDir dir;
  for (const char* leaf : {"b.92p", "a.92p", "c.txt", "[x].92p"}) test::write_file(dir / leaf, {});
  const std::string d = dir.path().string() + "/";
  using V = std::vector<std::string>;
  // '[' (0x5B) sorts before 'a' (0x61), so the bracketed name comes first.
  EXPECT_EQ(split_response_text(d + "*.92p"), (V{d + "[x].92p", d + "a.92p", d + "b.92p"}));
  EXPECT_EQ(split_response_text(d + "?.92p"), (V{d + "a.92p", d + "b.92p"}));
  EXPECT_EQ(split_response_text(d + "[ab].92p"), (V{d + "a.92p", d + "b.92p"}));
  // Quoted wildcards stay literal, also next to unquoted ones.
  EXPECT_EQ(split_response_text("\"" + d + "*.92p\""), (V{d + "*.92p"}));
  // Were the quoted brackets live, [x] would match a lone x, find no file here and leave the
  // pattern unexpanded.
  EXPECT_EQ(split_response_text(d + "\"[x]\"*"), (V{d + "[x].92p"}));
  // A pattern that matches nothing is passed on as typed.
  EXPECT_EQ(split_response_text(d + "*.zip"), (V{d + "*.zip"}));
}

TEST(PrepareArguments, ResponseFiles) {
  test::TempDir dir;
  const std::string list = dir / "list";
  const std::string inner = dir / "inner";
  const std::string at_inner = std::string("@") + inner;
  const std::string text = std::string("one \"two words\"\n") + at_inner + "\n";
  test::write_file(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  // If the nested @inner were expanded, the result would hold "x" in place of the argument itself.
  test::write_file(inner, {'x'});
  const std::string at_list = std::string("@") + list;
  const std::string at_missing = std::string("@") + (dir / "missing");
  // No null pointer ends this array, so the count of 6, program name included, must bound the
  // walk.
  const char* argv[] = {"prgpack", "first", at_list.c_str(), at_missing.c_str(), "@", "last"};
  const std::vector<std::string> expected = {"first", "one", "two words", at_inner, at_missing, "@", "last"};
  EXPECT_EQ(prepare_arguments(6, argv), expected);
}

}  // namespace
}  // namespace prgpack::front
