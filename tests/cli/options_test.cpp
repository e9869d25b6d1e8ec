// Each program's table of arguments is the one list of its options: the
// usage text is made from it, and the manual page, the bash completion (and
// its test), the README's tables and the web page's controls must name
// exactly its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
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
  const std::string head = "compgen -W '";
  const std::size_t at = script.find(head);
  EXPECT_NE(at, std::string::npos) << script;
  if (at == std::string::npos) return {};
  const std::size_t start = at + head.size();
  std::istringstream words(script.substr(start, script.find('\'', start) - start));
  return std::set<std::string>(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
}

// A manual page's option as typed: its hyphens unescaped ("\-\-help").
std::string unescaped(const std::string& spelling) {
  std::string out;
  for (std::size_t i = 0; i < spelling.size(); ++i) {
    if (spelling.compare(i, 2, "\\-") == 0) {
      out += '-';
      ++i;
    } else {
      out += spelling[i];
    }
  }
  return out;
}

// The options at the start of a line of the page: "\-o", and for ".BR \-? ",
// " \-\-help" both.
void options_in(const std::string& text, std::set<std::string>& found) {
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '"') ++end;
    found.insert(unescaped(text.substr(at, end - at)));
    at = end;
  }
}

// The options a manual page describes: the .TP entries of OPTIONS, whose
// next line (.B, .BI or .BR) begins with the option.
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
    if (line.starts_with(".BI @ ")) {
      found.insert("@");
      continue;
    }
    for (const char* macro : {".B ", ".BI ", ".BR "}) {
      if (line.starts_with(macro) && line.compare(std::string(macro).size(), 2, "\\-") == 0) {
        std::string options = line.substr(std::string(macro).size());
        // ".BI \-o name": the option is its first word alone.
        if (std::string(macro) == ".BI ") options = options.substr(0, options.find(' '));
        options_in(options, found);
      }
    }
  }
  return found;
}

std::string man_spelling(const std::string& option) {
  std::string out;
  for (const char c : option) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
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
      // Every argument in backquotes in the row's first cell ("`-?`, `--help`"),
      // without its value ("`-o<name>`").
      if (!line.starts_with("| `")) continue;
      const std::string cell = line.substr(2, line.find(" |", 2) - 2);
      for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        const std::size_t close = cell.find('`', open + 1);
        const std::string quoted = cell.substr(open + 1, close - open - 1);
        listed.insert(quoted.substr(0, quoted.find('<')));
        open = close + 1;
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
