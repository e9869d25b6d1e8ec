// prgunpack: lists, tests and extracts the programs of a prgpack archive.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/banner.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/safe_write.h"
#include "cli/arguments.h"
#include "archive/read.h"
#include "core/file_names.h"
#include "core/report.h"

namespace prgpack::unpack {

namespace {

enum class Mode { extract, list, test };

struct Settings {
  Mode mode = Mode::extract;
  bool mode_given = false;
  std::string archive;
  bool archive_given = false;
  std::string directory;  // "" for the current directory
  bool overwrite = false;
};

constexpr const char* usage_lines[] = {
    "PRGUNPACK archive [-l | -t] [-d<dir>] [-f]",
    "  archive    Name of a TI-Graph Link *.92s string variable made by PRGPACK.",
    "             Without -l or -t every program is extracted to a file NAME.92p.",
    "  -l         List the programs of the archive.",
    "  -t         Test the archive: check every field and unpack every program.",
    "  -d<dir>    Extract into the directory <dir> (created when missing) instead",
    "             of the current directory.",
    "  -f         Overwrite existing files when extracting.",
};

constexpr cli::ProgramText PROGRAM = {"prgunpack", "PRGUNPACK v1.00 for KVL II", usage_lines};

[[noreturn]] void bad_argument(const std::string& argument) {
  fatal("Bad argument: `%s'; type `PRGUNPACK -?' for help", argument.c_str());
}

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
    if (argument.empty() || argument[0] != '-') {
      if (settings.archive_given) {
        fatal("More than one archive specified: `%s'; type `PRGUNPACK -?' for help", argument.c_str());
      }
      settings.archive = argument;
      settings.archive_given = true;
      continue;
    }
    const std::string_view option = std::string_view(argument).substr(1);
    if (option == "l") {
      set_mode(Mode::list);
    } else if (option == "t") {
      set_mode(Mode::test);
    } else if (option == "f") {
      settings.overwrite = true;
    } else if (cli::is_help_option(argument)) {
      cli::print_usage(PROGRAM);
    } else if (option.size() > 1 && option[0] == 'd') {
      settings.directory = option.substr(1);
    } else {
      bad_argument(argument);
    }
  }
  if (!settings.archive_given) fatal("No archive specified; type `PRGUNPACK -?' for help");
  return settings;
}

// The archive's image: the file is read only as far as a string file can
// reach, so that a device or a huge file is never read without end.
// `identity`, when given, receives which file was read.
std::vector<std::uint8_t> load_image(const std::string& path, FileIdentity* identity = nullptr) {
  FileHandle file = open_for_reading(path.c_str());
  if (!file) fatal("%s", system_error_text(last_system_error()).c_str());
  if (identity != nullptr) *identity = identity_of_open_file(file.get());
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(MAX_STRING_FILE_SIZE);
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  }
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) fatal("%s", system_error_text(last_system_error()).c_str());
  bytes.resize(got);
  std::vector<std::uint8_t> image;
  const std::string error = read_string_file(bytes, image);
  if (!error.empty()) fatal("%s", error.c_str());
  return image;
}

// The image and its checked contents; a damaged archive ends the run.
ArchiveContents load_archive(const std::string& path, std::vector<std::uint8_t>& image,
                             FileIdentity* identity = nullptr) {
  image = load_image(path, identity);
  ArchiveContents contents;
  const std::string error = read_archive(image, contents);
  if (!error.empty()) fatal("%s", error.c_str());
  return contents;
}

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

// A name or comment from the archive, as the terminal may show it.
void print_text(std::string_view text) { print(terminal_text(text)); }

void list(const Settings& settings) {
  print(listing_heading(settings.archive.c_str()));
  std::vector<std::uint8_t> image;
  const ArchiveContents contents = load_archive(settings.archive, image);
  std::string text;
  const std::string error = append_listing(image, contents, TextForm::terminal, text);
  if (!error.empty()) fatal("%s", error.c_str());
  print(text);
}

