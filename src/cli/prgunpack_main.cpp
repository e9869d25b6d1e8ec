// prgunpack: lists, tests and extracts the programs of a prgpack archive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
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
  std::vector<std::string> names;  // the programs to take, by name; none for all
  std::string directory;           // "" for the current directory
  std::string group_file;          // -g: extract into this group file, "" for none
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
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    ArgumentMatch match = match_argument(PROGRAM, argument);
    switch (match.kind) {
      case ArgumentMatch::Kind::usage: print_usage(PROGRAM);
      case ArgumentMatch::Kind::operand:
        // The archive first, then the names of the programs to take.
        if (settings.archive_given) {
          settings.names.push_back(argument);
        } else {
          settings.archive = argument;
          settings.archive_given = true;
        }
        continue;
      case ArgumentMatch::Kind::value_follows:
        if (std::optional<std::string> value = next_value(arguments, i)) {
          match.value = std::move(*value);
          break;
        }
        bad_argument(argument);
      case ArgumentMatch::Kind::bad: bad_argument(argument);
      case ArgumentMatch::Kind::option: break;
    }
    switch (match.row->id) {
      case UNPACK_LIST: set_mode(Mode::list); break;
      case UNPACK_TEST: set_mode(Mode::test); break;
      case UNPACK_OVERWRITE: settings.overwrite = true; break;
      case UNPACK_QUIET: settings.quiet = true; break;
      case UNPACK_DIRECTORY: settings.directory = match.value; break;
      case UNPACK_GROUP: settings.group_file = match.value; break;
      default: bad_argument(argument);
    }
  }
  if (!settings.archive_given) fatal("No archive specified; type `PRGUNPACK -?' for help");
  if (!settings.group_file.empty()) {
    if (settings.mode != Mode::extract) {
      fatal("Options -g and -%c exclude each other; type `PRGUNPACK -?' for help",
            settings.mode == Mode::list ? 'l' : 't');
    }
    if (!settings.directory.empty()) fatal("Options -d and -g exclude each other; type `PRGUNPACK -?' for help");
  }
  return settings;
}

// The archive file as read from the disk, or why it cannot be read: the
// system's reason, with the file it concerns.
Result<core::ArchiveFile> read_archive_file(const std::string& path) {
  Result<core::ArchiveFile> file = core::read_archive_file(path.c_str());
  if (!file && file.error().code == ErrorCode::system) {
    Error error = std::move(file).error();
    error.message = format("Can't read archive `%s' : `%s'", shown_path(path).c_str(), error.message.c_str());
    return error;
  }
  return file;
}

// The same; one that cannot be read ends the run.
core::ArchiveFile read_archive(const std::string& path) { return take(read_archive_file(path)); }

// The archive read and the programs of the selection unpacked and checked;
// a fault ends the run. `selection` receives the programs, by index.
core::Archive load(const Settings& settings, std::vector<std::size_t>& selection, core::ArchiveFile* file = nullptr) {
  core::ArchiveFile read = read_archive(settings.archive);
  core::Archive archive;
  take(core::load_archive(archive, read.bytes, settings.names, selection));
  if (file != nullptr) *file = std::move(read);
  return archive;
}

void list(const Settings& settings) {
  if (!settings.quiet) print_text(core::listing_heading(settings.archive, core::TextForm::terminal));
  std::vector<std::size_t> selection;
  const core::Archive archive = load(settings, selection);
  print_text(core::listing_text(take(core::archive_listing(archive, selection)), core::TextForm::terminal));
}

void test(const Settings& settings) {
  const Result<core::ArchiveFile> file = read_archive_file(settings.archive);
  core::Archive archive;
  std::vector<std::size_t> selection;
  // The report holds every line up to the first fault (its heading alone
  // when the file cannot be read); the fault follows on standard error.
  const Status loaded = file ? core::load_archive(archive, file->bytes, settings.names, selection) : Status(file.error());
  if (!settings.quiet) {
    print_text(core::test_report(archive, settings.archive, core::TextForm::terminal, selection));
  }
  take(Status(loaded));
}

