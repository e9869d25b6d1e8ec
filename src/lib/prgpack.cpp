// The C interface: a thin translation of the core (src/core), the same
// calls the two programs are made of. A status is the core's error code,
// a message the core's message; nothing here prints or ends the process.
#define PRGPACK_BUILDING_LIBRARY
#include "lib/prgpack.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.h"
#include "common/text.h"
#include "core/archive.h"
#include "core/inputs.h"
#include "core/packer.h"
#include "core/report.h"
#include "core/version.h"

namespace core = prgpack::core;
using prgpack::Error;
using prgpack::ErrorCode;
using prgpack::ProgramEntry;
using prgpack::Result;
using prgpack::Status;

static_assert(PRGPACK_NO_MEMORY == static_cast<int>(ErrorCode::no_memory));
static_assert(PRGPACK_TOO_MANY_FILES == static_cast<int>(ErrorCode::too_many_files));
static_assert(PRGPACK_INPUT_TOO_BIG == static_cast<int>(ErrorCode::input_too_big));
static_assert(PRGPACK_OUTPUT_TOO_BIG == static_cast<int>(ErrorCode::output_too_big));
static_assert(PRGPACK_SIZE_MISMATCH == static_cast<int>(ErrorCode::size_mismatch));
static_assert(PRGPACK_NO_DATA == static_cast<int>(ErrorCode::no_data));
static_assert(PRGPACK_DAMAGED == static_cast<int>(ErrorCode::damaged));
static_assert(PRGPACK_BAD_PROGRAM == static_cast<int>(ErrorCode::bad_program));
static_assert(PRGPACK_ARCHIVE_TOO_BIG == static_cast<int>(ErrorCode::archive_too_big));
static_assert(PRGPACK_BAD_ARCHIVE == static_cast<int>(ErrorCode::bad_archive));
static_assert(PRGPACK_INTERNAL_ERROR == static_cast<int>(ErrorCode::internal));
static_assert(PRGPACK_BAD_ARGUMENT == static_cast<int>(ErrorCode::bad_argument));
static_assert(PRGPACK_BUSY == static_cast<int>(ErrorCode::busy));
static_assert(PRGPACK_CANCELLED == static_cast<int>(ErrorCode::cancelled));
static_assert(PRGPACK_NAME_KEPT == static_cast<int>(core::NameFix::none));
static_assert(PRGPACK_NAME_UNSAFE == static_cast<int>(core::NameFix::unsafe));
static_assert(PRGPACK_NAME_TAKEN == static_cast<int>(core::NameFix::taken));
// The header's limits are the core's.
static_assert(PRGPACK_MAX_PROGRAMS == core::MAX_PROGRAMS);
static_assert(PRGPACK_MAX_PROGRAM_SIZE == core::MAX_PROGRAM_SIZE);
static_assert(PRGPACK_MAX_IMAGE_SIZE == core::MAX_IMAGE_SIZE);
static_assert(PRGPACK_MAX_ARCHIVE_NAME == core::ARCHIVE_NAME_MAX);
static_assert(PRGPACK_MAX_NAME == core::NAME_SIZE_MAX);
static_assert(PRGPACK_MAX_PROGRAM_FILE == core::MAX_PROGRAM_FILE_SIZE);
static_assert(PRGPACK_MAX_ARCHIVE_FILE == core::MAX_ARCHIVE_FILE_SIZE);
static_assert(PRGPACK_MAX_INPUT_FILE == core::MAX_INPUT_FILE_SIZE);
// The header's version is the project's (the build defines the latter).
static_assert(PRGPACK_VERSION_MAJOR == PRGPACK_PROJECT_VERSION_MAJOR &&
                  PRGPACK_VERSION_MINOR == PRGPACK_PROJECT_VERSION_MINOR &&
                  PRGPACK_VERSION_PATCH == PRGPACK_PROJECT_VERSION_PATCH,
              "prgpack.h's PRGPACK_VERSION_* differ from the project's version");
