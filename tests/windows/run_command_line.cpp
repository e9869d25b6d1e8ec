// A helper of the Wine tests: starts a program with a command line given
// exactly, since Wine itself quotes every argument it passes on.
//
//   run_command_line.exe "prgpack.exe \"*.92p\" -oout.92s"   runs it, exits with its status
//   run_command_line.exe --error-text 5                       prints the tool's text for error 5
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/file_io.h"

namespace {

HANDLE inheritable(DWORD which) {
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(which), ::GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  return copy;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) {
    std::fputs("usage: run_command_line COMMAND-LINE | --error-text CODE\n", stderr);
    return 2;
  }
  if (std::wstring(arguments[1]) == L"--error-text" && count == 3) {
    std::fputs(prgpack::system_error_text(static_cast<int>(std::wcstol(arguments[2], nullptr, 10))).c_str(), stdout);
    return 0;
  }
  std::wstring line = arguments[1];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "run_command_line: CreateProcessW failed (%lu)\n", ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
