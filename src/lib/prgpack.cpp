// The C interface over the packer, the program reader, the archive layout and
// the archive reader: the same functions the two tools are made of, without
// anything that prints or ends the process.
#define PRGPACK_BUILDING_LIBRARY
#include "lib/prgpack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/string_file.h"
#include "common/cli.h"
#include "common/console.h"
#include "common/program_entry.h"
#include "engine/engine.h"
#include "front/arguments.h"
#include "input/program_file.h"
#include "unpack/archive_reader.h"
#include "unpack/extract.h"
#include "unpack/report.h"

namespace engine = prgpack::engine;

static_assert(PRGPACK_NO_MEMORY == static_cast<int>(engine::PACK_NO_MEMORY));
static_assert(PRGPACK_TOO_MANY_FILES == static_cast<int>(engine::PACK_TOO_MANY_FILES));
static_assert(PRGPACK_INPUT_TOO_BIG == static_cast<int>(engine::PACK_INPUT_TOO_BIG));
static_assert(PRGPACK_OUTPUT_TOO_BIG == static_cast<int>(engine::PACK_OUTPUT_TOO_BIG));
static_assert(PRGPACK_SIZE_MISMATCH == static_cast<int>(engine::PACK_SIZE_MISMATCH));
static_assert(PRGPACK_NO_DATA == static_cast<int>(engine::PACK_NO_DATA));
static_assert(PRGPACK_DAMAGED == static_cast<int>(engine::PACK_DAMAGED));
static_assert(PRGPACK_NAME_KEPT == static_cast<int>(prgpack::unpack::NameFix::none));
static_assert(PRGPACK_NAME_UNSAFE == static_cast<int>(prgpack::unpack::NameFix::unsafe));
static_assert(PRGPACK_NAME_TAKEN == static_cast<int>(prgpack::unpack::NameFix::taken));

namespace {

// Messages are assigned in out-of-memory paths too: with this much room
// reserved up front, "Not enough memory" never needs an allocation.
constexpr std::size_t MESSAGE_RESERVE = 64;

}  // namespace

struct prgpack_packer {
  std::vector<prgpack::ProgramEntry> programs;  // in the order added
  bool with_comments = true;
  bool dense = false;
  bool fixed_time = false;
  std::int64_t time = 0;
  prgpack_progress_fn progress = nullptr;
  void* progress_user = nullptr;
  // From the last successful pack, by the order added; cleared when the
  // programs change.
  std::vector<std::int32_t> packed_sizes;
  std::string statistics;
  std::string message;
};

struct prgpack_archive {
  std::vector<std::uint8_t> image;
  prgpack::unpack::ArchiveContents contents;
  bool directory_read = false;
  std::size_t checked = 0;  // programs unpacked and found sound, from the first on
  // prgunpack's file name for each directory entry, and the fix it made.
  std::vector<std::string> file_names;
  std::vector<prgpack::unpack::NameFix> name_fixes;
  std::string message;
  std::string text;  // the last listing or test report
};