// A program's comment is handed out as a pointer into its data, which must
// stay where it is when the programs' vector grows or closes up.
static_assert(std::is_nothrow_move_constructible_v<core::PackerProgram> &&
              std::is_nothrow_move_assignable_v<core::PackerProgram>);

namespace {

// Messages are assigned in out-of-memory paths too: with this much room
// reserved up front, "Not enough memory" never needs an allocation.
constexpr std::size_t MESSAGE_RESERVE = 64;

constexpr std::size_t NO_INDEX = static_cast<std::size_t>(-1);

// What the interface hands out of each program, where it stays while the
// program does: the programs themselves move when their vector grows.
struct Shown {
  std::array<char, core::NAME_SIZE_MAX + 1> name;
  std::string source;  // the file it was added from, "" for none
};

}  // namespace

struct prgpack_packer {
  core::Packer packer;  // the programs in the order added, and the settings
  // Each program's name and file, by the order added.
  std::vector<std::unique_ptr<Shown>> shown;
  prgpack_progress_fn progress = nullptr;
  void* progress_user = nullptr;
  // From the last successful pack, by the order added; kept until the next
  // pack ends or the programs change.
  std::vector<std::int32_t> packed_sizes;
  std::string statistics;
  std::uint64_t image_size = 0;  // of the last pack's image, or of the one too big to be made
  bool packed = false;           // the last pack made an archive
  // What prgpack would print for the adds and packs so far, and the last
  // warnings asked for.
  std::string transcript;
  std::string warnings;
  std::string message;
  std::size_t failed_index = NO_INDEX;
  // Set while prgpack_packer_pack runs: calls from the progress callback
  // that would change the packer are refused. Both flags change under
  // run_mutex, so that a cancel from another thread reaches this pack and
  // never the next one.
  std::atomic<bool> packing{false};
  std::atomic<bool> cancel{false};  // the engine looks at it (PackSettings::cancel)
  std::mutex run_mutex;
};

struct prgpack_archive {
  core::Archive archive;
  core::TextForm form = core::TextForm::stored;  // of the listing and the test report
  std::string message;
  std::string load_message;  // why the last load stopped
  // Each report in a string of its own, so that both may be shown at once.
  std::string listing;
  std::string test_report;
};

