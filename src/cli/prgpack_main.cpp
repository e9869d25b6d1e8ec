// prgpack: packs TI-92 Fargo programs into one compressed archive stored in
// a TI-Graph Link string-variable file.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/banner.h"
#include "cli/console.h"
#include "common/text.h"
#include "core/packer.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/safe_write.h"

namespace prgpack::cli {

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

constexpr ProgramText PROGRAM = {"prgpack", "PRGPACK v1.00 for KVL II", usage_lines};

// `user` points to the number of programs being compressed, for the plural.
void show_progress(std::int32_t per_mille, void* user) {
  const std::size_t program_count = *static_cast<const std::size_t*>(user);
  std::printf("\rCompressing file%s... ", program_count > 1 ? "s" : "");
  if (per_mille > 999) {
    std::fputs("done\n", stdout);
  } else {
    std::printf("%02i%%", static_cast<int>(per_mille / 10));
  }
  flush_output();
}

// Prints the "Loading" line, reads and checks the program file, prints its
// "Comment" line; a refusal ends the run.
void load_program(core::Packer& packer, const std::string& path) {
  std::printf("Loading `%s' ...\n", path.c_str());
  const std::size_t index = take(core::add_program_file(packer, path.c_str()));
  std::printf("  Comment: `%s'\n", terminal_text(packer.programs[index].program.comment_text()).c_str());
}

// The first program read from the very file `output_path` names, links
// followed (an archive must never replace one of its programs). A missing
// output names no program.
std::optional<std::size_t> program_read_from(const char* output_path, const core::Packer& packer) {
  const platform::FileIdentity output = platform::identity_of_path(output_path);
  for (std::size_t i = 0; i < packer.programs.size(); ++i) {
    if (platform::same_file(output, packer.programs[i].file)) return i;
  }
  return std::nullopt;
}

int run(const std::vector<std::string>& arguments) {
  if (asks_for_version(arguments)) print_version(PROGRAM);
  print_banner(PROGRAM);
  std::string output_name;
  core::Packer packer;
  std::vector<std::string> input_paths;  // by the order added

  for (const std::string& argument : arguments) {
    const Argument parsed = classify_argument(argument);
    switch (parsed.kind) {
      case ArgumentKind::input:
        load_program(packer, argument);
        input_paths.push_back(argument);
        // No run holds more programs than one archive can take.
        if (packer.programs.size() > core::MAX_PROGRAMS) fatal("%s", core::MSG_TOO_MANY_FILES);
        break;
      case ArgumentKind::output_name:
        output_name = parsed.output_name;
        break;
      case ArgumentKind::output_name_too_long:
        fatal("%s", MSG_OUTPUT_NAME_TOO_LONG);
      case ArgumentKind::no_comments:
        packer.settings.with_comments = false;
        break;
      case ArgumentKind::dense:
        packer.settings.dense = true;
        break;
      case ArgumentKind::usage:
        print_usage(PROGRAM);
      case ArgumentKind::bad:
        fatal("Bad argument: `%s'; type `PRGPACK -?' for help", argument.c_str());
    }
  }
  if (output_name.empty()) fatal("%s", MSG_NO_OUTPUT);
  if (packer.programs.empty()) fatal("%s", MSG_NO_INPUT);
  if (const std::optional<std::size_t> same = program_read_from(output_name.c_str(), packer)) {
    fatal("Output file `%s' is the input file `%s'; choose another output name", output_name.c_str(),
          input_paths[*same].c_str());
  }

  std::size_t program_count = packer.programs.size();
  packer.settings.progress = show_progress;
  packer.settings.progress_user = &program_count;
  const core::PackedArchive packed = take(core::pack(packer, output_name));

  std::printf("Creating string variable `%s'...\n", output_name.c_str());
  if (Status written = platform::replace_file(output_name.c_str(), packed.file); !written) {
    fatal("Can't create string variable `%s' : `%s'", output_name.c_str(), written.error().message.c_str());
  }
  std::fputs(packed.statistics.c_str(), stdout);
  return 0;
}

}  // namespace

}  // namespace prgpack::cli

int main(int argc, char** argv) {
  prgpack::cli::end_on_memory_exhaustion();
  prgpack::platform::prepare_console();
  prgpack::platform::prepare_safe_writes("prgpack");
  // The platform layer: response files are expanded before the walk, as a
  // shell has already expanded the wildcards of the command line (on
  // Windows the program expands them itself).
  const std::vector<std::string> arguments = prgpack::cli::prepare_arguments(argc, argv);
  const int status = prgpack::cli::run(arguments);
  prgpack::cli::flush_output();
  return status;
}
