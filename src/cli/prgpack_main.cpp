// prgpack: packs TI-92 Fargo programs into one compressed archive stored in
// a TI-Graph Link string-variable file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/banner.h"
#include "cli/console.h"
#include "cli/options.h"
#include "common/text.h"
#include "core/packer.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/safe_write.h"

namespace prgpack::cli {

namespace {

const ArgumentTable& PROGRAM = PRGPACK_ARGUMENTS;

// The progress line: the number of programs being compressed, for the
// plural, and the percentage it shows (100 for done).
struct ProgressLine {
  std::size_t program_count = 0;
  int shown = -1;
};

// Every value is printed as it comes, but the line goes out (is flushed)
// only when it shows something new: a percentage not shown before, or
// done. A repeat of the percentage on screen waits in the output buffer for
// the next change, so the bytes are those of printing every value, in a
// few write calls, and nothing the line shows is held back.
//
// The line is put together here rather than by printf: a run prints some
// hundreds of them, and formatting each took as long as a part of the
// compression.
void show_progress(std::int32_t per_mille, void* user) {
  auto& line = *static_cast<ProgressLine*>(user);
  const int percent = per_mille > 999 ? 100 : static_cast<int>(per_mille / 10);
  const std::string_view start = line.program_count > 1 ? "\rCompressing files... " : "\rCompressing file... ";
  const std::string_view end = percent == 100 ? "done\n" : "00%";
  std::array<char, 32> text;
  std::copy(end.begin(), end.end(), std::copy(start.begin(), start.end(), text.begin()));
  if (percent < 100) {
    text[start.size()] = static_cast<char>('0' + percent / 10);
    text[start.size() + 1] = static_cast<char>('0' + percent % 10);
  }
  print_text(std::string_view(text.data(), start.size() + end.size()));
  if (percent != line.shown) {
    line.shown = percent;
    flush_output();
  }
}

// Prints the "Loading" line, reads and checks the program file, prints its
// "Comment" line; a refusal ends the run. Quiet, it prints the "Loading"
// line only when the file is refused, so that the error names its file.
void load_program(core::Packer& packer, const std::string& path, bool quiet) {
  if (!quiet) print("Loading `%s' ...\n", shown_path(path).c_str());
  Result<std::size_t> added = core::add_program_file(packer, path.c_str());
  if (!added) {
    if (quiet) print("Loading `%s' ...\n", shown_path(path).c_str());
    fail(added.error());
  }
  if (!quiet) print("  Comment: `%s'\n", shown_text(packer.programs[*added].program.comment_text()).c_str());
}

// What the output must be to be replaced, checked before the pack and again
// just before the archive replaces it (a name may be swapped meanwhile).
struct OutputRules {
  const core::Packer& packer;
  const std::vector<std::string>& input_paths;
  const std::string& output_name;
};

// The output, links followed, must not be one of the input files (an
// archive must never replace one of its programs), and may replace only an
// archive (core::check_replaceable).
Status check_output(const platform::ExistingFile& output, const void* user) {
  const OutputRules& rules = *static_cast<const OutputRules*>(user);
  for (std::size_t i = 0; i < rules.packer.programs.size(); ++i) {
    if (!platform::same_file(output.identity, rules.packer.programs[i].file)) continue;
    return Error{ErrorCode::bad_argument, format("Output file `%s' is the input file `%s'; choose another output name",
                                                 shown_path(rules.output_name).c_str(),
                                                 shown_path(rules.input_paths[i]).c_str())};
  }
  return core::check_replaceable(rules.output_name, output);
}

// A failed write: the system's reason, or the rules' own message.
[[noreturn]] void cannot_create(const std::string& output_name, const Error& error) {
  if (error.code != ErrorCode::system) fail(error);
  fatal("Can't create string variable `%s' : `%s'", shown_path(output_name).c_str(), error.message.c_str());
}

// The calculator ignores the case of names: two programs whose names differ
// only in case (or not at all) are packed, with a warning once the archive
// is made.
void warn_of_name_clashes(const core::Packer& packer, const std::vector<std::string>& input_paths) {
  for (const core::NameClash& clash : core::name_clashes(packer)) {
    const std::string_view first = packer.programs[clash.first].program.name_text();
    const std::string_view second = packer.programs[clash.second].program.name_text();
    warn("programs `%s' (`%s') and `%s' (`%s') have the same name%s", shown_text(first).c_str(),
         shown_path(input_paths[clash.first]).c_str(), shown_text(second).c_str(),
         shown_path(input_paths[clash.second]).c_str(),
         first == second ? "" : " on the calculator, which ignores case");
  }
}

int run(const std::vector<std::string>& arguments) {
  if (asks_for_version(arguments)) print_version(PROGRAM);
  const bool quiet = asks_for_quiet(arguments);
  if (!quiet) print_banner(PROGRAM);
  std::string output_name;
  core::Packer packer;
  std::vector<std::string> input_paths;  // by the order added

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    Argument parsed = classify_argument(argument);
    if (parsed.kind == ArgumentKind::output_name_follows) {
      const std::optional<std::string> name = next_value(arguments, i);
      if (!name) fatal("%s", bad_argument_text(PROGRAM, argument).c_str());
      parsed = output_name_argument(*name);
    }
    switch (parsed.kind) {
      case ArgumentKind::input:
        load_program(packer, argument, quiet);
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
      case ArgumentKind::quiet:
        break;  // looked for before the walk
      case ArgumentKind::usage:
        print_usage(PROGRAM);
      case ArgumentKind::output_name_follows:
      case ArgumentKind::bad:
        fatal("%s", bad_argument_text(PROGRAM, argument).c_str());
    }
  }
  if (output_name.empty()) fatal("%s", MSG_NO_OUTPUT);
  take(core::check_archive_name(output_name));
  if (packer.programs.empty()) fatal("%s", MSG_NO_INPUT);
  const OutputRules rules{packer, input_paths, output_name};
  const platform::ReplaceCheck output_check{core::OUTPUT_START_SIZE, check_output, &rules};
  Result<platform::ExistingFile> existing = platform::existing_file(output_name.c_str(), core::OUTPUT_START_SIZE);
  if (!existing) cannot_create(output_name, existing.error());
  take(check_output(*existing, &rules));

  ProgressLine progress_line{packer.programs.size()};
  if (!quiet) {
    packer.settings.progress = show_progress;
    packer.settings.progress_user = &progress_line;
  }
  const core::PackedArchive packed = take(core::pack(packer, output_name));
  warn_of_name_clashes(packer, input_paths);

  if (!quiet) print("Creating string variable `%s'...\n", shown_path(output_name).c_str());
  if (Status written = platform::replace_file(output_name.c_str(), packed.file, output_check); !written) {
    cannot_create(output_name, written.error());
  }
  if (!quiet) print_text(packed.statistics);
  return 0;
}

}  // namespace

}  // namespace prgpack::cli

int main(int argc, char** argv) {
  prgpack::platform::prepare_short_run();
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
