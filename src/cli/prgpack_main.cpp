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
#include "core/inputs.h"
#include "core/packer.h"
#include "core/report.h"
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
  const std::string_view words = core::progress_words(line.program_count);
  std::array<char, 32> text;
  char* end = std::copy(words.begin(), words.end(), text.begin() + 1);
  text[0] = '\r';
  if (percent < 100) {
    *end++ = static_cast<char>('0' + percent / 10);
    *end++ = static_cast<char>('0' + percent % 10);
    *end++ = '%';
  } else {
    end = std::copy(core::PROGRESS_DONE_WORD.begin(), core::PROGRESS_DONE_WORD.end(), end);
    *end++ = '\n';
  }
  print_text(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
  if (percent != line.shown) {
    line.shown = percent;
    flush_output();
  }
}

// Reads an input file (a program file, a group or an archive) and adds its
// programs, with a "Loading" and a "Comment" line for each (and a line for
// every variable of a group it leaves out, and every earlier program it
// replaces); a refusal ends the run. Quiet, it prints a "Loading" line only
// for a refusal, so that the error names its file.
void load_input(core::Packer& packer, const std::string& path, bool quiet) {
  Result<core::InputFile> input = core::read_input_file(path.c_str());
  if (!input) {
    print_text(core::loading_line(path));
    fail(input.error());
  }
  std::vector<core::InputLine> lines;
  const Result<core::AddedInput> added = core::add_input(packer, std::move(input).value(), path, lines);
  if (!quiet) {
    for (const core::InputLine& line : lines) print_text(line.text);
  }
  if (!added) {
    if (quiet) print_text(lines.back().text);  // the refused program's Loading line
    fail(added.error());
  }
  // No run holds more programs than one archive can take.
  if (packer.programs.size() > core::MAX_PROGRAMS) fatal("%s", core::MSG_TOO_MANY_FILES);
}

// What the output must be to be replaced, checked before the pack and again
// just before the archive replaces it (a name may be swapped meanwhile).
struct OutputRules {
  const core::Packer& packer;
  const std::string& output_name;
};

// The output, links followed, must not be one of the program or group files
// read (an archive must never replace one of its programs); an archive read
// may be replaced: it was read whole. And it may replace only an archive
// (core::check_replaceable).
Status check_output(const platform::ExistingFile& output, const void* user) {
  const OutputRules& rules = *static_cast<const OutputRules*>(user);
  for (const core::PackerProgram& program : rules.packer.programs) {
    if (program.kind == core::InputKind::archive || !platform::same_file(output.identity, program.file)) continue;
    return Error{ErrorCode::bad_argument, format("Output file `%s' is the input file `%s'; choose another output name",
                                                 shown_path(rules.output_name).c_str(),
                                                 shown_path(program.source).c_str())};
  }
  return core::check_replaceable(rules.output_name, output);
}

// A failed write: the system's reason, or the rules' own message.
[[noreturn]] void cannot_create(const std::string& output_name, const Error& error) {
  if (error.code != ErrorCode::system) fail(error);
  fatal("Can't create string variable `%s' : `%s'", shown_path(output_name).c_str(), error.message.c_str());
}

// The calculator ignores the case of names: programs whose names differ
// only in case (or not at all) are packed, with a warning for each set of
// them once the archive is made; so is an archive whose variable name the
// calculator would not take.
void warn_of_names(const core::Packer& packer, const std::string& output_name) {
  if (const std::optional<std::string> warning = core::variable_name_warning(output_name)) warn("%s", warning->c_str());
  for (const std::string& warning : core::name_clash_warnings(packer)) warn("%s", warning.c_str());
}

int run(const std::vector<std::string>& arguments) {
  if (asks_for_version(PROGRAM, arguments)) print_version(PROGRAM);
  const bool quiet = asks_for_quiet(arguments);
  if (!quiet) print_banner(PROGRAM);
  std::string output_name;
  core::Packer packer;
  // -u counts wherever it stands, as -q does: it rules every program added.
  packer.settings.replace = asks_for(PROGRAM, arguments, PACK_REPLACE);
  std::vector<std::string> left_out;  // the names of -r, left out once every file is read

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    Argument parsed = classify_argument(argument);
    if (parsed.kind == ArgumentKind::output_name_follows || parsed.kind == ArgumentKind::remove_name_follows) {
      const bool output = parsed.kind == ArgumentKind::output_name_follows;
      const std::optional<std::string> value = next_value(arguments, i);
      if (!value) fatal("%s", bad_argument_text(PROGRAM, argument).c_str());
      parsed = output ? output_name_argument(*value) : argument_of(ArgumentKind::remove_name, {}, *value);
    }
    switch (parsed.kind) {
      case ArgumentKind::input:
        load_input(packer, argument, quiet);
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
      case ArgumentKind::remove_name:
        left_out.push_back(parsed.name);
        break;
      case ArgumentKind::quiet:
      case ArgumentKind::replace:
        break;  // looked for before the walk
      case ArgumentKind::usage:
        print_usage(PROGRAM);
      case ArgumentKind::output_name_follows:
      case ArgumentKind::remove_name_follows:
      case ArgumentKind::bad:
        fatal("%s", bad_argument_text(PROGRAM, argument).c_str());
    }
  }
  if (output_name.empty()) fatal("%s", MSG_NO_OUTPUT);
  take(core::check_archive_name(output_name));
  // Every -r must leave something out, wherever the programs came from.
  for (const std::string& name : left_out) {
    if (core::remove_programs_named(packer, name).empty()) fatal("%s", core::no_program_matches(name).c_str());
  }
  if (packer.programs.empty()) fatal("%s", MSG_NO_INPUT);
  const OutputRules rules{packer, output_name};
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
  warn_of_names(packer, output_name);

  if (!quiet) print_text(core::creating_line(output_name));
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
  // The start-up (cli/arguments): response files are expanded before the
  // walk, as a shell has already expanded the wildcards of the command line
  // (on Windows the program expands them itself).
  const std::vector<std::string> arguments = prgpack::cli::prepare_arguments(argc, argv);
  const int status = prgpack::cli::run(arguments);
  prgpack::cli::flush_output();
  return status;
}
