// How every layer below the two programs reports failure: a function returns
// a Result, which holds either its value or an Error. Nothing below the
// programs prints a message or ends the process; the programs print the
// Error's message, the C library turns its code into a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace prgpack {

// What went wrong. The values 1 to 14 are the C interface's status codes, so
// that the library hands them on as they are; 1 to 7 are the engine's, and
// so is cancelled.
enum class ErrorCode : int {
  no_memory = 1,        // memory ran out
  too_many_files = 2,   // more than 256 programs
  input_too_big = 3,    // a program (or all of them) too big to pack
  output_too_big = 4,   // a program's packed bits would begin too far into the packed stream
  size_mismatch = 5,    // a packed stream unpacks to another size than it states
  no_data = 6,          // nothing to pack
  damaged = 7,          // a packed stream handed to the decoder is damaged
  bad_program = 8,      // a program file or a program's data refused by the reader
  archive_too_big = 9,  // the archive image is bigger than a string variable holds
  bad_archive = 10,     // a .92s file that is not a sound archive
  internal = 11,        // the packed data did not unpack to the programs
  bad_argument = 12,    // a caller's argument out of range
  busy = 13,            // a call the packer cannot take while it packs (from its own progress callback)
  cancelled = 14,       // the caller asked the compression to stop, and it stopped
  // Not a status of the C interface (it reads and writes no file):
  system = 100,  // the operating system refused, with its own text
};

// What every part of the tool says when memory runs out.
inline constexpr const char* MSG_NO_MEMORY = "Not enough memory";

// A failure: its code, the one-line message the tools print (without
// "ERROR: "), and, when one program (or one file of a batch) is at fault,
// its index.
struct Error {
  static constexpr std::size_t NO_PROGRAM = SIZE_MAX;

  ErrorCode code = ErrorCode::internal;
  std::string message;
  std::size_t program = NO_PROGRAM;  // an index in the order the caller gave the programs
  // With ErrorCode::system: the system's own number (an errno value on POSIX
  // systems, a GetLastError() code on Windows); the message is its text.
  int system_error = 0;

  bool names_program() const { return program != NO_PROGRAM; }
};

inline Error no_memory_error() { return Error{ErrorCode::no_memory, MSG_NO_MEMORY}; }

// A value of type T, or the Error that stopped it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace prgpack
