#include "cli/banner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/console.h"
#include "core/version.h"

namespace prgpack::cli {

void print_banner(const ProgramText& program) {
  std::printf("\t----------------------------------------------------------------\n"
              "\t            %s\n"
              "\t            by the prgpack developers\n"
              "\t----------------------------------------------------------------\n\n",
              program.title);
}

void print_usage(const ProgramText& program) {
  for (const char* line : program.usage_lines) std::printf("%s\n", line);
  flush_output();
  std::exit(0);
}

std::string version_line(const ProgramText& program) {
  return std::string(program.name) + " " + core::VERSION + "\n";
}

void print_version(const ProgramText& program) {
  std::fputs(version_line(program).c_str(), stdout);
  flush_output();
  std::exit(0);
}

bool is_help_option(std::string_view argument) { return argument == "-?" || argument == HELP_OPTION; }

bool asks_for_version(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), VERSION_OPTION) != arguments.end();
}

}  // namespace prgpack::cli
