// The texts of prgunpack's -l and -t, built as strings so that prgunpack
// and the C library (and through it the web page) give the same reports.
#pragma once

#include <cstddef>
#include <string>

#include "core/archive.h"

namespace prgpack::core {

// How a report shows the names and comments from the archive: as the
// calculator shows them (shown_text: its characters in UTF-8, controls as
// \xNN escapes, the columns padded by characters), for prgunpack; or as they
// are stored, for a program that shows them itself.
enum class TextForm { terminal, stored };

// ---- -l --------------------------------------------------------------------

// "Listing `archive' ..." and a line break: the first line, before the
// archive is read.
std::string listing_heading(const char* archive_name);

// The listing's lines: the column heads, a line per program with its size,
// its bit stream's bytes in the packed stream and its name (and stored
// comment), the total line and the statistics line.
std::string listing_text(const Listing& listing, TextForm form);

// ---- -t --------------------------------------------------------------------
// Its lines in the order they are printed; each ends in a line break.

// "Testing `archive' ...", before the archive is read.
std::string test_heading(const char* archive_name);
// Once open_archive has checked the string file and the directories.
std::string test_directory_line(std::size_t program_count);
// Once program `index` has been checked.
std::string test_program_line(const Archive& archive, std::size_t index, TextForm form);
// Once every program is checked.
std::string test_end_line(const char* archive_name);

// Every line -t prints for the archive as far as it was checked: the
// heading, and the lines up to where the last load stopped.
std::string test_report(const Archive& archive, const char* archive_name, TextForm form);

}  // namespace prgpack::core
