// prgpack: packs TI-92 Fargo programs into one compressed archive stored in
// a TI-Graph Link string-variable file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/write.h"
#include "cli/banner.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "tigl/program_entry.h"
#include "platform/safe_write.h"
#include "engine/engine.h"
#include "cli/arguments.h"
#include "tigl/program_file.h"

namespace prgpack::front {

namespace {

constexpr const char* usage_lines[] = {
    "PRGPACK filename [filename [filename ...]] [-n] [-o...]",
    "  filename   Name of input file, may contain wildcards. Valid input files are",
    "             TI-Graph Link *.92p Fargo 0.1.x or Fargo II programs.",
    "  -o<name>   Specify the name of the archive to create. The program archive",
    "             will be stored into a TI-Graph Link string variable. For this",
    "             reason your file should end on .92s",
    "  -n         Do not include the program's comments into the archive. This will",
    "             save some memory.",
    "  -x         Extra packing, slower: makes the archive smaller, most of all",
    "             for a single program or a few small ones.",
};

constexpr cli::ProgramText PROGRAM = {"prgpack", "PRGPACK v1.00 for KVL II", usage_lines};

}  // namespace

// `user` points to the number of programs being compressed, for the plural.
void show_progress(std::int32_t per_mille, void* user) {
  const std::size_t program_count = *static_cast<const std::size_t*>(user);
  std::printf("\rCompressing file%s... ", program_count > 1 ? "s" : "");
  if (per_mille > 999) {
    std::fputs("done\n", stdout);
  } else {
    std::printf("%02i%%", static_cast<int>(per_mille / 10));
  }
  flush_standard_output();
}

int run(const std::vector<std::string>& arguments) {
  if (cli::asks_for_version(arguments)) cli::print_version(PROGRAM);
  cli::print_banner(PROGRAM);
  std::string output_name;
  bool with_comments = true;
  bool dense = false;
  InputList programs;
  std::vector<InputFile> input_files;

  for (const std::string& argument : arguments) {
    const Argument parsed = classify_argument(argument);
    switch (parsed.kind) {
      case ArgumentKind::input: {
        InputFile file{argument, {}};
        insert_sorted(input::load_program(argument.c_str(), &file.identity), programs);
        // No run holds more programs than one archive can take.
        if (programs.size() > archive::MAX_PROGRAMS) fatal("%s", archive::MSG_TOO_MANY_FILES);
        input_files.push_back(std::move(file));
        break;
      }
      case ArgumentKind::output_name:
        output_name = parsed.output_name;
        break;
      case ArgumentKind::output_name_too_long:
        fatal("%s", MSG_OUTPUT_NAME_TOO_LONG);
      case ArgumentKind::no_comments:
        with_comments = false;
        break;
      case ArgumentKind::dense:
        dense = true;
        break;
      case ArgumentKind::usage:
        cli::print_usage(PROGRAM);
      case ArgumentKind::bad:
        fatal("Bad argument: `%s'; type `PRGPACK -?' for help", argument.c_str());
    }
  }
  if (output_name.empty()) fatal("%s", MSG_NO_OUTPUT);
  if (programs.empty()) fatal("%s", MSG_NO_INPUT);
  if (const InputFile* same = input_named_by(output_name.c_str(), input_files)) {
    fatal("Output file `%s' is the input file `%s'; choose another output name", output_name.c_str(),
          same->path.c_str());
  }

  std::size_t program_count = programs.size();
  engine::PackOptions options;
  options.progress = show_progress;
  options.progress_user = &program_count;
  options.dense = dense;
  archive::build_archive(programs, output_name.c_str(), with_comments, options);
  return 0;
}

}  // namespace prgpack::front

int main(int argc, char** argv) {
  prgpack::end_on_memory_exhaustion();
  prgpack::prepare_console();
  prgpack::prepare_safe_writes("prgpack");
  // The platform layer: response files are expanded before the walk, as a
  // shell has already expanded the wildcards of the command line (on
  // Windows the program expands them itself).
  const std::vector<std::string> arguments = prgpack::front::prepare_arguments(argc, argv);
  const int status = prgpack::front::run(arguments);
  prgpack::flush_standard_output();
  return status;
}