namespace {

using prgpack::InputList;
using prgpack::ProgramEntry;

// ---- The engine -------------------------------------------------------------
//
// Every call into the engine has a context of its own, so packers and
// archives may be used on several threads at once; the packer's progress
// callback gets the packer through the hook's user pointer.

void report_progress(std::int32_t per_mille, void* user) {
  const auto* packer = static_cast<const prgpack_packer*>(user);
  packer->progress(static_cast<int>(per_mille), packer->progress_user);
}

// ---- Helpers ------------------------------------------------------------

int fail(std::string& message, int status, std::string_view text) {
  message.assign(text.data(), text.size());
  return status;
}

int fail_from_text(std::string& message, int status, const std::string& text) {
  if (text == prgpack::MSG_NO_MEMORY) status = PRGPACK_NO_MEMORY;
  return fail(message, status, text);
}

// Runs one call of the interface: no exception leaves the library.
template <typename Body>
int guarded(std::string& message, Body&& body) {
  try {
    message.clear();
    return body();
  } catch (const std::bad_alloc&) {
    return fail(message, PRGPACK_NO_MEMORY, prgpack::MSG_NO_MEMORY);
  } catch (...) {
    return fail(message, PRGPACK_INTERNAL_ERROR, "Internal error");
  }
}

// A new packer or archive with the room for its messages reserved; null
// when memory is short.
template <typename Handle>
Handle* new_handle() {
  try {
    auto handle = std::make_unique<Handle>();
    handle->message.reserve(MESSAGE_RESERVE);
    return handle.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int give_bytes(const std::vector<std::uint8_t>& bytes, uint8_t** out, size_t* out_size) {
  auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (buffer == nullptr) return PRGPACK_NO_MEMORY;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  *out = buffer;
  *out_size = bytes.size();
  return PRGPACK_OK;
}

void clear_out(uint8_t** out, size_t* out_size) {
  if (out != nullptr) *out = nullptr;
  if (out_size != nullptr) *out_size = 0;
}

// The place of every program in the archive, by the order added: the order
// is the tool's insert_sorted, run over entries that carry only the name
// and, in `size`, the index the program was added at.
std::vector<std::size_t> archive_positions(const std::vector<ProgramEntry>& programs) {
  InputList keys;
  keys.reserve(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ProgramEntry key;
    key.name = programs[i].name;
    key.size = static_cast<std::int32_t>(i);
    prgpack::front::insert_sorted(std::move(key), keys);
  }
  std::vector<std::size_t> positions(programs.size());
  for (std::size_t k = 0; k < keys.size(); ++k) positions[static_cast<std::size_t>(keys[k].size)] = k;
  return positions;
}

void programs_changed(prgpack_packer* packer) {
  packer->packed_sizes.clear();
  packer->statistics.clear();
}

int add_entry(prgpack_packer* packer, ProgramEntry&& entry) {
  packer->programs.push_back(std::move(entry));
  programs_changed(packer);
  return PRGPACK_OK;
}

int pack(prgpack_packer* packer, const char* archive_name, uint8_t** out, size_t* out_size) {
  using namespace prgpack;
  std::string& message = packer->message;
  if (archive_name == nullptr || *archive_name == '\0') {
    return fail(message, PRGPACK_BAD_ARGUMENT, "No archive name given");
  }
  if (std::strlen(archive_name) > front::OUTPUT_NAME_MAX) {
    return fail(message, PRGPACK_BAD_ARGUMENT, front::MSG_OUTPUT_NAME_TOO_LONG);
  }
  const std::vector<ProgramEntry>& programs = packer->programs;
  if (programs.empty()) {
    return fail(message, PRGPACK_NO_DATA, engine::pack_error_text(engine::PACK_NO_DATA));
  }
  if (programs.size() > archive::MAX_PROGRAMS) {
    return fail(message, PRGPACK_TOO_MANY_FILES, archive::MSG_TOO_MANY_FILES);
  }

  // The programs in archive order, as build_archive receives them.
  const std::vector<std::size_t> positions = archive_positions(programs);
  InputList list(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) list[positions[i]] = programs[i];
  engine::PackOptions options;
  options.dense = packer->dense;
  if (packer->progress != nullptr) {
    options.progress = report_progress;
    options.progress_user = packer;
  }
  const archive::ArchiveImage made = archive::make_archive_image(list, packer->with_comments, options);
  switch (made.failed) {
    case archive::ImageStage::compress: return fail(message, made.engine_error, made.message);
    case archive::ImageStage::verify: return fail_from_text(message, PRGPACK_INTERNAL_ERROR, made.message);
    case archive::ImageStage::layout: return fail_from_text(message, PRGPACK_ARCHIVE_TOO_BIG, made.message);
    case archive::ImageStage::done: break;
  }
  std::vector<std::int32_t> stream_bytes;
  {
    engine::DecodeContext decoder;
    prgpack::Result<std::vector<std::int32_t>> bytes = engine::packed_stream_bytes(decoder, made.packed);
    if (!bytes || bytes->size() != list.size()) {
      if (!bytes && bytes.error().code == engine::PACK_NO_MEMORY) throw std::bad_alloc();
      return fail(message, PRGPACK_INTERNAL_ERROR, "Internal error: the packed stream's directory is damaged");
    }
    stream_bytes = std::move(bytes).value();
  }

  // The time is taken once the archive is laid out, as the tool takes it
  // just before it writes the file.
  const std::tm stamp = packer->fixed_time ? archive::utc_time(packer->time) : archive::stamp_now();
  const std::vector<std::uint8_t> file = archive::string_file_bytes(made.image, archive_name, stamp);

  std::vector<std::int32_t> sizes(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) sizes[i] = stream_bytes[positions[i]];
  std::string statistics = archive::statistics_line(made.input_total, list.size(), made.image.size());
  if (give_bytes(file, out, out_size) != PRGPACK_OK) {
    return fail(message, PRGPACK_NO_MEMORY, MSG_NO_MEMORY);
  }
  packer->packed_sizes = std::move(sizes);
  packer->statistics = std::move(statistics);
  return PRGPACK_OK;
}

// ---- Archive reports ----------------------------------------------------

// Whether the last load found no fault: the directory read and every
// program checked.
bool sound(const prgpack_archive& archive) {
  return archive.directory_read && archive.checked == archive.contents.programs.size();
}
//
// prgunpack's -l and -t texts, with names and comments as stored.

std::string listing(prgpack_archive& archive, const char* archive_name) {
  using namespace prgpack::unpack;
  std::string text = listing_heading(archive_name);
  if (!sound(archive)) return text;
  const std::string error = append_listing(archive.image, archive.contents, TextForm::stored, text);
  if (!error.empty()) archive.message = error;
  return text;
}

// The lines -t has printed when it stops where the last load stopped.
std::string test_report(const prgpack_archive& archive, const char* archive_name) {
  using namespace prgpack::unpack;
  std::string text = test_heading(archive_name);
  if (!archive.directory_read) return text;
  text += test_directory_line(archive.contents.programs.size());
  for (std::size_t i = 0; i < archive.checked; ++i) {
    text += test_program_line(i, archive.contents.programs[i], TextForm::stored);
  }
  if (sound(archive)) text += test_end_line(archive_name);
  return text;
}

// The report `make` builds, kept in the archive until its next report;
// null when memory is short.
template <typename Make>
const char* kept_text(prgpack_archive* archive, Make&& make) {
  try {
    archive->text = make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return archive->text.c_str();
}

int load(prgpack_archive* archive, std::span<const std::uint8_t> file) {
  using namespace prgpack::unpack;
  archive->image.clear();
  archive->contents = ArchiveContents{};
  archive->directory_read = false;
  archive->checked = 0;
  archive->file_names.clear();
  archive->name_fixes.clear();
  // prgunpack reads no more than a string file can reach.
  file = file.first(std::min(file.size(), MAX_STRING_FILE_SIZE));

  std::string error = read_string_file(file, archive->image);
  if (!error.empty()) return fail_from_text(archive->message, PRGPACK_BAD_ARCHIVE, error);
  error = read_directory(archive->image, archive->contents);
  if (!error.empty()) return fail_from_text(archive->message, PRGPACK_BAD_ARCHIVE, error);
  archive->directory_read = true;
  std::vector<std::string> taken;
  for (const ArchiveProgram& p : archive->contents.programs) {
    FileName chosen = choose_file_name(p.program.name_text(), taken);
    archive->file_names.push_back(chosen.stem + std::string(PROGRAM_FILE_SUFFIX));
    archive->name_fixes.push_back(chosen.fix);
  }
  for (std::size_t i = 0; i < archive->contents.programs.size(); ++i) {
    error = unpack_program(archive->image, i, archive->contents);
    if (!error.empty()) return fail_from_text(archive->message, PRGPACK_BAD_ARCHIVE, error);
    archive->checked = i + 1;
  }
  return PRGPACK_OK;
}

const prgpack::unpack::ArchiveProgram* directory_program(const prgpack_archive* archive, std::size_t index) {
  if (archive == nullptr || !archive->directory_read || index >= archive->contents.programs.size()) {
    return nullptr;
  }
  return &archive->contents.programs[index];
}

const ProgramEntry* packer_program(const prgpack_packer* packer, std::size_t index) {
  if (packer == nullptr || index >= packer->programs.size()) return nullptr;
  return &packer->programs[index];
}

}  // namespace

// ---- The interface --------------------------------------------------------

extern "C" {

const char* prgpack_status_text(int status) {
  switch (status) {
    case PRGPACK_OK: return "No error";
    case PRGPACK_BAD_PROGRAM: return "The program file is refused";
    case PRGPACK_ARCHIVE_TOO_BIG: return "The archive is too big for a string variable";
    case PRGPACK_BAD_ARCHIVE: return "The archive is damaged or not a prgpack archive";
    case PRGPACK_INTERNAL_ERROR: return "Internal error";
    case PRGPACK_BAD_ARGUMENT: return "Bad argument";
    default:
      if (status >= PRGPACK_NO_MEMORY && status <= PRGPACK_DAMAGED) {
        return prgpack::engine::pack_error_text(status);
      }
      return "Unknown status";
  }
}

const char* prgpack_version(void) { return prgpack::cli::VERSION; }

void prgpack_free(void* buffer) { std::free(buffer); }

prgpack_packer* prgpack_packer_new(void) { return new_handle<prgpack_packer>(); }

void prgpack_packer_free(prgpack_packer* packer) { delete packer; }

int prgpack_packer_add_file(prgpack_packer* packer, const uint8_t* bytes, size_t size) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  return guarded(packer->message, [&]() -> int {
    if (bytes == nullptr && size != 0) return fail(packer->message, PRGPACK_BAD_ARGUMENT, "No file bytes given");
    ProgramEntry entry;
    const std::string error =
        prgpack::input::parse_program(std::span<const std::uint8_t>(bytes, size), entry);
    if (!error.empty()) return fail_from_text(packer->message, PRGPACK_BAD_PROGRAM, error);
    return add_entry(packer, std::move(entry));
  });
}

int prgpack_packer_add_program(prgpack_packer* packer, const char* name, const uint8_t* data, size_t size) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  return guarded(packer->message, [&]() -> int {
    using namespace prgpack::input;
    std::string& message = packer->message;
    if (name == nullptr) return fail(message, PRGPACK_BAD_ARGUMENT, "No program name given");
    const std::size_t name_length = std::strlen(name);
    if (name_length > TIGL_NAME_SIZE) {
      return fail(message, PRGPACK_BAD_ARGUMENT, "Program name longer than 8 characters");
    }
    if (data == nullptr && size != 0) return fail(message, PRGPACK_BAD_ARGUMENT, "No program data given");
    // The reader's checks on the variable data, in its order.
    if (size > MAX_PROGRAM_SIZE) return fail(message, PRGPACK_BAD_PROGRAM, MSG_TOO_BIG);
    const std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    const auto comment = locate_comment(bytes, error);
    if (!comment) return fail(message, PRGPACK_BAD_PROGRAM, error);
    ProgramEntry entry;
    std::copy_n(name, name_length, entry.name.begin());
    entry.data.assign(bytes.begin(), bytes.end());
    entry.size = static_cast<std::int32_t>(size);
    entry.comment = *comment;
    return add_entry(packer, std::move(entry));
  });
}

int prgpack_packer_remove(prgpack_packer* packer, size_t index) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (index >= packer->programs.size()) {
    return fail(packer->message, PRGPACK_BAD_ARGUMENT, "No program with that index");
  }
  packer->message.clear();
  packer->programs.erase(packer->programs.begin() + static_cast<std::ptrdiff_t>(index));
  programs_changed(packer);
  return PRGPACK_OK;
}

size_t prgpack_packer_count(const prgpack_packer* packer) {
  return packer == nullptr ? 0 : packer->programs.size();
}

const char* prgpack_packer_name(const prgpack_packer* packer, size_t index) {
  const ProgramEntry* program = packer_program(packer, index);
  return program == nullptr ? nullptr : program->name.data();
}

const char* prgpack_packer_comment(const prgpack_packer* packer, size_t index) {
  const ProgramEntry* program = packer_program(packer, index);
  return program == nullptr ? nullptr : program->comment_text().data();
}

size_t prgpack_packer_size(const prgpack_packer* packer, size_t index) {
  const ProgramEntry* program = packer_program(packer, index);
  return program == nullptr ? 0 : static_cast<size_t>(program->size);
}

size_t prgpack_packer_position(const prgpack_packer* packer, size_t index) {
  if (packer_program(packer, index) == nullptr) return static_cast<size_t>(-1);
  try {
    return archive_positions(packer->programs)[index];
  } catch (const std::bad_alloc&) {
    return static_cast<size_t>(-1);
  }
}

void prgpack_packer_set_comments(prgpack_packer* packer, int with_comments) {
  if (packer == nullptr) return;
  packer->with_comments = with_comments != 0;
}

void prgpack_packer_set_dense(prgpack_packer* packer, int dense) {
  if (packer == nullptr) return;
  packer->dense = dense != 0;
}

void prgpack_packer_set_time(prgpack_packer* packer, int64_t seconds_since_epoch_utc) {
  if (packer == nullptr) return;
  packer->fixed_time = true;
  packer->time = seconds_since_epoch_utc;
}

void prgpack_packer_set_progress(prgpack_packer* packer, prgpack_progress_fn fn, void* user) {
  if (packer == nullptr) return;
  packer->progress = fn;
  packer->progress_user = user;
}

int prgpack_packer_pack(prgpack_packer* packer, const char* archive_name, uint8_t** out, size_t* out_size) {
  clear_out(out, out_size);
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (out == nullptr || out_size == nullptr) {
    return fail(packer->message, PRGPACK_BAD_ARGUMENT, "No place for the archive given");
  }
  programs_changed(packer);
  return guarded(packer->message, [&]() -> int { return pack(packer, archive_name, out, out_size); });
}

size_t prgpack_packer_packed_size(const prgpack_packer* packer, size_t index) {
  if (packer == nullptr || index >= packer->packed_sizes.size()) return 0;
  return static_cast<size_t>(packer->packed_sizes[index]);
}

const char* prgpack_packer_statistics(const prgpack_packer* packer) {
  return packer == nullptr ? "" : packer->statistics.c_str();
}

const char* prgpack_packer_message(const prgpack_packer* packer) {
  return packer == nullptr ? "" : packer->message.c_str();
}

prgpack_archive* prgpack_archive_new(void) { return new_handle<prgpack_archive>(); }

void prgpack_archive_free(prgpack_archive* archive) { delete archive; }

int prgpack_archive_load(prgpack_archive* archive, const uint8_t* bytes, size_t size) {
  if (archive == nullptr) return PRGPACK_BAD_ARGUMENT;
  const int status = guarded(archive->message, [&]() -> int {
    if (bytes == nullptr && size != 0) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No archive bytes given");
    }
    return load(archive, std::span<const std::uint8_t>(bytes, size));
  });
  if (status == PRGPACK_NO_MEMORY) {
    // Nothing half-read stays visible.
    archive->directory_read = false;
    archive->checked = 0;
  }
  return status;
}

