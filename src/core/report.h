// The texts of prgunpack's -l and -t, built as strings so that prgunpack
// and the C library (and through it the web page) give the same reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/read.h"

namespace prgpack::unpack {

// How a report shows the names and comments from the archive: as a terminal
// may show them (terminal_text: control bytes as \xNN escapes), for
// prgunpack; or as they are stored, for a program that shows them itself.
enum class TextForm { terminal, stored };

// ---- -l --------------------------------------------------------------------

// "Listing `archive' ..." and a line break: the first line, before the
// archive is read.
std::string listing_heading(const char* archive_name);

// Appends the listing of an archive that read_archive found sound: the
// column heads, a line per program with its size, its bit stream's bytes in
// the packed stream and its name (and stored comment), the total line and
// the statistics line. Returns "", or the message that refuses a packed
// stream whose directory is out of stream order (each program's packed size
// is not defined there); `text` then stays as it was.
std::string append_listing(std::span<const std::uint8_t> image, const ArchiveContents& contents, TextForm form,
                           std::string& text);

// ---- -t --------------------------------------------------------------------
// Its lines in the order they are printed; each ends in a line break.

// "Testing `archive' ...", before the archive is read.
std::string test_heading(const char* archive_name);
// Once read_directory has checked the string file and the directories.
std::string test_directory_line(std::size_t program_count);
// Once unpack_program has checked the program.
std::string test_program_line(std::size_t index, const ArchiveProgram& program, TextForm form);
// Once every program is checked.
std::string test_end_line(const char* archive_name);

}  // namespace prgpack::unpack
