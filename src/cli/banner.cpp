#include "cli/banner.h"

#include <algorithm>
#include <cstdlib>

#include "cli/console.h"
#include "cli/options.h"
#include "core/version.h"

namespace prgpack::cli {

void print_banner(const ArgumentTable& program) {
  print("\t----------------------------------------------------------------\n"
              "\t            %s\n"
              "\t            by the prgpack developers\n"
              "\t----------------------------------------------------------------\n\n",
              program.title);
}

void print_usage(const ArgumentTable& program) {
  print_text(usage_text(program));
  flush_output();
  std::exit(0);
}

std::string version_line(const ArgumentTable& program) {
  return std::string(program.program) + " " + core::VERSION + "\n";
}

void print_version(const ArgumentTable& program) {
  print_text(version_line(program));
  flush_output();
  std::exit(0);
}

bool is_help_option(std::string_view argument) {
#ifdef _WIN32
  // How Windows programs are asked for their usage.
  if (argument == "/?") return true;
#endif
  return argument == "-?" || argument == HELP_OPTION;
}


}  // namespace prgpack::cli