const char* prgpack_archive_message(const prgpack_archive* archive) {
  return archive == nullptr ? "" : archive->message.c_str();
}

size_t prgpack_archive_count(const prgpack_archive* archive) {
  return archive == nullptr || !archive->directory_read ? 0 : archive->contents.programs.size();
}

size_t prgpack_archive_checked(const prgpack_archive* archive) {
  return archive == nullptr ? 0 : archive->checked;
}

const char* prgpack_archive_name(const prgpack_archive* archive, size_t index) {
  const auto* p = directory_program(archive, index);
  return p == nullptr ? nullptr : p->program.name.data();
}

int prgpack_archive_comment_stored(const prgpack_archive* archive, size_t index) {
  const auto* p = directory_program(archive, index);
  return p != nullptr && p->comment_stored ? 1 : 0;
}

const char* prgpack_archive_comment(const prgpack_archive* archive, size_t index) {
  const auto* p = directory_program(archive, index);
  return p == nullptr ? nullptr : p->stored_comment.c_str();
}

const char* prgpack_archive_file_name(const prgpack_archive* archive, size_t index) {
  if (directory_program(archive, index) == nullptr || index >= archive->file_names.size()) return nullptr;
  return archive->file_names[index].c_str();
}

int prgpack_archive_name_fix(const prgpack_archive* archive, size_t index) {
  if (directory_program(archive, index) == nullptr || index >= archive->name_fixes.size()) return 0;
  return static_cast<int>(archive->name_fixes[index]);
}