namespace {

// ---- Statuses and messages ----------------------------------------------

int fail(std::string& message, int status, std::string_view text) {
  message.assign(text.data(), text.size());
  return status;
}

// The status of a core Error: its code, which the status codes mirror. The
// core reads and writes no file for the library, so no system error
// reaches here.
int fail(std::string& message, const Error& error) {
  const int code = static_cast<int>(error.code);
  return fail(message, code <= PRGPACK_CANCELLED ? code : PRGPACK_INTERNAL_ERROR, error.message);
}

int status_of(std::string& message, const Status& status) {
  return status ? PRGPACK_OK : fail(message, status.error());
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

int give_bytes(std::span<const std::uint8_t> bytes, uint8_t** out, size_t* out_size) {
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

// ---- Packing ------------------------------------------------------------

// The engine's progress hook: it reaches the packer's callback through the
// hook's user pointer.
void report_progress(std::int32_t per_mille, void* user) {
  const auto* packer = static_cast<const prgpack_packer*>(user);
  packer->progress(static_cast<int>(per_mille), packer->progress_user);
}

void programs_changed(prgpack_packer* packer) {
  packer->packed_sizes.clear();
  packer->statistics.clear();
  packer->image_size = 0;
  packer->packed = false;
}

// While a pack runs, its progress callback may read the packer, not change it.
bool busy(const prgpack_packer* packer) { return packer->packing.load(std::memory_order_relaxed); }

// One call of add_file, add_program or add_input: `read` gives the programs
// through the core, `source` names the file they come from ("" for none).
// They are added all or none, and each one's name and file are copied where
// they stay; the room for the copies is made first. A failure names the
// index the program at fault would have had.
template <typename Read>
int add(prgpack_packer* packer, std::string_view source, std::size_t* added, Read&& read) {
  if (added != nullptr) *added = 0;
  const std::size_t before = packer->packer.programs.size();
  packer->failed_index = NO_INDEX;
  const int status = guarded(packer->message, [&]() -> int {
    Result<core::InputFile> input = read();
    if (!input) {
      packer->transcript += core::loading_line(source);
      packer->failed_index = before;
      return fail(packer->message, input.error());
    }
    std::vector<std::unique_ptr<Shown>> copies;
    for (const core::InputProgram& program : input->programs) {
      if (program.use != core::InputProgram::Use::program) continue;
      copies.push_back(std::make_unique<Shown>(Shown{program.program.name, std::string(source)}));
    }
    packer->shown.reserve(packer->shown.size() + copies.size());
    std::vector<core::InputLine> lines;
    const Result<core::AddedInput> done = core::add_input(packer->packer, std::move(input).value(), source, lines);
    for (const core::InputLine& line : lines) packer->transcript += line.text;
    if (!done) {
      packer->failed_index = done.error().program;
      return fail(packer->message, done.error());
    }
    // The copies follow the programs: those replaced go, the new ones join
    // at the end (the room is there: no allocation).
    for (std::size_t k = 0; k < done->count(); ++k) {
      for (const std::size_t i : done->replaced_at[k]) {
        packer->shown.erase(packer->shown.begin() + static_cast<std::ptrdiff_t>(i));
      }
      packer->shown.push_back(std::move(copies[k]));
    }
    programs_changed(packer);
    if (added != nullptr) *added = done->count();
    return PRGPACK_OK;
  });
  if (status == PRGPACK_NO_MEMORY) packer->failed_index = before;
  return status;
}

// Marks the packer as packing for the duration of one pack, with no cancel.
class PackRun {
 public:
  explicit PackRun(prgpack_packer& packer) : packer_(packer) {
    const std::lock_guard lock(packer_.run_mutex);
    packer_.cancel.store(false);
    packer_.packing.store(true);
  }
  ~PackRun() {
    const std::lock_guard lock(packer_.run_mutex);
    packer_.packing.store(false);
    packer_.cancel.store(false);
  }
  PackRun(const PackRun&) = delete;
  PackRun& operator=(const PackRun&) = delete;

 private:
  prgpack_packer& packer_;
};

int pack(prgpack_packer* packer, const char* archive_name, uint8_t** out, size_t* out_size) {
  std::string& message = packer->message;
  if (archive_name == nullptr) {
    programs_changed(packer);
    return fail(message, PRGPACK_BAD_ARGUMENT, core::MSG_NO_ARCHIVE_NAME);
  }
  core::PackReport report;
  Result<core::PackedArchive> packed = [&] {
    const PackRun running(*packer);
    return core::pack(packer->packer, archive_name, &report);
  }();
  // The last pack's figures stayed readable until now.
  programs_changed(packer);
  if (!packed) {
    const Error& error = packed.error();
    if (error.names_program()) packer->failed_index = error.program;
    if (error.code == ErrorCode::archive_too_big) packer->image_size = report.image_size;
    return fail(message, error);
  }
  const std::string lines = core::progress_done_line(packer->packer.programs.size()) +
                           core::creating_line(archive_name) + packed->statistics;
  if (give_bytes(packed->file, out, out_size) != PRGPACK_OK) {
    return fail(message, PRGPACK_NO_MEMORY, prgpack::MSG_NO_MEMORY);
  }
  packer->packed_sizes = std::move(packed->packed_sizes);
  packer->statistics = std::move(packed->statistics);
  packer->image_size = packed->image_size;
  packer->packed = true;
  try {
    packer->transcript += lines;
  } catch (const std::bad_alloc&) {
    // The archive is the caller's already; the transcript merely lacks the lines.
  }
  return PRGPACK_OK;
}

const ProgramEntry* packer_program(const prgpack_packer* packer, std::size_t index) {
  if (packer == nullptr || index >= packer->packer.programs.size()) return nullptr;
  return &packer->packer.programs[index].program;
}

// ---- Reading archives ---------------------------------------------------

int load(prgpack_archive* handle, std::span<const std::uint8_t> file) {
  if (const Status loaded = core::load_archive(handle->archive, file); !loaded) {
    return fail(handle->message, loaded.error());
  }
  return PRGPACK_OK;
}

// prgunpack's -l and -t texts, with names and comments as stored.

std::string listing(prgpack_archive& handle, const char* archive_name) {
  std::string text = core::listing_heading(archive_name, handle.form);
  if (!core::archive_sound(handle.archive)) return text;
  const Result<core::Listing> listing = core::archive_listing(handle.archive);
  if (!listing) {
    if (listing.error().code == ErrorCode::no_memory) throw std::bad_alloc();
    handle.message = listing.error().message;
    return text;
  }
  return text + core::listing_text(*listing, handle.form);
}

// The report `make` builds, kept in `text` until the next report of its
// kind; null when memory is short.
template <typename Make>
const char* kept_text(std::string& text, Make&& make) {
  try {
    text = make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return text.c_str();
}

// Gives a copy of what `make` makes of checked program `index` (its file or
// its data, `what`) through out.
template <typename Make>
int give_program(prgpack_archive* archive, std::size_t index, uint8_t** out, size_t* out_size, const char* what,
                 Make&& make) {
  clear_out(out, out_size);
  if (archive == nullptr) return PRGPACK_BAD_ARGUMENT;
  return guarded(archive->message, [&]() -> int {
    if (out == nullptr || out_size == nullptr) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, std::string("No place for the program ") + what + " given");
    }
    if (index >= archive->archive.checked) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No checked program with that index");
    }
    if (give_bytes(make(), out, out_size) != PRGPACK_OK) {
      return fail(archive->message, PRGPACK_NO_MEMORY, prgpack::MSG_NO_MEMORY);
    }
    return PRGPACK_OK;
  });
}

const core::ArchiveProgram* directory_program(const prgpack_archive* handle, std::size_t index) {
  if (handle == nullptr || !handle->archive.directory_read || index >= handle->archive.programs.size()) {
    return nullptr;
  }
  return &handle->archive.programs[index];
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
    case PRGPACK_BUSY: return "Not allowed while the packer packs";
    default:
      if ((status >= PRGPACK_NO_MEMORY && status <= PRGPACK_DAMAGED) || status == PRGPACK_CANCELLED) {
        return core::error_text(static_cast<ErrorCode>(status));
      }
      return "Unknown status";
  }
}

