// The texts the two programs print on standard output, built as strings so
// that the programs and the C library (and through it the web page) give
// the same lines: prgpack's lines of each program and of the pack, and
// prgunpack's -l and -t.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/archive.h"
#include "core/inputs.h"

namespace prgpack::core {

// How a report shows the names and comments from the archive: as the
// calculator shows them (shown_text: its characters in UTF-8, controls as
// \xNN escapes, the columns padded by characters), for prgunpack; or as they
// are stored, for a program that shows them itself.
enum class TextForm { terminal, stored };

// A text of the calculator as every face shows it (terminal_text).
std::string shown_text(std::string_view calculator_text);

// ---- prgpack ----------------------------------------------------------------
// Each line ends in a line break; names and comments are shown as a
// terminal may show them.

// "Loading `a.92p' ...": before a program file is read. A program out of a
// group or an archive (`member`, its calculator name) is
// "Loading `games.92s': `tetris' ...".
std::string loading_line(std::string_view source, std::string_view member = {});

// "  Comment: `...'": the program's comment, once it is read.
std::string comment_line(const ProgramEntry& program);

// "  Skipped `main\notes': not a program": a variable of a group that is
// no Fargo program.
std::string skipped_line(const InputProgram& variable);

// "  Replaces `tetris' (`old.92s')": an earlier program the one just loaded
// replaces (prgpack -u).
std::string replaced_line(const PackerProgram& earlier);

// The progress line's words in front of its percentage (or "done"), for
// one program and for several.
std::string_view progress_words(std::size_t program_count);
inline constexpr std::string_view PROGRESS_DONE_WORD = "done";

// The progress line as it stands at the end: "Compressing files... done".
std::string progress_done_line(std::size_t program_count);

// "Creating string variable `games.92s'...": once the archive is packed,
// before it is written.
std::string creating_line(std::string_view archive_name);

// ---- prgunpack's extraction ---------------------------------------------------

// "Extracting `games.92g': `tetris' ...": a program written into a group
// file (prgunpack -g).
std::string extracting_line(std::string_view group_file, std::string_view program_name);

// "  2 programs extracted.": the end of an extraction.
std::string extracted_line(std::size_t program_count);

// ---- -l --------------------------------------------------------------------

// "Listing `archive' ..." and a line break: the first line, before the
// archive is read. The file's name in the terminal form is escaped as
// every file name the programs print.
std::string listing_heading(std::string_view archive_file, TextForm form);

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
// heading, and the lines up to where the last load stopped; for a
// selection of its programs (load_archive's), their lines, in its order,
// up to the first that was not found sound.
std::string test_report(const Archive& archive, std::string_view archive_file, TextForm form,
                        std::span<const std::size_t> selection = {});

}  // namespace prgpack::core
