// The worked example of docs/format.md, byte for byte against the engine and
// the archive code.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "unpack_support.h"
#include "archive/read.h"

namespace prgpack::test {
namespace {

// The hex blocks of the document, by the name in the marker line
// "<!-- format-example: NAME -->" in front of each.
std::map<std::string, Bytes> document_examples() {
  std::ifstream in(PRGUNPACK_FORMAT_DOC);
  std::map<std::string, Bytes> blocks;
  std::string line;
  std::string name;
  bool inside = false;
  const std::string marker = "<!-- format-example: ";
  while (std::getline(in, line)) {
    if (line.rfind(marker, 0) == 0) {
      name = line.substr(marker.size(), line.find(' ', marker.size()) - marker.size());
    } else if (!name.empty() && line == "```hex") {
      inside = true;
    } else if (inside && line == "```") {
      inside = false;
      name.clear();
    } else if (inside) {
      std::istringstream words(line);
      std::string word;
      while (words >> word) blocks[name].push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return blocks;
}

const Bytes AAAAB = {'A', 'A', 'A', 'A', 'B'};

TEST(FormatDocument, WorkedExampleMatchesWhatTheToolsProduce) {
  auto blocks = document_examples();
  ASSERT_EQ(blocks.size(), 4u) << "marker lines or hex blocks missing in " << PRGUNPACK_FORMAT_DOC;

  // The first-pass coding decodes to AAAAB.
  const Bytes& first_pass = blocks["packed-first-pass"];
  EXPECT_EQ(first_pass.size(), 34u);
  Bytes out;
  EXPECT_EQ(engine::testing::decompress(first_pass, 0, out), 5);
  EXPECT_EQ(out, AAAAB);

  // What the engine writes.
  Bytes packed;
  ASSERT_EQ(engine::testing::compress_one(AAAAB, packed), 31);
  EXPECT_EQ(blocks["packed"], packed);

  ProgramEntry entry;
  entry.data = AAAAB;
  entry.size = 5;
  entry.name = {'a', 'a', 'a', 'a', 'b', 0, 0, 0, 0};
  Bytes image;
  ASSERT_EQ(layout_archive({entry}, packed, false, image), "");
  EXPECT_EQ(blocks["image"], image);
  EXPECT_EQ(blocks["file"], string_file(image, "demo.92s"));

  // And the reader finds the image in the file and its directory in it.
  Bytes read;
  ASSERT_EQ(read_string_file(blocks["file"], read), "");
  EXPECT_EQ(read, image);
  archive::ArchiveContents contents;
  ASSERT_EQ(read_directory(read, contents), "");
  EXPECT_EQ(contents.programs.at(0).program.name_text(), "aaaab");
}

}  // namespace
}  // namespace prgpack::test