const char* prgpack_version(void) { return core::VERSION; }

void prgpack_free(void* buffer) { std::free(buffer); }

prgpack_packer* prgpack_packer_new(void) {
  prgpack_packer* packer = new_handle<prgpack_packer>();
  if (packer != nullptr) packer->packer.settings.cancel = &packer->cancel;
  return packer;
}

void prgpack_packer_free(prgpack_packer* packer) {
  if (packer != nullptr && busy(packer)) return;  // from the progress callback: the pack still uses it
  delete packer;
}

int prgpack_packer_add_file(prgpack_packer* packer, const uint8_t* bytes, size_t size) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  return add(packer, {}, nullptr, [&]() -> Result<core::InputFile> {
    if (bytes == nullptr) return Error{ErrorCode::bad_argument, "No file bytes given"};
    return core::read_program_file_input(std::span<const std::uint8_t>(bytes, size));
  });
}

int prgpack_packer_add_program(prgpack_packer* packer, const char* name, const uint8_t* data, size_t size) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  return add(packer, {}, nullptr, [&]() -> Result<core::InputFile> {
    if (name == nullptr) return Error{ErrorCode::bad_argument, "No program name given"};
    if (data == nullptr && size != 0) {
      // The name is checked first, as the core checks it.
      if (Status named = core::check_program_name(name); !named) return std::move(named).error();
      return Error{ErrorCode::bad_argument, "No program data given"};
    }
    return core::program_data_input(name, std::span<const std::uint8_t>(data, size));
  });
}

