// The console on Windows: file names are UTF-8 inside the tool. What goes to
// a console is written as UTF-16 through WriteConsoleW, which shows every
// character whatever the console's code page; the console is also switched
// to show UTF-8 while the program runs. Output that goes to a file or a
// pipe is the UTF-8 bytes, through the C runtime's stream.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/windows_support.h"

namespace prgpack::platform {

namespace {

// The console's own code page, 0 while it has not been changed.
UINT original_code_page = 0;

// The first console write that failed, 0 while none did.
DWORD console_write_error = 0;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool is_console(DWORD which) { return is_console(::GetStdHandle(which)); }

// The text as the console gets it: UTF-16, each line break as CR LF (as the
// C runtime writes it in text mode), a lone carriage return as it is.
std::wstring console_text(std::string_view text) {
  std::wstring wide;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    wide += wide_of(text.substr(start, end - start));
    wide += L"\r\n";
    start = end + 1;
  }
  wide += wide_of(text.substr(start));
  return wide;
}

bool write_console(HANDLE console, std::wstring_view text) {
  // A few thousand characters per call: old consoles refuse much larger
  // writes. A surrogate pair is never cut.
  constexpr std::size_t CHUNK = 8192;
  while (!text.empty()) {
    std::size_t count = std::min(text.size(), CHUNK);
    if (count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] < 0xDC00) --count;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

void write_text(Stream stream, std::string_view text) {
  std::FILE* file = stream == Stream::output ? stdout : stderr;
  const HANDLE handle = ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!is_console(handle)) {
    std::fwrite(text.data(), 1, text.size(), file);
    return;
  }
  // Whatever the C runtime holds for the console goes first.
  std::fflush(file);
  bool written = false;
  try {
    written = write_console(handle, console_text(text));
  } catch (const std::bad_alloc&) {
    // No memory for the UTF-16 copy ("Not enough memory" itself, maybe):
    // the bytes as the C runtime writes them.
    std::fwrite(text.data(), 1, text.size(), file);
    return;
  }
  if (!written && console_write_error == 0 && stream == Stream::output) {
    console_write_error = ::GetLastError();
    if (console_write_error == 0) console_write_error = ERROR_WRITE_FAULT;
  }
}

int lost_console_write() { return static_cast<int>(console_write_error); }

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
