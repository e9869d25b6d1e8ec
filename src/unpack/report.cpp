/*
 * Composes the text of the listing and test reports as strings and leaves the printing to the
 * caller. append_listing needs contents whose programs have been unpacked, since it shows their
 * sizes, and the image they came from, since it reads the packed sizes out of the stream again.
 * The test lines only state results: they check nothing, so each is to be used after its step has
 * succeeded.
 */
#include "unpack/report.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "common/console.h"
#include "common/format.h"
#include "engine/engine.h"

namespace prgpack::unpack {

namespace {

// The terminal form passes names and comments through terminal_text; the other form keeps their
// bytes unchanged.
std::string shown_text(std::string_view text, TextForm form) {
  return form == TextForm::terminal ? terminal_text(text) : std::string(text);
}

}  // namespace

std::string listing_heading(const char* archive_name) { return format("Listing `%s' ...\n", archive_name); }

std::string append_listing(std::span<const std::uint8_t> image, const ArchiveContents& contents, TextForm form,
                           std::string& text) {
  // What each program's bits take of the packed stream; the archive has
  // been checked, so only a directory out of stream order can fail here.
  std::vector<std::int32_t> packed_bytes;
  {
    // contents is const, so the stream directory is read with a decoder of its own, which is
    // released at the end of this block.
    engine::DecodeContext decoder;
    Result<std::vector<std::int32_t>> bytes =
        engine::packed_stream_bytes(decoder, image.subspan(contents.stream_offset));
    // The equal size is what allows packed_bytes[i] beside programs[i] in the loops below.
    if (!bytes || bytes->size() != contents.programs.size()) {
      return "The packed stream's directory is not in stream order: the packed size of each program is unknown";
    }
    packed_bytes = std::move(bytes).value();
  }
  bool any_comment = false;
  std::int64_t total = 0;
  std::int64_t packed_total = 0;
  for (std::size_t i = 0; i < contents.programs.size(); ++i) {
    // A pass of its own, because the heading must know whether any program has a comment before
    // the first row is written.
    any_comment = any_comment || contents.programs[i].comment_stored;
    total += contents.programs[i].program.size;
    packed_total += packed_bytes[i];
  }

  std::string lines = format("  Index   Size  Packed  Name%s\n", any_comment ? "        Comment" : "");
  for (std::size_t i = 0; i < contents.programs.size(); ++i) {
    const ArchiveProgram& p = contents.programs[i];
    const std::string name = shown_text(p.program.name_text(), form);
    lines += format("  %5zu  %5d  %6d  `", i, static_cast<int>(p.program.size), static_cast<int>(packed_bytes[i]));
    lines += name;
    lines += '\'';
    if (p.comment_stored) {
      // The comments form a column behind names of up to 10 characters.
      lines.append(10 - std::min<std::size_t>(name.size(), 10), ' ');
      lines += '`';
      lines += shown_text(p.stored_comment, form);
      lines += '\'';
    }
    lines += '\n';
  }
  // The column's sum, what the rest of the archive takes, and the two together.
  const std::int64_t stored = archive::stored_size(image.size());
  // The middle figure is a difference, not a count of its own, so the two parts add up to the
  // stored size.
  lines += format("  Total  %5lld  %6lld  + %lld in headers, directories, %scode table = %lld bytes stored\n",
                  static_cast<long long>(total), static_cast<long long>(packed_total),
                  static_cast<long long>(stored - packed_total), any_comment ? "comments and " : "",
                  static_cast<long long>(stored));
  lines += archive::statistics_line(total, contents.programs.size(), image.size());
  // text is extended only here, so the failure above leaves it without a partial listing.
  text += lines;
  return {};
}

std::string test_heading(const char* archive_name) { return format("Testing `%s' ...\n", archive_name); }

std::string test_directory_line(std::size_t program_count) {
  return format("  String variable and archive directory OK: %zu program%s\n", program_count,
                program_count == 1 ? "" : "s");
}

// The size shown is the one unpack_program sets, so the line belongs after a successful call for
// this index.
std::string test_program_line(std::size_t index, const ArchiveProgram& program, TextForm form) {
  std::string line = format("  Program %zu `", index);
  line += shown_text(program.program.name_text(), form);
  line += format("': %d bytes, OK\n", static_cast<int>(program.program.size));
  return line;
}

std::string test_end_line(const char* archive_name) { return format("No errors in `%s'.\n", archive_name); }

}  // namespace prgpack::unpack
