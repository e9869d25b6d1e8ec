/*
 * Builds the lines shown for packing, extracting, listing and testing as strings; nothing here
 * prints. Most functions give a single line, while listing_text and test_report join many from
 * data already gathered. Calculator text goes through shown_text and file names through
 * shown_path, unless the stored form is asked for. test_heading and test_end_line take a name
 * already in its final form, which test_report prepares once for both.
 */
#include "core/report.h"

#include <algorithm>
#include <string_view>

#include "archive/write.h"
#include "common/format.h"
#include "common/text.h"

namespace prgpack::core {

// The qualified name is needed: a plain shown_text would find this very function and call itself
// without end.
std::string shown_text(std::string_view calculator_text) { return prgpack::shown_text(calculator_text); }

namespace {

std::string text_in(TextForm form, std::string_view text) {
  return form == TextForm::terminal ? shown_text(text) : std::string(text);
}

// How many characters the text takes in its form.
std::size_t width_in(TextForm form, std::string_view text) {
  // Must follow the same choice as text_in, or the comment column goes out of line: an escaped
  // text is measured as it is shown, a stored one by its bytes.
  return form == TextForm::terminal ? shown_width(text) : text.size();
}

}  // namespace

std::string loading_line(std::string_view source, std::string_view member) {
  if (member.empty()) return format("Loading `%s' ...\n", shown_path(source).c_str());
  return format("Loading `%s': `%s' ...\n", shown_path(source).c_str(), shown_text(member).c_str());
}

std::string comment_line(const ProgramEntry& program) {
  return format("  Comment: `%s'\n", shown_text(program.comment_text()).c_str());
}

std::string skipped_line(const InputProgram& variable) {
  return format("  Skipped `%s\\%s': %s\n", shown_text(variable.folder).c_str(), shown_text(variable.member).c_str(),
                variable.why.c_str());
}

std::string replaced_line(const PackerProgram& earlier) {
  // A program given as data has no source, so the brackets with the file name are left out.
  if (earlier.source.empty()) return format("  Replaces `%s'\n", shown_text(earlier.program.name_text()).c_str());
  return format("  Replaces `%s' (`%s')\n", shown_text(earlier.program.name_text()).c_str(),
                shown_path(earlier.source).c_str());
}

std::string_view progress_words(std::size_t program_count) {
  // A count of 0 takes the singular here, whereas extracted_line writes "0 programs".
  return program_count > 1 ? "Compressing files... " : "Compressing file... ";
}

std::string progress_done_line(std::size_t program_count) {
  return std::string(progress_words(program_count)) + std::string(PROGRESS_DONE_WORD) + "\n";
}

std::string creating_line(std::string_view archive_name) {
  return format("Creating string variable `%s'...\n", shown_path(archive_name).c_str());
}

std::string extracting_line(std::string_view group_file, std::string_view program_name) {
  return format("Extracting `%s': `%s' ...\n", shown_path(group_file).c_str(), shown_text(program_name).c_str());
}

std::string extracted_line(std::size_t program_count) {
  return format("  %zu program%s extracted.\n", program_count, program_count == 1 ? "" : "s");
}

std::string listing_heading(std::string_view archive_file, TextForm form) {
  const std::string name = form == TextForm::terminal ? shown_path(archive_file) : std::string(archive_file);
  return format("Listing `%s' ...\n", name.c_str());
}

// The total line derives the overhead by subtraction: 900 bytes packed out of 1000 stored are
// shown as 900 + 100 = 1000. The comment heading and the word "comments" both depend on
// any_comment, so an archive without comments mentions none.
std::string listing_text(const Listing& listing, TextForm form) {
  std::string lines = format("  Index   Size  Packed  Name%s\n", listing.any_comment ? "        Comment" : "");
  for (const ListingRow& row : listing.rows) {
    const std::string name = text_in(form, row.name);
    lines += format("  %5zu  %5d  %6d  `", row.index, static_cast<int>(row.size), static_cast<int>(row.packed));
    // Name and comment are appended, not passed through %s, which would stop at a zero byte.
    lines += name;
    lines += '\'';
    // The flag decides, not the text, so a stored but empty comment still shows as a pair of
    // quotes. A name 6 wide gets 10 - 6 = 4 spaces; the width is capped at 10 because the unsigned
    // difference would otherwise wrap round to a huge count for longer names.
    if (row.comment_stored) {
      // The comments form a column behind names of up to 10 characters.
      lines.append(10 - std::min<std::size_t>(width_in(form, row.name), 10), ' ');
      lines += '`';
      lines += text_in(form, row.comment);
      lines += '\'';
    }
    lines += '\n';
  }
  if (listing.rows.size() < listing.program_count) {
    // A selection: its sums, and of how many programs (the statistics are
    // the whole archive's, which the selection does not show).
    lines += format("  Total  %5lld  %6lld  of %zu of the archive's %zu programs\n",
                    static_cast<long long>(listing.total), static_cast<long long>(listing.packed_total),
                    listing.rows.size(), listing.program_count);
    return lines;
  }
  // The column's sum, what the rest of the archive takes, and the two together.
  lines += format("  Total  %5lld  %6lld  + %lld in headers, directories, %scode table = %lld bytes stored\n",
                  static_cast<long long>(listing.total), static_cast<long long>(listing.packed_total),
                  static_cast<long long>(listing.stored - listing.packed_total),
                  listing.any_comment ? "comments and " : "", static_cast<long long>(listing.stored));
  // pack makes its statistics with the same call. The row count can stand for the archive's
  // program count here, since a listing with rows left out has already returned.
  lines += archive::statistics_line(listing.total, listing.rows.size(), listing.image_size);
  return lines;
}

std::string test_heading(const char* archive_name) { return format("Testing `%s' ...\n", archive_name); }

std::string test_directory_line(std::size_t program_count) {
  return format("  String variable and archive directory OK: %zu program%s\n", program_count,
                program_count == 1 ? "" : "s");
}

// Writes OK without looking at the program's state, so the caller must know that it was checked.
// The index must be in range and is shown as it is, counted from 0.
std::string test_program_line(const Archive& archive, std::size_t index, TextForm form) {
  const ProgramEntry& program = archive.programs[index].program;
  std::string line = format("  Program %zu `", index);
  line += text_in(form, program.name_text());
  line += format("': %d bytes, OK\n", static_cast<int>(program.size));
  return line;
}

std::string test_end_line(const char* archive_name) { return format("No errors in `%s'.\n", archive_name); }

std::string test_report(const Archive& archive, std::string_view archive_file, TextForm form,
                        std::span<const std::size_t> selection) {
  const std::string shown = form == TextForm::terminal ? shown_path(archive_file) : std::string(archive_file);
  // Points into shown, which therefore has to stay unchanged until the last line is built.
  const char* archive_name = shown.c_str();
  std::string text = test_heading(archive_name);
  // Without a directory there is no program count to give, so the report ends after its heading.
  if (!archive.directory_read) return text;
  text += test_directory_line(archive.programs.size());
  if (selection.empty()) {
    // checked is how far the load got, so a report that stopped early lists just the programs in
    // front of the fault. The closing line depends on archive_sound instead of this count.
    for (std::size_t i = 0; i < archive.checked; ++i) text += test_program_line(archive, i, form);
    if (archive_sound(archive)) text += test_end_line(archive_name);
    return text;
  }
  // A selection is checked in its order, up to its first fault.
  for (const std::size_t i : selection) {
    // Returns without the closing line. For the selection {2, 0} with program 0 not unpacked, the
    // report has the heading, the directory line and the line of program 2.
    if (!archive.programs[i].unpacked) return text;
    text += test_program_line(archive, i, form);
  }
  // Reached once the whole selection was found unpacked; programs outside it have no influence on
  // this line.
  return text + test_end_line(archive_name);
}

}  // namespace prgpack::core