int prgpack_packer_remove(prgpack_packer* packer, size_t index) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  packer->message.clear();
  packer->failed_index = NO_INDEX;
  const int status = status_of(packer->message, core::remove_program(packer->packer, index));
  if (status == PRGPACK_OK) {
    packer->shown.erase(packer->shown.begin() + static_cast<std::ptrdiff_t>(index));
    programs_changed(packer);
  }
  return status;
}

size_t prgpack_packer_count(const prgpack_packer* packer) {
  return packer == nullptr ? 0 : packer->packer.programs.size();
}

const char* prgpack_packer_name(const prgpack_packer* packer, size_t index) {
  if (packer_program(packer, index) == nullptr) return nullptr;
  return packer->shown[index]->name.data();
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
    return core::archive_positions(packer->packer)[index];
  } catch (const std::bad_alloc&) {
    return static_cast<size_t>(-1);
  }
}

// The setters change nothing while a pack runs (they can only be called
// from its progress callback then).

void prgpack_packer_set_comments(prgpack_packer* packer, int with_comments) {
  if (packer == nullptr || busy(packer)) return;
  packer->packer.settings.with_comments = with_comments != 0;
}

void prgpack_packer_set_dense(prgpack_packer* packer, int dense) {
  if (packer == nullptr || busy(packer)) return;
  packer->packer.settings.dense = dense != 0;
}

void prgpack_packer_set_time(prgpack_packer* packer, int64_t seconds_since_epoch_utc) {
  if (packer == nullptr || busy(packer)) return;
  packer->packer.settings.time = seconds_since_epoch_utc;
}

void prgpack_packer_set_progress(prgpack_packer* packer, prgpack_progress_fn fn, void* user) {
  if (packer == nullptr || busy(packer)) return;
  packer->progress = fn;
  packer->progress_user = user;
  packer->packer.settings.progress = fn == nullptr ? nullptr : report_progress;
  packer->packer.settings.progress_user = packer;
}

int prgpack_packer_set_threads(prgpack_packer* packer, int threads) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  packer->message.clear();
  packer->failed_index = NO_INDEX;
  if (threads < 0) return fail(packer->message, PRGPACK_BAD_ARGUMENT, "Negative thread count");
  packer->packer.settings.threads = threads;
  return PRGPACK_OK;
}

int prgpack_packer_pack(prgpack_packer* packer, const char* archive_name, uint8_t** out, size_t* out_size) {
  clear_out(out, out_size);
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  packer->failed_index = NO_INDEX;
  if (out == nullptr || out_size == nullptr) {
    // As every pack that makes no archive: the last one's figures go.
    programs_changed(packer);
    return fail(packer->message, PRGPACK_BAD_ARGUMENT, "No place for the archive given");
  }
  const int status = guarded(packer->message, [&]() -> int { return pack(packer, archive_name, out, out_size); });
  // pack() has set the figures for every end it reached; memory may have
  // run out on the way to one.
  if (status == PRGPACK_NO_MEMORY) programs_changed(packer);
  return status;
}

int prgpack_packer_cancel(prgpack_packer* packer) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  const std::lock_guard lock(packer->run_mutex);
  if (packer->packing.load()) packer->cancel.store(true);
  return PRGPACK_OK;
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

size_t prgpack_packer_failed_index(const prgpack_packer* packer) {
  return packer == nullptr ? NO_INDEX : packer->failed_index;
}

prgpack_archive* prgpack_archive_new(void) { return new_handle<prgpack_archive>(); }

void prgpack_archive_free(prgpack_archive* archive) { delete archive; }