// Opens the directory files are written into; a failure ends the run.
void open_target(const std::string& directory, platform::TargetDirectory& target) {
  if (Status opened = platform::open_target_directory(directory, target); !opened) {
    fatal("Can't open directory `%s' : `%s'", shown_path(directory).c_str(), opened.error().message.c_str());
  }
}

// Refuses, before anything is written, a file that would replace the
// archive it comes from, and without -f any existing file.
void refuse_replacing(const Settings& settings, const platform::TargetDirectory& target, const std::string& name,
                      const std::string& shown, const core::ArchiveFile& file) {
  const platform::FileIdentity existing = platform::entry_identity(target, name);
  if (platform::same_file(existing, file.identity)) {
    fatal("File `%s' is the archive `%s' itself; extract into another directory", shown_path(shown).c_str(),
          shown_path(settings.archive).c_str());
  }
  if (existing.known && !settings.overwrite) {
    fatal("File `%s' already exists; use -f to overwrite it", shown_path(shown).c_str());
  }
}

// -g: the chosen programs into one group file, written whole or not at all.
void extract_group(const Settings& settings, const core::Archive& archive, const std::vector<std::size_t>& selection,
                   const core::ArchiveFile& file) {
  const std::string& shown = settings.group_file;
  const platform::PathParts parts = platform::split_path(shown);
  platform::TargetDirectory target;
  open_target(parts.directory, target);
  refuse_replacing(settings, target, parts.name, shown, file);
  const std::vector<std::uint8_t> group = take(core::group_file(archive, selection));
  if (!settings.quiet) {
    for (const std::size_t i : selection) {
      print_text(core::extracting_line(shown, archive.programs[i].program.name_text()));
    }
  }
  platform::FileBatch batch(target, settings.overwrite);
  if (Status written = platform::write_into_batch(batch, parts.name, group); !written) {
    fatal("Can't create file `%s' : `%s'", shown_path(shown).c_str(), written.error().message.c_str());
  }
  if (Status committed = platform::commit_batch(batch); !committed) {
    fatal("Can't create file `%s' : `%s'", shown_path(shown).c_str(), committed.error().message.c_str());
  }
  if (!settings.quiet) print_text(core::extracted_line(selection.size()));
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
  core::ArchiveFile file;
  std::vector<std::size_t> selection;
  // Everything is decoded and checked before the first file is written.
  const core::Archive archive = load(settings, selection, &file);
  if (!settings.group_file.empty()) {
    extract_group(settings, archive, selection, file);
    return;
  }

  const std::string directory = settings.directory.empty() ? "." : settings.directory;
  if (!settings.directory.empty()) {
    if (Status made = platform::create_directories(directory); !made) {
      fatal("Can't create directory `%s' : `%s'", shown_path(directory).c_str(), made.error().message.c_str());
    }
  }
  platform::TargetDirectory target;
  open_target(directory, target);

  std::vector<std::string> files;  // of the selection, in its order
  for (const std::size_t i : selection) {
    const core::FileName& chosen = archive.file_names[i];
    files.push_back(chosen.file);
    if (chosen.fix != core::NameFix::none && !quiet) {
      print("  Program `%s' is saved as `%s': its name %s\n",
            shown_text(archive.programs[i].program.name_text()).c_str(), shown_path(chosen.file).c_str(),
            chosen.fix == core::NameFix::unsafe ? "is not safe as a file name" : "is already taken");
    }
  }
  for (const std::string& name : files) {
    refuse_replacing(settings, target, name, platform::join_path(settings.directory, name), file);
  }
  // All or nothing: every file is written beside its target first, and only
  // when all are written are they renamed into place.
  platform::FileBatch batch(target, settings.overwrite);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string shown = shown_path(platform::join_path(settings.directory, files[k]));
    if (!quiet) print("Extracting `%s' ...\n", shown.c_str());
    if (Status written = platform::write_into_batch(batch, files[k], core::program_file(archive, selection[k]));
        !written) {
      fatal("Can't create file `%s' : `%s'", shown.c_str(), written.error().message.c_str());
    }
  }
  if (Status committed = platform::commit_batch(batch); !committed) {
    commit_failed(settings.directory, files, committed.error(), batch.committed);
  }
  if (!quiet) print_text(core::extracted_line(selection.size()));
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  if (asks_for_version(PROGRAM, arguments)) print_version(PROGRAM);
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
