// prgunpack: lists, tests and extracts the programs of a prgpack archive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/banner.h"
#include "cli/console.h"
#include "cli/options.h"
#include "common/text.h"
#include "core/archive.h"
#include "core/report.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/safe_write.h"

namespace prgpack::cli {

namespace {

enum class Mode { extract, list, test };

struct Settings {
  Mode mode = Mode::extract;
  bool mode_given = false;
  std::string archive;
  bool archive_given = false;
  std::string directory;  // "" for the current directory
  bool overwrite = false;
  bool quiet = false;  // -q: nothing on standard output but the listing of -l
};

const ArgumentTable& PROGRAM = PRGUNPACK_ARGUMENTS;

[[noreturn]] void bad_argument(const std::string& argument) { fatal("%s", bad_argument_text(PROGRAM, argument).c_str()); }

Settings parse_arguments(const std::vector<std::string>& arguments) {
  Settings settings;
  const auto set_mode = [&settings](Mode mode) {
    if (settings.mode_given && settings.mode != mode) {
      fatal("Options -l and -t exclude each other; type `PRGUNPACK -?' for help");
    }
    settings.mode = mode;
    settings.mode_given = true;
  };
  for (const std::string& argument : arguments) {
    const ArgumentMatch match = match_argument(PROGRAM, argument);
    switch (match.kind) {
      case ArgumentMatch::Kind::usage: print_usage(PROGRAM);
      case ArgumentMatch::Kind::operand:
        if (settings.archive_given) {
          fatal("More than one archive specified: `%s'; type `PRGUNPACK -?' for help", shown_path(argument).c_str());
        }
        settings.archive = argument;
        settings.archive_given = true;
        continue;
      case ArgumentMatch::Kind::value_follows:
      case ArgumentMatch::Kind::bad: bad_argument(argument);
      case ArgumentMatch::Kind::option: break;
    }
    switch (match.row->id) {
      case UNPACK_LIST: set_mode(Mode::list); break;
      case UNPACK_TEST: set_mode(Mode::test); break;
      case UNPACK_OVERWRITE: settings.overwrite = true; break;
      case UNPACK_QUIET: settings.quiet = true; break;
      case UNPACK_DIRECTORY: settings.directory = match.value; break;
      default: bad_argument(argument);
    }
  }
  if (!settings.archive_given) fatal("No archive specified; type `PRGUNPACK -?' for help");
  return settings;
}

// The archive file as read from the disk; one that cannot be read ends the
// run.
core::ArchiveFile read_archive(const std::string& path) { return take(core::read_archive_file(path.c_str())); }

void list(const Settings& settings) {
  if (!settings.quiet) print_text(core::listing_heading(shown_path(settings.archive).c_str()));
  const core::ArchiveFile file = read_archive(settings.archive);
  core::Archive archive;
  take(core::load_archive(archive, file.bytes));
  print_text(core::listing_text(take(core::archive_listing(archive)), core::TextForm::terminal));
}

void test(const Settings& settings) {
  const Result<core::ArchiveFile> file = core::read_archive_file(settings.archive.c_str());
  core::Archive archive;
  // The report holds every line up to the first fault (its heading alone
  // when the file cannot be read); the fault follows on standard error.
  const Status loaded = file ? core::load_archive(archive, file->bytes) : Status(file.error());
  if (!settings.quiet) {
    print_text(core::test_report(archive, shown_path(settings.archive).c_str(), core::TextForm::terminal));
  }
  take(Status(loaded));
}

// A rename that failed: which file, why, and, when it failed part-way,
// which files are in place and which are not.
[[noreturn]] void commit_failed(const std::string& directory, const std::vector<std::string>& files,
                                const Error& error, std::size_t committed) {
  const auto shown = [&](std::size_t i) { return shown_path(platform::join_path(directory, files[i])); };
  const std::string failed = shown(error.program);
  if (committed == 0) fatal("Can't create file `%s' : `%s'", failed.c_str(), error.message.c_str());
  const std::size_t left = files.size() - committed;
  const std::string written = committed == 1 ? "`" + shown(0) + "'" : "`" + shown(0) + "' to `" + shown(committed - 1) + "'";
  const std::string not_written = left == 1 ? "`" + failed + "'" : "`" + failed + "' to `" + shown(files.size() - 1) + "'";
  const std::string first = committed == 1 ? std::string("the first file was") : format("the first %zu files were", committed);
  const std::string other = left == 1 ? std::string("the other file was not, and its name is as it was")
                                      : format("the other %zu were not, and their names are as they were", left);
  fatal("Can't create file `%s' : `%s'; %s written (%s), %s (%s)", failed.c_str(), error.message.c_str(), first.c_str(),
        written.c_str(), other.c_str(), not_written.c_str());
}

void extract(const Settings& settings) {
  const bool quiet = settings.quiet;
  if (!quiet) print("Extracting from `%s' ...\n", shown_path(settings.archive).c_str());
  const core::ArchiveFile file = read_archive(settings.archive);
  core::Archive archive;
  take(core::load_archive(archive, file.bytes));

  // Everything is decoded and checked before the first file is written.
  const std::string directory = settings.directory.empty() ? "." : settings.directory;
  if (!settings.directory.empty()) {
    if (Status made = platform::create_directories(directory); !made) {
      fatal("Can't create directory `%s' : `%s'", shown_path(directory).c_str(), made.error().message.c_str());
    }
  }
  platform::TargetDirectory target;
  if (Status opened = platform::open_target_directory(directory, target); !opened) {
    fatal("Can't open directory `%s' : `%s'", shown_path(directory).c_str(), opened.error().message.c_str());
  }

  std::vector<std::string> files;
  for (std::size_t i = 0; i < archive.file_names.size(); ++i) {
    const core::FileName& chosen = archive.file_names[i];
    files.push_back(chosen.file);
    if (chosen.fix != core::NameFix::none && !quiet) {
      print("  Program `%s' is saved as `%s': its name %s\n",
            shown_text(archive.programs[i].program.name_text()).c_str(), shown_path(files.back()).c_str(),
            chosen.fix == core::NameFix::unsafe ? "is not safe as a file name" : "is already taken");
    }
  }
  // Refuse before anything is written: a program must not replace the
  // archive it comes from, and without -f no existing file is replaced.
  for (const std::string& name : files) {
    const platform::FileIdentity existing = platform::entry_identity(target, name);
    if (platform::same_file(existing, file.identity)) {
      fatal("File `%s' is the archive `%s' itself; extract into another directory",
            shown_path(platform::join_path(settings.directory, name)).c_str(), shown_path(settings.archive).c_str());
    }
    if (existing.known && !settings.overwrite) {
      fatal("File `%s' already exists; use -f to overwrite it",
            shown_path(platform::join_path(settings.directory, name)).c_str());
    }
  }
  // All or nothing: every file is written beside its target first, and only
  // when all are written are they renamed into place.
  platform::FileBatch batch(target, settings.overwrite);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string shown = shown_path(platform::join_path(settings.directory, files[i]));
    if (!quiet) print("Extracting `%s' ...\n", shown.c_str());
    if (Status written = platform::write_into_batch(batch, files[i], core::program_file(archive, i)); !written) {
      fatal("Can't create file `%s' : `%s'", shown.c_str(), written.error().message.c_str());
    }
  }
  if (Status committed = platform::commit_batch(batch); !committed) {
    commit_failed(settings.directory, files, committed.error(), batch.committed);
  }
  if (!quiet) print("  %zu program%s extracted.\n", files.size(), files.size() == 1 ? "" : "s");
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  if (asks_for_version(arguments)) print_version(PROGRAM);
  // -q is looked for before the banner would be printed.
  if (!asks_for(PROGRAM, arguments, UNPACK_QUIET)) print_banner(PROGRAM);
  const Settings settings = parse_arguments(arguments);
  switch (settings.mode) {
    case Mode::list: list(settings); break;
    case Mode::test: test(settings); break;
    case Mode::extract: extract(settings); break;
  }
  return 0;
}

}  // namespace prgpack::cli

int main(int argc, char** argv) {
  prgpack::cli::end_on_memory_exhaustion();
  prgpack::platform::prepare_console();
  prgpack::platform::prepare_safe_writes("prgunpack");
  // Response files are expanded as for prgpack.
  const std::vector<std::string> arguments = prgpack::cli::prepare_arguments(argc, argv);
  const int status = prgpack::cli::run(arguments);
  prgpack::cli::flush_output();
  return status;
}