int prgpack_archive_load(prgpack_archive* archive, const uint8_t* bytes, size_t size) {
  if (archive == nullptr) return PRGPACK_BAD_ARGUMENT;
  const int status = guarded(archive->message, [&]() -> int {
    if (bytes == nullptr) {
      archive->archive = core::Archive{};
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No archive bytes given");
    }
    return load(archive, std::span<const std::uint8_t>(bytes, size));
  });
  // Kept for prgpack_archive_load_message until the next load.
  try {
    archive->load_message = archive->message;
  } catch (const std::bad_alloc&) {
    archive->load_message.clear();
  }
  if (status == PRGPACK_NO_MEMORY) {
    // Nothing half-read stays visible.
    archive->archive.directory_read = false;
    archive->archive.checked = 0;
  }
  return status;
}

const char* prgpack_archive_message(const prgpack_archive* archive) {
  return archive == nullptr ? "" : archive->message.c_str();
}

size_t prgpack_archive_count(const prgpack_archive* archive) {
  return archive == nullptr || !archive->archive.directory_read ? 0 : archive->archive.programs.size();
}

size_t prgpack_archive_checked(const prgpack_archive* archive) {
  return archive == nullptr ? 0 : archive->archive.checked;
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
  if (directory_program(archive, index) == nullptr || index >= archive->archive.file_names.size()) return nullptr;
  return archive->archive.file_names[index].file.c_str();
}

int prgpack_archive_name_fix(const prgpack_archive* archive, size_t index) {
  if (directory_program(archive, index) == nullptr || index >= archive->archive.file_names.size()) return 0;
  return static_cast<int>(archive->archive.file_names[index].fix);
}

size_t prgpack_archive_size(const prgpack_archive* archive, size_t index) {
  if (archive == nullptr || index >= archive->archive.checked) return 0;
  return static_cast<size_t>(archive->archive.programs[index].program.size);
}

int prgpack_archive_program_file(prgpack_archive* archive, size_t index, uint8_t** out, size_t* out_size) {
  return give_program(archive, index, out, out_size, "file",
                      [&] { return core::program_file(archive->archive, index); });
}

int prgpack_archive_program_data(prgpack_archive* archive, size_t index, uint8_t** out, size_t* out_size) {
  return give_program(archive, index, out, out_size, "data",
                      [&] { return core::program_data(archive->archive, index); });
}

const char* prgpack_archive_listing(prgpack_archive* archive, const char* archive_name) {
  if (archive == nullptr || archive_name == nullptr) return nullptr;
  return kept_text(archive->listing, [&] { return listing(*archive, archive_name); });
}

const char* prgpack_archive_test_report(prgpack_archive* archive, const char* archive_name) {
  if (archive == nullptr || archive_name == nullptr) return nullptr;
  return kept_text(archive->test_report,
                   [&] { return core::test_report(archive->archive, archive_name, archive->form); });
}

// ---- Since 1.3 ---------------------------------------------------------------

int prgpack_version_number(void) { return PRGPACK_VERSION_NUMBER; }

size_t prgpack_limit(int which) {
  switch (which) {
    case PRGPACK_LIMIT_PROGRAMS: return PRGPACK_MAX_PROGRAMS;
    case PRGPACK_LIMIT_PROGRAM_SIZE: return PRGPACK_MAX_PROGRAM_SIZE;
    case PRGPACK_LIMIT_IMAGE_SIZE: return PRGPACK_MAX_IMAGE_SIZE;
    case PRGPACK_LIMIT_ARCHIVE_NAME: return PRGPACK_MAX_ARCHIVE_NAME;
    case PRGPACK_LIMIT_NAME: return PRGPACK_MAX_NAME;
    case PRGPACK_LIMIT_PROGRAM_FILE: return PRGPACK_MAX_PROGRAM_FILE;
    case PRGPACK_LIMIT_ARCHIVE_FILE: return PRGPACK_MAX_ARCHIVE_FILE;
    case PRGPACK_LIMIT_INPUT_FILE: return PRGPACK_MAX_INPUT_FILE;
    default: return 0;
  }
}

