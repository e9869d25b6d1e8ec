// The console on Windows: file names are UTF-8 inside the tool, so a console
// is switched to show UTF-8 while the program runs. Output that goes to a
// file or a pipe is left as it is.
#include <cstdlib>

#include "platform/console.h"
#include "platform/windows_support.h"

namespace prgpack::platform {

namespace {

// The console's own code page, 0 while it has not been changed.
UINT original_code_page = 0;

bool is_console(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

void prepare_console() {
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  const UINT current = ::GetConsoleOutputCP();
  if (current == CP_UTF8 || current == 0 || !::SetConsoleOutputCP(CP_UTF8)) return;
  original_code_page = current;
  std::atexit(restore_console);
}

void restore_console() {
  if (original_code_page == 0) return;
  ::SetConsoleOutputCP(original_code_page);
  original_code_page = 0;
}

}  // namespace prgpack::platform