size_t prgpack_archive_size(const prgpack_archive* archive, size_t index) {
  if (archive == nullptr || index >= archive->checked) return 0;
  return static_cast<size_t>(archive->contents.programs[index].program.size);
}

int prgpack_archive_program_file(prgpack_archive* archive, size_t index, uint8_t** out, size_t* out_size) {
  clear_out(out, out_size);
  if (archive == nullptr) return PRGPACK_BAD_ARGUMENT;
  return guarded(archive->message, [&]() -> int {
    if (out == nullptr || out_size == nullptr) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No place for the program file given");
    }
    if (index >= archive->checked) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No checked program with that index");
    }
    const auto bytes = prgpack::unpack::program_file_bytes(archive->contents.programs[index].program);
    if (give_bytes(bytes, out, out_size) != PRGPACK_OK) {
      return fail(archive->message, PRGPACK_NO_MEMORY, prgpack::MSG_NO_MEMORY);
    }
    return PRGPACK_OK;
  });
}

const char* prgpack_archive_listing(prgpack_archive* archive, const char* archive_name) {
  if (archive == nullptr || archive_name == nullptr) return nullptr;
  return kept_text(archive, [&] { return listing(*archive, archive_name); });
}

const char* prgpack_archive_test_report(prgpack_archive* archive, const char* archive_name) {
  if (archive == nullptr || archive_name == nullptr) return nullptr;
  return kept_text(archive, [&] { return test_report(*archive, archive_name); });
}

}  // extern "C"
