// How the tests read the Result of a call: a refusal's message ("" when
// the call succeeded) and a system error's number (0 when it succeeded).
#pragma once

#include <string>

#include "common/result.h"

namespace prgpack::test {

template <typename T>
std::string message_of(const Result<T>& result) {
  return result ? std::string() : result.error().message;
}

template <typename T>
int system_error_of(const Result<T>& result) {
  return result ? 0 : result.error().system_error;
}

}  // namespace prgpack::test
