// A helper of the Wine tests (tests/wine).
//
//   windows_helper.exe "prgpack.exe \"*.92p\" -oout.92s"
//       runs a command line given exactly (Wine itself quotes every argument
//       it passes on) and exits with its status;
//   windows_helper.exe --error-text 5
//       prints the tools' text for a Windows error code;
//   windows_helper.exe --hold-temporary DIR
//       sets up the safe writer as the tools do, writes a file into DIR that
//       it never commits, says "ready" and waits to be interrupted;
//   windows_helper.exe --hold-open FILE
//       opens FILE as an editor does (others may read it, not change or
//       delete it), says "ready" and waits to be ended;
//   windows_helper.exe --hold-open-shared FILE
//       the same, letting others read and change it but not delete or
//       rename it (as a link program that keeps a file open may).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_io.h"
#include "platform/safe_write.h"
#include "platform/windows_support.h"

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
    std::fputs("usage: windows_helper COMMAND-LINE | --error-text CODE | --hold-temporary DIR | --hold-open[-shared] FILE\n",
               stderr);
    return 2;
  }
  if (std::wstring(arguments[1]) == L"--error-text" && count == 3) {
    std::fputs(prgpack::platform::system_error_text(static_cast<int>(std::wcstol(arguments[2], nullptr, 10))).c_str(), stdout);
    return 0;
  }
  if (std::wstring(arguments[1]) == L"--hold-temporary" && count == 3) {
    namespace platform = prgpack::platform;
    platform::prepare_safe_writes("prgpack");
    platform::TargetDirectory directory;
    if (!platform::open_target_directory(platform::utf8_of(arguments[2]), directory)) return 2;
    platform::FileBatch batch(directory, true);
    const std::uint8_t bytes[] = {1, 2, 3};
    if (!platform::write_into_batch(batch, "held.92s", bytes)) return 2;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    ::Sleep(60000);
    return 3;
  }
  const std::wstring hold = arguments[1];
  if ((hold == L"--hold-open" || hold == L"--hold-open-shared") && count == 3) {
    const DWORD sharing = hold == L"--hold-open" ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE file =
        ::CreateFileW(arguments[2], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    ::Sleep(60000);
    ::CloseHandle(file);
    return 3;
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
    std::fprintf(stderr, "windows_helper: CreateProcessW failed (%lu)\n", ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