size_t prgpack_variable_name(const char* archive_name, char* out) {
  if (archive_name == nullptr || out == nullptr) return 0;
  try {
    const std::string name = core::variable_name(archive_name);
    std::memcpy(out, name.c_str(), name.size() + 1);
    return name.size();
  } catch (const std::bad_alloc&) {
    out[0] = '\0';
    return 0;
  }
}

int prgpack_packer_check_name(prgpack_packer* packer, const char* archive_name) {
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  packer->failed_index = NO_INDEX;
  return guarded(packer->message, [&]() -> int {
    if (archive_name == nullptr) return fail(packer->message, PRGPACK_BAD_ARGUMENT, core::MSG_NO_ARCHIVE_NAME);
    return status_of(packer->message, core::check_archive_name(archive_name));
  });
}

const char* prgpack_packer_warnings(prgpack_packer* packer, const char* archive_name) {
  if (packer == nullptr) return nullptr;
  return kept_text(packer->warnings, [&] {
    std::string lines;
    if (archive_name != nullptr) {
      if (const std::optional<std::string> warning = core::variable_name_warning(archive_name)) {
        lines += "Warning: " + *warning + "\n";
      }
    }
    for (const std::string& warning : core::name_clash_warnings(packer->packer)) lines += "Warning: " + warning + "\n";
    return lines;
  });
}

size_t prgpack_packer_image_size(const prgpack_packer* packer) {
  return packer == nullptr ? 0 : static_cast<size_t>(packer->image_size);
}

size_t prgpack_packer_room(const prgpack_packer* packer) {
  if (packer == nullptr || !packer->packed) return 0;
  return static_cast<size_t>(PRGPACK_MAX_IMAGE_SIZE - packer->image_size);
}

const char* prgpack_packer_transcript(const prgpack_packer* packer) {
  return packer == nullptr ? "" : packer->transcript.c_str();
}

size_t prgpack_archive_packed_size(const prgpack_archive* archive, size_t index) {
  const core::ArchiveProgram* p = directory_program(archive, index);
  if (p == nullptr || p->packed_size == core::ArchiveProgram::NO_PACKED_SIZE) return NO_INDEX;
  return static_cast<size_t>(p->packed_size);
}

size_t prgpack_archive_image_size(const prgpack_archive* archive) {
  return archive == nullptr || !archive->archive.directory_read ? 0 : archive->archive.image.size();
}

const char* prgpack_archive_load_message(const prgpack_archive* archive) {
  return archive == nullptr ? "" : archive->load_message.c_str();
}

int prgpack_packer_add_input(prgpack_packer* packer, const char* file_name, const uint8_t* bytes, size_t size,
                             size_t* added) {
  if (added != nullptr) *added = 0;
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  const std::string_view source = file_name == nullptr ? std::string_view() : std::string_view(file_name);
  return add(packer, source, added, [&]() -> Result<core::InputFile> {
    if (bytes == nullptr) return Error{ErrorCode::bad_argument, "No file bytes given"};
    return core::read_input(std::span<const std::uint8_t>(bytes, size), source);
  });
}

const char* prgpack_packer_source(const prgpack_packer* packer, size_t index) {
  if (packer_program(packer, index) == nullptr) return nullptr;
  return packer->shown[index]->source.c_str();
}

void prgpack_packer_set_replace(prgpack_packer* packer, int replace) {
  if (packer == nullptr || busy(packer)) return;
  packer->packer.settings.replace = replace != 0;
}

