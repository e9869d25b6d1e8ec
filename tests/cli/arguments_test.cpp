/*
 * Checks how command line text becomes arguments and how each argument is understood. Raw response
 * file bytes are decoded to UTF-8, split into words that remember which characters were quoted,
 * and expanded where an unquoted wildcard matches files; a Windows command line is split by rules
 * of its own into the same kind of word. The resulting arguments are then classified as inputs,
 * options or output names. Most tests walk a table of inputs and expected results, and two cover
 * the name order that places programs in an archive.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive_support.h"
#include "cli/arguments.h"
#include "core/packer.h"
#include "temp_dir.h"

namespace prgpack::cli {
namespace {

using core::compare_names;

// Files `entry` into `list`, which is in the archive's order, where the
// archive's order puts it.
void insert_sorted(ProgramEntry entry, InputList& list) {
  // The new entry goes in last so that, among equal names, it ends up behind those already there.
  list.push_back(std::move(entry));
  std::vector<const ProgramEntry*> entries;
  // The pointers are taken only after the push_back, which may move the entries to new storage.
  for (const ProgramEntry& e : list) entries.push_back(&e);
  InputList sorted;
  // Entries are copied, not moved, because the indexes and pointers refer to a list that must stay
  // intact until the loop is done.
  for (const std::size_t index : core::archive_order(entries)) sorted.push_back(list[index]);
  list = std::move(sorted);
}

TEST(ClassifyArgument, Table) {
  struct Case {
    std::string argument;
    ArgumentKind kind;
    std::string output_name;
  };
  // 511 is the longest output name accepted; one more character makes it too long.
  const std::string name511(511, 'x');
  std::string accents511;  // 511 characters of two bytes each
  // This comes to 1022 bytes, so a limit counted in bytes would refuse it; the row with a further
  // y shows that the 512th character is what tips it over.
  for (int i = 0; i < 511; ++i) accents511 += "\xC3\xA9";
  // Blanks around an output name are dropped before its length is counted, while blanks inside it
  // stay and do count. A bare -o asks for the next argument, but -o followed by blanks alone is
  // bad. The other options must match exactly, case included, and cannot be combined: -nx is bad,
  // whereas -on is the output name n.
  const Case cases[] = {
      {"prog.92p", ArgumentKind::input, ""},
      {"", ArgumentKind::input, ""},
      {"@list", ArgumentKind::input, ""},
      {"-oout.92s", ArgumentKind::output_name, "out.92s"},
      {"-o out.92s", ArgumentKind::output_name, "out.92s"},
      {"-o\t\n\v\f\rout.92s", ArgumentKind::output_name, "out.92s"},
      {"-oa b", ArgumentKind::output_name, "a b"},
      {"-oa\tb", ArgumentKind::output_name, "a\tb"},
      {"-o  my games.92s \t\r\n", ArgumentKind::output_name, "my games.92s"},
      {"-oC:\\Users\\John Smith\\games.92s", ArgumentKind::output_name, "C:\\Users\\John Smith\\games.92s"},
      {"-on", ArgumentKind::output_name, "n"},
      {"-o" + name511, ArgumentKind::output_name, name511},
      {"-o" + name511 + "y", ArgumentKind::output_name_too_long, ""},
      {"-o " + name511 + " \t", ArgumentKind::output_name, name511},
      {"-o" + name511 + " tail", ArgumentKind::output_name_too_long, ""},
      {"-o" + accents511, ArgumentKind::output_name, accents511},
      {"-o" + accents511 + "y", ArgumentKind::output_name_too_long, ""},
      {"-o" + std::string(511, '\xFF'), ArgumentKind::output_name, std::string(511, '\xFF')},
      {"-o", ArgumentKind::output_name_follows, ""},
      {"-o   ", ArgumentKind::bad, ""},
      {"-o \t", ArgumentKind::bad, ""},
      {"-n", ArgumentKind::no_comments, ""},
      {"-x", ArgumentKind::dense, ""},
      {"-X", ArgumentKind::bad, ""},
      {"-xx", ArgumentKind::bad, ""},
      {"-xn", ArgumentKind::bad, ""},
      {"-x ", ArgumentKind::bad, ""},
      {"-q", ArgumentKind::quiet, ""},
      {"-Q", ArgumentKind::bad, ""},
      {"-qq", ArgumentKind::bad, ""},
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
#ifdef _WIN32
      {"/?", ArgumentKind::usage, ""},  // Windows programs' own way to ask
#else
      {"/?", ArgumentKind::input, ""},  // a file named ? in the root folder
#endif
  };
  for (const Case& c : cases) {
    const Argument parsed = classify_argument(c.argument);
    EXPECT_EQ(parsed.kind, c.kind) << c.argument;
    // Rows that yield no name expect an empty one, those with a name that is too long included.
    EXPECT_EQ(parsed.output_name, c.output_name) << c.argument;
  }
}

// The name behind a lone -o follows the rule of -o<name>.
TEST(OutputNameArgument, TheNextArgumentAsTheName) {
  EXPECT_EQ(output_name_argument("my games.92s").output_name, "my games.92s");
  EXPECT_EQ(output_name_argument(" \tgames.92s \n").output_name, "games.92s");
  // Position decides here: what follows a lone -o is a name even when it looks like an option.
  EXPECT_EQ(output_name_argument("-n").output_name, "-n");
  // Unlike a bare -o, an empty name here cannot wait for a further argument, so it is bad.
  EXPECT_EQ(output_name_argument("").kind, ArgumentKind::bad);
  EXPECT_EQ(output_name_argument(" \t").kind, ArgumentKind::bad);
  EXPECT_EQ(output_name_argument(std::string(511, 'n')).kind, ArgumentKind::output_name);
  EXPECT_EQ(output_name_argument(std::string(512, 'n')).kind, ArgumentKind::output_name_too_long);
}

// -q anywhere, but not as the name of a lone -o.
TEST(AsksForQuiet, AnywhereButAsTheOutputName) {
  using V = std::vector<std::string>;
  EXPECT_TRUE(asks_for_quiet(V{"a.92p", "-q", "-ox.92s"}));
  EXPECT_TRUE(asks_for_quiet(V{"-ox.92s", "a.92p", "-q"}));
  EXPECT_FALSE(asks_for_quiet(V{"a.92p", "-o", "-q"}));
  // The first -q is used up as the output name; the second one is the option.
  EXPECT_TRUE(asks_for_quiet(V{"-o", "-q", "-q"}));
  // Only the exact argument -q counts, not -qq and not a name attached to -o. As -o-q already
  // carries its name, it does not claim the argument after it.
  EXPECT_FALSE(asks_for_quiet(V{"a.92p", "-qq", "-o-q", "q"}));
  EXPECT_FALSE(asks_for_quiet(V{}));
}

// Makes an entry with just a name, cut to 8 bytes, and a size; it has no program data.
ProgramEntry named(const std::string& name, std::int32_t tag) {
  ProgramEntry entry;
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), entry.name.begin());
  entry.size = tag;  // tells entries of equal names apart
  return entry;
}

TEST(InsertSorted, UnsignedByteOrderAndStableForEqualNames) {
  InputList list;
  insert_sorted(named("abc", 1), list);
  insert_sorted(named("\xe9t\xe9", 2), list);
  insert_sorted(named("ab", 3), list);
  insert_sorted(named("abc", 4), list);
  insert_sorted(named("zz", 5), list);
  insert_sorted(named("abc", 6), list);
  insert_sorted(named("", 7), list);
  std::vector<std::int32_t> order;
  for (const ProgramEntry& entry : list) order.push_back(entry.size);
  // The tag 2 comes last since its name starts with byte 0xE9, 233 unsigned and so above 'z' at
  // 122. The three entries named abc keep their order of insertion: 1, 4, 6.
  EXPECT_EQ(order, (std::vector<std::int32_t>{7, 3, 1, 4, 6, 5, 2}));
}

TEST(CompareNames, StopsAtTheNul) {
  EXPECT_LT(compare_names("ab", "abc"), 0);
  EXPECT_EQ(compare_names("ab\0x", "ab\0y"), 0);
  // 0x80 is 128 as an unsigned byte; compared as a signed char it would be -128 and sort before
  // 'z'.
  EXPECT_GT(compare_names("\x80", "z"), 0);
}

TEST(SplitResponseText, WordsAndQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_response_text(""), V{});
  EXPECT_EQ(split_response_text("  a\tb\r\n c  "), (V{"a", "b", "c"}));
  EXPECT_EQ(split_response_text("\"with space.92p\" 'single q'"), (V{"with space.92p", "single q"}));
  // Quotes may open and close inside a word; they vanish and the pieces join up.
  EXPECT_EQ(split_response_text("x\"y z\"w"), (V{"xy zw"}));
  // A pair of quotes with nothing between them still makes a word, an empty one.
  EXPECT_EQ(split_response_text("\"\" -n"), (V{"", "-n"}));
  // Inside one kind of quote the other kind is an ordinary character.
  EXPECT_EQ(split_response_text("\"it's\" 'say \"hi\"'"), (V{"it's", "say \"hi\""}));
  EXPECT_EQ(split_response_text("\"unterminated rest"), (V{"unterminated rest"}));
  // The explicit length keeps the NUL in the string; the splitter treats it as a separator.
  EXPECT_EQ(split_response_text(std::string("a\0b", 3)), (V{"a", "b"}));
  EXPECT_EQ(split_response_text("-o\"my archive.92s\""), (V{"-omy archive.92s"}));
}

TEST(SplitResponseText, ExpandsUnquotedWildcardsOnly) {
  test::TempDir dir;
  // The leaf [x].92p is itself spelled like a pattern, which lets the tests tell a literal bracket
  // from a character class.
  for (const char* leaf : {"b.92p", "a.92p", "c.txt", "[x].92p"}) test::write_file(dir / leaf, {});
  const std::string d = dir.path().string() + "/";
  using V = std::vector<std::string>;
  // Matches come back in byte order, '[' (0x5B) before 'a' (0x61), and keep the folder prefix as
  // typed.
  EXPECT_EQ(split_response_text(d + "*.92p"), (V{d + "[x].92p", d + "a.92p", d + "b.92p"}));
  EXPECT_EQ(split_response_text(d + "?.92p"), (V{d + "a.92p", d + "b.92p"}));
  EXPECT_EQ(split_response_text(d + "[ab].92p"), (V{d + "a.92p", d + "b.92p"}));
  // Quoted wildcards stay literal, also next to unquoted ones.
  EXPECT_EQ(split_response_text("\"" + d + "*.92p\""), (V{d + "*.92p"}));
  // Quoted, the brackets are literal and only the star is a wildcard. Read as a class, [x] would
  // look for names starting with x, and there are none.
  EXPECT_EQ(split_response_text(d + "\"[x]\"*"), (V{d + "[x].92p"}));
  // A pattern that matches nothing is passed on as typed.
  EXPECT_EQ(split_response_text(d + "*.zip"), (V{d + "*.zip"}));
}

// On Windows prepare_arguments reads the process's own command line.
#ifndef _WIN32
TEST(PrepareArguments, ResponseFiles) {
  test::TempDir dir;
  const std::string list = dir / "list";
  const std::string inner = dir / "inner";
  const std::string at_inner = std::string("@") + inner;
  const std::string text = std::string("one \"two words\"\n") + at_inner + "\n";
  test::write_file(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  test::write_file(inner, {'x'});
  const std::string at_list = std::string("@") + list;
  const std::string at_missing = std::string("@") + (dir / "missing");
  // The pointers refer to at_list and at_missing, so those strings must outlive the call.
  const char* argv[] = {"prgpack", "first", at_list.c_str(), at_missing.c_str(), "@", "last"};
  // The program name is dropped and the list file is replaced by its words. Expansion goes one
  // level deep: inner exists and holds an x, yet its argument inside the list stays as written. A
  // file that is missing and a lone @ are passed on unchanged too.
  const std::vector<std::string> expected = {"first", "one", "two words", at_inner, at_missing, "@", "last"};
  EXPECT_EQ(prepare_arguments(6, argv), expected);
}
#endif

TEST(ResponseText, ByteOrderMarks) {
  EXPECT_EQ(response_text("a b"), "a b");
  // The literal is split after the mark because a hex escape takes in as many hex digits as
  // follow, and the a would be one of them.
  EXPECT_EQ(response_text("\xEF\xBB\xBF" "a.92p -ox"), "a.92p -ox");
  // Windows PowerShell writes UTF-16, low byte first, behind a mark.
  EXPECT_EQ(response_text(std::string("\xFF\xFE" "a\0 \0\xE9\0\r\0\n\0", 12)), "a \xC3\xA9\r\n");
  // With the mark FE FF the high byte comes first: 20 AC is U+20AC, which is E2 82 AC in UTF-8.
  EXPECT_EQ(response_text(std::string("\xFE\xFF\0a\x20\xAC", 6)), "a\xE2\x82\xAC");
  // A surrogate pair is one character; a lone surrogate is U+FFFD.
  EXPECT_EQ(response_text(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), "\xF0\x9F\x98\x80");
  // D83D needs a low surrogate next, but 0078 follows; the lone half becomes EF BF BD and the x is
  // kept. In the line above, D83D and DE00 combine to U+1F600.
  EXPECT_EQ(response_text(std::string("\xFF\xFE\x3D\xD8x\0", 6)), "\xEF\xBF\xBDx");
  EXPECT_EQ(split_response_text(response_text(std::string("\xFF\xFE" "a\0 \0b\0", 8))),
            (std::vector<std::string>{"a", "b"}));
}

// What a Windows program is given: the command line as typed, split as
// CommandLineToArgvW splits it, with the quoting known.
TEST(SplitCommandLine, WindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
    std::vector<bool> wildcard;  // has_wildcard() of each word
  };
  // Backslashes are special only before a quote: two of them give one backslash and the quote
  // still works, three give one backslash and a literal quote, and before any other character they
  // stay as they are. The program name is skipped and not listed; a quoted one ends at its closing
  // quote, so x follows as a word of its own, and a line that starts with blanks has an empty one.
  const Case cases[] = {
      {"prgpack a.92p -oout.92s", {"a.92p", "-oout.92s"}, {false, false}},
      {"\"C:\\Program Files\\prgpack.exe\" *.92p", {"*.92p"}, {true}},
      {"C:\\tools\\prgpack.exe\t games\\*.92p\t", {"games\\*.92p"}, {true}},
      {"p \"*.92p\" \"a b\"c d", {"*.92p", "a bc", "d"}, {false, false, false}},
      {"p games\\\"*\".92p", {"games\"*.92p"}, {true}},  // \" is a literal quote
      {"p \"games\\*.92p\" [x]\"[y]\"", {"games\\*.92p", "[x][y]"}, {false, true}},
      {"p a\\\\\"b c\" d", {"a\\b c", "d"}, {false, false}},
      {"p a\\\\\\\"b", {"a\\\"b"}, {false}},
      {"p a\\\\b \"c\\\\\"", {"a\\\\b", "c\\"}, {false, false}},
      // In a run of quotes every third is literal; quoting may stay open.
      {"p \"x\"\"y \"\"\"\" \"\"", {"x\"y", "\" \""}, {false, false}},
      {"p \"\" b", {"", "b"}, {false, false}},
      {"p \"\"\"*\"\"\" *\"\"", {"\"*\"", "*"}, {true, true}},
      {"p \"unterminated *", {"unterminated *"}, {false}},
      {"\"p\"x y", {"x", "y"}, {false, false}},
      {"  leading", {"leading"}, {false}},
      {"p", {}, {}},
      {"p   ", {}, {}},
      {"", {}, {}},
      {"p @list \"@my list\"", {"@list", "@my list"}, {false, false}},
      {"p \xC3\xA9*.92p", {"\xC3\xA9*.92p"}, {true}},
  };
  for (const Case& c : cases) {
    const std::vector<Word> words = split_command_line(c.line);
    std::vector<std::string> texts;
    std::vector<bool> wildcards;
    for (const Word& word : words) {
      texts.push_back(word.text);
      wildcards.push_back(word.has_wildcard());
      // The quoting flags run parallel to the text, one for each byte, so a two-byte character has
      // two.
      EXPECT_EQ(word.unquoted.size(), word.text.size()) << c.line;
    }
    EXPECT_EQ(texts, c.words) << c.line;
    EXPECT_EQ(wildcards, c.wildcard) << c.line;
  }
}

// Changes a to z only; other characters, accented ones included, pass through unchanged.
char32_t ascii_upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

TEST(WildcardMatch, Patterns) {
  struct Case {
    std::string pattern;  // as in a response file: quotes make characters literal
    std::string name;
    bool match;
  };
  // A ] directly after [ or [! belongs to the class, a - at the end of a class is literal, and a [
  // that is not closed is an ordinary character. A star also matches nothing at all.
  const Case cases[] = {
      {"*.92p", "a.92p", true},        {"*.92p", ".92p", true},
      {"*.92p", "a.92px", false},      {"*.92p", "a.92P", false},
      {"*", "", true},                 {"**", "abc", true},
      {"a*", "", false},               {"*a*b", "xaybzb", true},
      {"*a*b", "xaybz", false},        {"?.92p", "ab.92p", false},
      {"?.92p", "\xC3\xA9.92p", true},  // one character, two bytes
      {"?", "\xE0", true},               // a byte that is not UTF-8 is one character too
      {"[ab]*", "b1", true},           {"[ab]*", "c", false},
      {"[!ab]x", "cx", true},          {"[!ab]x", "ax", false},
      {"[^a]", "b", true},             {"[a-c]", "b", true},
      {"[a-c]", "d", false},           {"[]]", "]", true},
      {"[a-]", "-", true},             {"[!]]", "a", true},
      {"[x", "[x", true},              {"[x", "x", false},
      {"\"[x]\"", "[x]", true},        {"\"[x]\"", "x", false},
      {"\"*\"", "a", false},           {"\"*\"", "*", true},
      {"a\"?\"*", "a?b", true},        {"a\"?\"*", "ab", false},
      {"[\xC3\xA9" "e]", "\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    const std::vector<Word> words = split_response_words(c.pattern);
    // The pattern must come out as a single word, since only words[0] is matched below; a pattern
    // with an unquoted blank would fail here.
    ASSERT_EQ(words.size(), 1u) << c.pattern;
    EXPECT_EQ(wildcard_match(words[0], c.name), c.match) << c.pattern << " " << c.name;
  }
  // Windows compares names ignoring case.
  const Word pattern = split_response_words("*.92p")[0];
  EXPECT_TRUE(wildcard_match(pattern, "A.92P", ascii_upper));
  // ascii_upper leaves B as it is, so this matches only if the ends of the range a-c are converted
  // as well as the name.
  EXPECT_TRUE(wildcard_match(split_response_words("[a-c].x")[0], "B.X", ascii_upper));
  // Without a conversion function the comparison is exact, and P differs from p.
  EXPECT_FALSE(wildcard_match(pattern, "A.92P"));
}

}  // namespace
}  // namespace prgpack::cli
