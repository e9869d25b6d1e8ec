// Each program's table of arguments is the one list of its options: the
// usage text is made from it, and the manual page, the bash completion (and
// its test), the README's tables and the web page's controls must name
// exactly its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/banner.h"
#include "cli/options.h"

namespace prgpack::cli {
namespace {

const std::string SOURCE = PRGPACK_SOURCE_DIR;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The options of a table as typed (-o, --version), and -? and --help,
// which every program takes.
std::set<std::string> options_of(const ArgumentTable& table) {
  std::set<std::string> options = {"-?", "--help"};
  for (const ArgumentRow& row : table.rows) {
    if (row.kind == RowKind::option || row.kind == RowKind::early_option) options.insert(std::string(row.spelling));
  }
  return options;
}

// The words a completion offers after a '-': its compgen -W list.
std::set<std::string> completion_words(const std::string& script) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(script, match, std::regex("compgen -W '([^']*)'"))) << script;
  std::istringstream words(match[1].str());
  return std::set<std::string>(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
}

// The options a manual page describes: the .TP entries of OPTIONS, whose
// next line (.B, .BI or .BR) begins with the option, hyphens escaped.
std::set<std::string> manual_options(const std::string& page) {
  std::set<std::string> found;
  const std::size_t start = page.find(".SH OPTIONS");
  const std::size_t end = page.find(".SH ", start + 1);
  EXPECT_NE(start, std::string::npos);
  std::istringstream lines(page.substr(start, end - start));
  std::string line;
  bool entry = false;
  while (std::getline(lines, line)) {
    if (line == ".TP") {
      entry = true;
      continue;
    }
    if (!entry) continue;
    entry = false;
    std::smatch match;
    if (std::regex_match(line, std::regex(R"(\.BI @ .*)"))) {
      found.insert("@");
      continue;
    }
    if (!std::regex_match(line, match, std::regex(R"(\.B[IR]? +((\\-)+[^ "]*)(.*))"))) continue;
    std::string option = std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-");
    found.insert(option);
    // ".BR \-? ", " \-\-help": both.
    std::smatch second;
    const std::string rest = match[3].str();
    if (std::regex_search(rest, second, std::regex(R"(((\\-)+[a-z?]+))"))) {
      found.insert(std::regex_replace(second[1].str(), std::regex(R"(\\-)"), "-"));
    }
  }
  return found;
}

std::string man_spelling(const std::string& option) {
  return std::regex_replace(option, std::regex("-"), "\\-");
}

struct Program {
  const ArgumentTable* table;
  const char* manual;
  const char* completion;
};
const Program PROGRAMS[] = {
    {&PRGPACK_ARGUMENTS, "man/prgpack.1", "completions/prgpack"},
    {&PRGUNPACK_ARGUMENTS, "man/prgunpack.1", "completions/prgunpack"},
};

TEST(Options, TheUsageTextIsEveryRowsLines) {
  for (const Program& p : PROGRAMS) {
    const std::string usage = usage_text(*p.table);
    for (const ArgumentRow& row : p.table->rows) {
      ASSERT_FALSE(row.usage_lines.empty()) << row.spelling;
      // Each row's first line names it, in the column of names.
      const std::string first = row.usage_lines.front();
      EXPECT_EQ(first.rfind("  " + std::string(row.spelling), 0), 0u) << first;
      EXPECT_NE(usage.find(first + "\n"), std::string::npos) << first;
    }
  }
}

TEST(Options, TheManualPagesDescribeEveryOptionAndNoOther) {
  for (const Program& p : PROGRAMS) {
    const std::string page = text_of(SOURCE + "/" + p.manual);
    std::set<std::string> expected = options_of(*p.table);
    expected.insert("@");  // @file, as .BI @ file
    EXPECT_EQ(manual_options(page) , std::set<std::string>(expected.begin(), expected.end()))
        << p.manual << ": .TP entries of OPTIONS";
    // The synopsis names every option the walk meets.
    const std::string synopsis = page.substr(page.find(".SH SYNOPSIS"), page.find(".SH DESCRIPTION") - page.find(".SH SYNOPSIS"));
    for (const ArgumentRow& row : p.table->rows) {
      if (row.kind != RowKind::option) continue;
      EXPECT_NE(synopsis.find(man_spelling(std::string(row.spelling))), std::string::npos) << p.manual << " " << row.spelling;
    }
  }
}

TEST(Options, TheCompletionsOfferEveryOptionAndNoOther) {
  const std::string test_script = text_of(SOURCE + "/tests/package/completion.sh");
  for (const Program& p : PROGRAMS) {
    std::set<std::string> expected = options_of(*p.table);
    expected.erase("-?");  // a glob character on the command line: not offered
    EXPECT_EQ(completion_words(text_of(SOURCE + "/" + p.completion)), expected) << p.completion;
    // The completion test expects the same words after a lone '-'.
    std::smatch match;
    const std::string line = "complete_line \"" + std::string(p.table->program) + " -\" ";
    const std::size_t at = test_script.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    std::istringstream words(test_script.substr(at + line.size(), test_script.find('\n', at) - at - line.size()));
    EXPECT_EQ(std::set<std::string>(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()),
              expected)
        << "tests/package/completion.sh, " << p.table->program;
  }
}

// The README's table of each program's arguments: a row per argument,
// its first cell the argument in backquotes ("| `-o<name>` |").
TEST(Options, TheReadmeTablesListEveryArgument) {
  const std::string readme = text_of(SOURCE + "/README.md");
  for (const Program& p : PROGRAMS) {
    const std::string heading = "| " + std::string(p.table->program) + " argument |";
    const std::size_t start = readme.find(heading);
    ASSERT_NE(start, std::string::npos) << heading;
    const std::size_t end = readme.find("\n\n", start);
    std::set<std::string> listed;
    std::istringstream lines(readme.substr(start, end - start));
    std::string line;
    while (std::getline(lines, line)) {
      // Every argument in backquotes in the row's first cell ("`-?`, `--help`").
      if (!line.starts_with("| `")) continue;
      const std::string cell = line.substr(2, line.find(" |", 2) - 2);
      const std::regex quoted("`([^`<]*)[^`]*`");
      for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it) {
        listed.insert((*it)[1].str());
      }
    }
    std::set<std::string> expected = options_of(*p.table);
    for (const ArgumentRow& row : p.table->rows) {
      if (row.kind == RowKind::operand || row.kind == RowKind::response_file) expected.insert(std::string(row.spelling));
    }
    EXPECT_EQ(listed, expected) << "README.md, " << heading;
  }
}

// Every option the page offers too is a control of the page, by the name
// the table gives it.
TEST(Options, ThePageHasAControlForEveryOptionItOffers) {
  const std::string page = text_of(SOURCE + "/web/index.html");
  for (const ArgumentRow& row : PRGPACK_ARGUMENTS.rows) {
    if (row.page_option.empty()) continue;
    EXPECT_NE(page.find("data-option=\"" + std::string(row.page_option) + "\""), std::string::npos) << row.spelling;
  }
}

}  // namespace
}  // namespace prgpack::cli