int prgpack_packer_remove_name(prgpack_packer* packer, const char* pattern, size_t* removed) {
  if (removed != nullptr) *removed = 0;
  if (packer == nullptr) return PRGPACK_BAD_ARGUMENT;
  if (busy(packer)) return PRGPACK_BUSY;
  packer->failed_index = NO_INDEX;
  return guarded(packer->message, [&]() -> int {
    if (pattern == nullptr) return fail(packer->message, PRGPACK_BAD_ARGUMENT, "No name given");
    const std::vector<std::size_t> gone = core::remove_programs_named(packer->packer, pattern);
    if (gone.empty()) return fail(packer->message, PRGPACK_BAD_ARGUMENT, core::no_program_matches(pattern));
    for (auto i = gone.rbegin(); i != gone.rend(); ++i) {
      packer->shown.erase(packer->shown.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    programs_changed(packer);
    if (removed != nullptr) *removed = gone.size();
    return PRGPACK_OK;
  });
}

int prgpack_file_kind(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return PRGPACK_FILE_UNKNOWN;
  switch (core::file_kind(std::span<const std::uint8_t>(bytes, size))) {
    case core::FileKind::program: return PRGPACK_FILE_PROGRAM;
    case core::FileKind::group: return PRGPACK_FILE_GROUP;
    case core::FileKind::archive: return PRGPACK_FILE_ARCHIVE;
    case core::FileKind::string: return PRGPACK_FILE_STRING;
    case core::FileKind::other_variable: return PRGPACK_FILE_OTHER;
    case core::FileKind::not_ti92: break;
  }
  return PRGPACK_FILE_UNKNOWN;
}

size_t prgpack_archive_find(const prgpack_archive* archive, const char* pattern, size_t from) {
  if (archive == nullptr || pattern == nullptr || !archive->archive.directory_read) return NO_INDEX;
  for (std::size_t i = from; i < archive->archive.programs.size(); ++i) {
    if (core::name_matches(pattern, archive->archive.programs[i].program.name_text())) return i;
  }
  return NO_INDEX;
}

int prgpack_archive_group_file(prgpack_archive* archive, const size_t* indexes, size_t count, uint8_t** out,
                               size_t* out_size) {
  clear_out(out, out_size);
  if (archive == nullptr) return PRGPACK_BAD_ARGUMENT;
  return guarded(archive->message, [&]() -> int {
    if (out == nullptr || out_size == nullptr) {
      return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No place for the group file given");
    }
    std::vector<std::size_t> chosen;
    if (indexes == nullptr) {
      if (!core::archive_sound(archive->archive)) {
        return fail(archive->message, PRGPACK_BAD_ARGUMENT, "Not every program of the archive is checked");
      }
      for (std::size_t i = 0; i < archive->archive.programs.size(); ++i) chosen.push_back(i);
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        if (indexes[k] >= archive->archive.checked) {
          return fail(archive->message, PRGPACK_BAD_ARGUMENT, "No checked program with that index");
        }
        chosen.push_back(indexes[k]);
      }
    }
    const Result<std::vector<std::uint8_t>> group = core::group_file(archive->archive, chosen);
    if (!group) return fail(archive->message, group.error());
    if (give_bytes(*group, out, out_size) != PRGPACK_OK) {
      return fail(archive->message, PRGPACK_NO_MEMORY, prgpack::MSG_NO_MEMORY);
    }
    return PRGPACK_OK;
  });
}

namespace {

// The snprintf-like end of the calls that give a text: at most out_size
// bytes written, the NUL included; the whole length returned.
size_t give_text(std::string_view text, char* out, size_t out_size) {
  if (out != nullptr && out_size > 0) {
    const std::size_t copied = std::min(text.size(), out_size - 1);
    if (copied > 0) std::memcpy(out, text.data(), copied);  // an empty view may have no data at all
    out[copied] = '\0';
  }
  return text.size();
}

}  // namespace

size_t prgpack_text_utf8(const char* text, char* out, size_t out_size) {
  if (text == nullptr) return give_text({}, out, out_size);
  try {
    return give_text(core::shown_text(text), out, out_size);
  } catch (const std::bad_alloc&) {
    give_text({}, out, out_size);
    return 0;
  }
}

size_t prgpack_name_trimmed(const char* name, char* out, size_t out_size) {
  return give_text(name == nullptr ? std::string_view() : prgpack::trimmed(name), out, out_size);
}

void prgpack_archive_set_utf8(prgpack_archive* archive, int utf8) {
  if (archive != nullptr) archive->form = utf8 != 0 ? core::TextForm::terminal : core::TextForm::stored;
}

}  // extern "C"
