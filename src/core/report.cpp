#include "core/report.h"

#include <algorithm>
#include <string_view>

#include "archive/write.h"
#include "common/format.h"
#include "common/text.h"

namespace prgpack::core {

namespace {

std::string text_in(TextForm form, std::string_view text) {
  return form == TextForm::terminal ? shown_text(text) : std::string(text);
}

// How many characters the text takes in its form.
std::size_t width_in(TextForm form, std::string_view text) {
  return form == TextForm::terminal ? shown_width(text) : text.size();
}

}  // namespace

std::string listing_heading(const char* archive_name) { return format("Listing `%s' ...\n", archive_name); }

std::string listing_text(const Listing& listing, TextForm form) {
  std::string lines = format("  Index   Size  Packed  Name%s\n", listing.any_comment ? "        Comment" : "");
  for (const ListingRow& row : listing.rows) {
    const std::string name = text_in(form, row.name);
    lines += format("  %5zu  %5d  %6d  `", row.index, static_cast<int>(row.size), static_cast<int>(row.packed));
    lines += name;
    lines += '\'';
    if (row.comment_stored) {
      // The comments form a column behind names of up to 10 characters.
      lines.append(10 - std::min<std::size_t>(width_in(form, row.name), 10), ' ');
      lines += '`';
      lines += text_in(form, row.comment);
      lines += '\'';
    }
    lines += '\n';
  }
  // The column's sum, what the rest of the archive takes, and the two together.
  lines += format("  Total  %5lld  %6lld  + %lld in headers, directories, %scode table = %lld bytes stored\n",
                  static_cast<long long>(listing.total), static_cast<long long>(listing.packed_total),
                  static_cast<long long>(listing.stored - listing.packed_total),
                  listing.any_comment ? "comments and " : "", static_cast<long long>(listing.stored));
  lines += archive::statistics_line(listing.total, listing.rows.size(), listing.image_size);
  return lines;
}

std::string test_heading(const char* archive_name) { return format("Testing `%s' ...\n", archive_name); }

std::string test_directory_line(std::size_t program_count) {
  return format("  String variable and archive directory OK: %zu program%s\n", program_count,
                program_count == 1 ? "" : "s");
}

std::string test_program_line(const Archive& archive, std::size_t index, TextForm form) {
  const ProgramEntry& program = archive.programs[index].program;
  std::string line = format("  Program %zu `", index);
  line += text_in(form, program.name_text());
  line += format("': %d bytes, OK\n", static_cast<int>(program.size));
  return line;
}

std::string test_end_line(const char* archive_name) { return format("No errors in `%s'.\n", archive_name); }

std::string test_report(const Archive& archive, const char* archive_name, TextForm form) {
  std::string text = test_heading(archive_name);
  if (!archive.directory_read) return text;
  text += test_directory_line(archive.programs.size());
  for (std::size_t i = 0; i < archive.checked; ++i) text += test_program_line(archive, i, form);
  if (archive_sound(archive)) text += test_end_line(archive_name);
  return text;
}

}  // namespace prgpack::core