void test(const Settings& settings) {
  print(test_heading(settings.archive.c_str()));
  const std::vector<std::uint8_t> image = load_image(settings.archive);
  ArchiveContents contents;
  std::string error = read_directory(image, contents);
  if (!error.empty()) fatal("%s", error.c_str());
  print(test_directory_line(contents.programs.size()));
  for (std::size_t i = 0; i < contents.programs.size(); ++i) {
    // Lines already printed stay visible when a later program fails.
    flush_standard_output();
    error = unpack_program(image, i, contents);
    if (!error.empty()) fatal("%s", error.c_str());
    print(test_program_line(i, contents.programs[i], TextForm::terminal));
  }
  print(test_end_line(settings.archive.c_str()));
}

void extract(const Settings& settings) {
  std::printf("Extracting from `%s' ...\n", settings.archive.c_str());
  std::vector<std::uint8_t> image;
  FileIdentity archive_file;
  const ArchiveContents contents = load_archive(settings.archive, image, &archive_file);

  // Everything is decoded and checked before the first file is written.
  const std::string directory = settings.directory.empty() ? "." : settings.directory;
  if (!settings.directory.empty()) {
    if (const int error = create_directories(directory); error != 0) {
      fatal("Can't create directory `%s' : `%s'", directory.c_str(), system_error_text(error).c_str());
    }
  }
  TargetDirectory target;
  if (const int error = open_target_directory(directory, target); error != 0) {
    fatal("Can't open directory `%s' : `%s'", directory.c_str(), system_error_text(error).c_str());
  }

  std::vector<std::string> taken;
  std::vector<std::string> files;
  for (const ArchiveProgram& p : contents.programs) {
    const FileName chosen = choose_file_name(p.program.name_text(), taken);
    files.push_back(chosen.stem + std::string(PROGRAM_FILE_SUFFIX));
    if (chosen.fix != NameFix::none) {
      std::fputs("  Program `", stdout);
      print_text(p.program.name_text());
      std::printf("' is saved as `%s': its name %s\n", files.back().c_str(),
                  chosen.fix == NameFix::unsafe ? "is not safe as a file name" : "is already taken");
    }
  }
  // Refuse before anything is written: a program must not replace the
  // archive it comes from, and without -f no existing file is replaced.
  for (const std::string& file : files) {
    const FileIdentity existing = entry_identity(target, file);
    if (same_file(existing, archive_file)) {
      fatal("File `%s' is the archive `%s' itself; extract into another directory",
            join_path(settings.directory, file).c_str(), settings.archive.c_str());
    }
    if (existing.known && !settings.overwrite) {
      fatal("File `%s' already exists; use -f to overwrite it", join_path(settings.directory, file).c_str());
    }
  }
  // All or nothing: every file is written beside its target first, and only
  // when all are written are they renamed into place.
  FileBatch batch(target, settings.overwrite);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string shown = join_path(settings.directory, files[i]);
    std::printf("Extracting `%s' ...\n", shown.c_str());
    const int error = write_into_batch(batch, files[i], program_file_bytes(contents.programs[i].program));
    if (error != 0) fatal("Can't create file `%s' : `%s'", shown.c_str(), system_error_text(error).c_str());
  }
  std::size_t failed = 0;
  if (const int error = commit_batch(batch, failed); error != 0) {
    fatal("Can't create file `%s' : `%s'", join_path(settings.directory, files[failed]).c_str(),
          system_error_text(error).c_str());
  }
  std::printf("  %zu program%s extracted.\n", files.size(), files.size() == 1 ? "" : "s");
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  if (cli::asks_for_version(arguments)) cli::print_version(PROGRAM);
  cli::print_banner(PROGRAM);
  const Settings settings = parse_arguments(arguments);
  switch (settings.mode) {
    case Mode::list: list(settings); break;
    case Mode::test: test(settings); break;
    case Mode::extract: extract(settings); break;
  }
  return 0;
}

}  // namespace prgpack::unpack

int main(int argc, char** argv) {
  prgpack::end_on_memory_exhaustion();
  prgpack::prepare_console();
  prgpack::prepare_safe_writes("prgunpack");
  // Response files are expanded as for prgpack.
  const std::vector<std::string> arguments = prgpack::front::prepare_arguments(argc, argv);
  const int status = prgpack::unpack::run(arguments);
  prgpack::flush_standard_output();
  return status;
}
