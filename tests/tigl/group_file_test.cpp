// The group file: the writer against libtifiles' own bytes and through the
// reader, the reader on groups libtifiles made and on single-variable files,
// a table of damaged groups, every cut and many single-byte changes (run
// under AddressSanitizer, reads outside the file show), the file-kind test
// and the read size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "results.h"
#include "support.h"
#include "tigl/group_file.h"
#include "tigl/string_file.h"

namespace prgpack::test {
namespace {

using tigl::FileKind;
using tigl::GroupVariable;

// Checks the group writer, the group reader, the step from a variable to a program, the file-kind
// test and the read-size function, against each other and against sample files. Tests that expect
// success go mostly through written_group and read_group, which turn a refusal into a test failure
// and an empty result; tests of refusals call the tigl functions directly and look at the error.
// Damaged input comes from patching mixed.92g at fixed offsets or from group_of, which builds a
// table entry by entry. Expected messages quote offsets and checksums of the fixtures, so a
// changed fixture changes them too.
const std::string PROGRAMS_GROUP = "groups/programs.92g";
const std::string MIXED_GROUP = "groups/mixed.92g";

// EXPECT_TRUE records the refusal's message and lets the test go on; the empty Bytes returned then
// stands in for a value that does not exist.
Bytes written_group(const std::vector<ProgramEntry>& programs, const std::string& folder = "main",
                    const std::string& comment = "Extracted by prgunpack") {
  Result<Bytes> group = tigl::group_file_bytes(programs, folder, comment);
  EXPECT_TRUE(group) << message_of(group);
  return group ? std::move(group).value() : Bytes{};
}

// Returns variables only: folder entries of the table show up as the folder name of each variable,
// not as elements of the result.
std::vector<GroupVariable> read_group(const Bytes& file) {
  Result<std::vector<GroupVariable>> read = tigl::read_group_file(file);
  EXPECT_TRUE(read) << message_of(read);
  return read ? std::move(read).value() : std::vector<GroupVariable>{};
}

// ---- The writer -------------------------------------------------------------

TEST(GroupWriter, WritesTheBytesLibtifilesWrites) {
  // libtifiles made the fixture from these three files, with the first
  // file's comment; the writer given the same makes the same bytes.
  const std::vector<std::string> files = {data_path("programs/28_x1.92p"), data_path("programs/27_pong2.92p"),
                                          data_path("programs/30_my_prog.92p")};
  std::vector<ProgramEntry> programs;
  for (const std::string& path : files) programs.push_back(*tigl::read_program_file(read_file(path)));
  const Bytes first = read_file(files[0]);
  // The comment field is the 40 bytes from offset 18 to 57. It is passed whole, padding included,
  // so that bytes behind a zero are compared as well.
  const std::string comment(first.begin() + 18, first.begin() + 58);
  EXPECT_EQ(written_group(programs, "main", comment), read_file(data_path(PROGRAMS_GROUP)));
}

TEST(GroupWriter, RoundTripsEverySampleProgram) {
  const std::vector<ProgramEntry> programs = sample_programs();
  // Pins the size of the sample set, so that missing samples cannot let the loops below pass
  // without checking anything.
  ASSERT_EQ(programs.size(), 14u);
  // Folder names of 4, 8 and 1 bytes: the last two are the bounds of the permitted length, and the
  // 8-byte one leaves no zero in its field.
  for (const std::string folder : {"main", "a0b1c2d3", "z"}) {
    SCOPED_TRACE(folder);
    const Bytes file = written_group(programs, folder);
    expect_variables(read_group(file), data_files("programs", ".92p"), folder);
    // Back as programs, they are the program files' programs, and they
    // write the same group again.
    std::vector<ProgramEntry> again;
    for (const GroupVariable& variable : read_group(file)) {
      Result<ProgramEntry> program = tigl::group_program(variable);
      ASSERT_TRUE(program) << message_of(program);
      // One program is appended per round, so again.size() is the index of the variable at hand.
      // The push_back at the end must stay last: it advances the index and moves the program away.
      const ProgramEntry& want = programs[again.size()];
      EXPECT_EQ(program->name_text(), want.name_text());
      EXPECT_EQ(program->data, want.data);
      EXPECT_EQ(program->size, want.size);
      EXPECT_EQ(program->comment, want.comment);
      again.push_back(std::move(program).value());
    }
    // The second writing starts from programs that went through the reader, so whatever the reader
    // lost or altered in a written field would change these bytes.
    EXPECT_EQ(written_group(again, folder), file);
  }
}

TEST(GroupWriter, KeepsTheGivenOrderAndRepeatedNames) {
  std::vector<ProgramEntry> programs = sample_programs();
  // Reversed, the programs are no longer in the order sample_programs gives, so a writer that
  // restored that order would fail the comparison by index.
  std::reverse(programs.begin(), programs.end());
  programs.push_back(programs.front());  // the same name twice is the caller's business
  const std::vector<GroupVariable> variables = read_group(written_group(programs));
  // An ASSERT, because the loop indexes both vectors by the same i.
  ASSERT_EQ(variables.size(), programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_EQ(variables[i].name_text(), programs[i].name_text());
    EXPECT_EQ(variables[i].data, programs[i].data);
  }
}

TEST(GroupWriter, OneProgramStillHasItsFolderEntry) {
  const Bytes file = written_group({sample_programs().front()});
  // Low byte of the entry count at offset 58.
  EXPECT_EQ(file[58], 2);  // the folder and the program
  // The first table entry starts at 60 and has its type byte 12 bytes in, so a folder entry leads
  // the table even for one program.
  EXPECT_EQ(file[60 + 12], tigl::FOLDER_TYPE);
  EXPECT_EQ(tigl::file_kind(file), FileKind::group);
  // The count in the file is 2, but the reader returns the program alone.
  EXPECT_EQ(read_group(file).size(), 1u);
}

TEST(GroupWriter, CutsTheCommentTo40BytesAndZeroFillsIt) {
  const ProgramEntry program = sample_programs().front();
  // 50 characters go in and the field holds 40, so the last 10 are dropped. The bytes from offset
  // 58 on are the entry count and must not be overwritten by them.
  const Bytes long_comment = written_group({program}, "main", std::string(50, 'c'));
  EXPECT_EQ(std::string(long_comment.begin() + 18, long_comment.begin() + 58), std::string(40, 'c'));
  const Bytes short_comment = written_group({program}, "main", "hi");
  // 2 characters and 38 zeros make the 40 bytes of the field.
  EXPECT_EQ(std::string(short_comment.begin() + 18, short_comment.begin() + 58), "hi" + std::string(38, '\0'));
}

TEST(GroupWriter, RefusesWhatNoGroupHolds) {
  const ProgramEntry program = sample_programs().front();
  ProgramEntry too_short = program;
  // One byte, where the length word alone takes two.
  too_short.data = {0x00};
  ProgramEntry too_long = program;
  too_long.data.resize(tigl::MAX_PROGRAM_SIZE + 1);
  struct Case {
    const char* label;
    std::vector<ProgramEntry> programs;
    std::string folder;
    ErrorCode code;
    std::string message;
    // Index from 0 of the program that caused the refusal, or NO_PROGRAM when the folder or the
    // list itself is at fault.
    std::size_t program;
  };
  // The bad programs stand behind good ones, at index 1 and 2, so that an index left at 0 would
  // show. The name with the escape byte is 10 bytes long and is refused for its length; its
  // message must print that byte as the four characters \x1B.
  const std::vector<Case> cases = {
      {"no program", {}, "main", ErrorCode::bad_argument, "No program to write into the group file",
       Error::NO_PROGRAM},
      {"no folder name", {program}, "", ErrorCode::bad_argument, "Folder name `' is not 1 to 8 bytes long",
       Error::NO_PROGRAM},
      {"folder name of 9 bytes", {program}, "123456789", ErrorCode::bad_argument,
       "Folder name `123456789' is not 1 to 8 bytes long", Error::NO_PROGRAM},
      {"folder name that would move the terminal", {program}, "\x1b[2Jabcdef", ErrorCode::bad_argument,
       "Folder name `\\x1B[2Jabcdef' is not 1 to 8 bytes long", Error::NO_PROGRAM},
      {"data shorter than a length word", {program, too_short}, "main", ErrorCode::bad_argument,
       "Program `breakout' has no room for its 2-byte length word (1 bytes of data)", 1},
      {"data over the size limit", {program, program, too_long}, "main", ErrorCode::input_too_big,
       "Input file too big", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<Bytes> group = tigl::group_file_bytes(c.programs, c.folder, "comment");
    ASSERT_FALSE(group);
    EXPECT_EQ(group.error().code, c.code);
    EXPECT_EQ(group.error().message, c.message);
    EXPECT_EQ(group.error().program, c.program);
  }
}

TEST(GroupWriter, RefusesMoreThanTheEntryCountOrTheSizeLimitHolds) {
  ProgramEntry tiny;
  tiny.data = {0x00, 0x00};
  // 65535 programs and their folder are 65536 entries, one more than the 16-bit count can hold.
  // The 65534 programs further down make exactly 65535 entries and are accepted. Each holds just
  // its length word, which keeps the file far below the size limit.
  const std::vector<ProgramEntry> many(65535, tiny);
  const Result<Bytes> too_many = tigl::group_file_bytes(many, "main", "");
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().code, ErrorCode::bad_argument);
  EXPECT_EQ(too_many.error().message, "A group file holds at most 65535 entries, not 65535 programs and their folder");
  EXPECT_TRUE(tigl::group_file_bytes(std::vector<ProgramEntry>(65534, tiny), "main", ""));

  ProgramEntry largest;
  largest.data.assign(tigl::MAX_PROGRAM_SIZE, 0x4E);
  // The division gives 512 programs of 65535 bytes, 33553920 bytes of data, which alone would
  // still fit. Each program adds a 16-byte table entry and 6 bytes around its data (11264 in all),
  // and the header, the folder entry and the end of the table add 82: 33565266 bytes, over the
  // limit of 33554432.
  const std::vector<ProgramEntry> big(tigl::MAX_GROUP_FILE_SIZE / tigl::MAX_PROGRAM_SIZE, largest);
  const Result<Bytes> too_big = tigl::group_file_bytes(big, "main", "");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().code, ErrorCode::bad_argument);
  EXPECT_EQ(too_big.error().message,
            "The group file would be 33565266 bytes, more than a group file holds (33554432)");
}

// ---- The reader on real files ----------------------------------------------

TEST(GroupReader, ReadsGroupsLibtifilesMade) {
  expect_variables(read_group(read_file(data_path(PROGRAMS_GROUP))),
                   {data_path("programs/28_x1.92p"), data_path("programs/27_pong2.92p"),
                    data_path("programs/30_my_prog.92p")});
  // Two folders; libtifiles gathered the variables by folder.
  const std::vector<GroupVariable> mixed = read_group(read_file(data_path(MIXED_GROUP)));
  // The order expected is that of the table: the two programs of folder main first, then the
  // string of the second folder.
  expect_variables(mixed, {data_path("programs/28_x1.92p"), data_path("programs/22_clock.92p"),
                           data_path("ti92-strings/ti92_xx.92s")});
  // The string is entry 5 of the table but element 2 here, because the two folder entries are not
  // returned.
  EXPECT_EQ(mixed[2].folder_text(), "group");
  EXPECT_EQ(mixed[2].type, tigl::STRING_TYPE);
}

TEST(GroupReader, ProgramsOutOfAGroupAreTheProgramFilesPrograms) {
  const std::vector<GroupVariable> mixed = read_group(read_file(data_path(MIXED_GROUP)));
  ASSERT_EQ(mixed.size(), 3u);
  // Only the first two variables are programs; the third is the string looked at below.
  for (std::size_t i = 0; i < 2; ++i) {
    const Result<ProgramEntry> from_group = tigl::group_program(mixed[i]);
    const Result<ProgramEntry> from_file =
        tigl::read_program_file(read_file(data_path(i == 0 ? "programs/28_x1.92p" : "programs/22_clock.92p")));
    ASSERT_TRUE(from_group) << message_of(from_group);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_group->name_text(), from_file->name_text());
    EXPECT_EQ(from_group->data, from_file->data);
    EXPECT_EQ(from_group->comment, from_file->comment);
    EXPECT_EQ(from_group->size, from_file->size);
  }
  // The string is no program: the same refusal as a program file of it.
  const Result<ProgramEntry> string = tigl::group_program(mixed[2]);
  ASSERT_FALSE(string);
  EXPECT_EQ(string.error().code, ErrorCode::bad_program);
  EXPECT_EQ(string.error().message, tigl::MSG_NOT_FARGO);
}

TEST(GroupReader, ProgramsOverTheSizeLimitAreRefusedAsProgramFilesAre) {
  GroupVariable variable;
  // Zero bytes carry no Fargo signature either. The code input_too_big, not bad_program, thus
  // shows that the size is tested before the signature.
  variable.data.assign(tigl::MAX_PROGRAM_SIZE + 1, 0);
  const Result<ProgramEntry> program = tigl::group_program(variable);
  ASSERT_FALSE(program);
  EXPECT_EQ(program.error().code, ErrorCode::input_too_big);
}

TEST(GroupReader, ReadsASingleVariableFileAsAGroupOfOne) {
  std::vector<std::string> files = data_files("programs", ".92p");
  for (const std::string& path : data_files("ti92-strings", ".92s")) files.push_back(path);
  files.push_back(data_path("golden/examples.92s"));
  // Each result is compared with the very file it was read from, so programs and strings take the
  // same path.
  for (const std::string& path : files) expect_variables(read_group(read_file(path)), {path});
}

// A group built entry by entry, for layouts the writer never makes.
struct Entry {
  // At most 8 bytes: group_of copies the name without a length check, and the type byte follows
  // the 8-byte field.
  std::string name;
  // FOLDER_TYPE makes group_of use `count` and ignore `data`; with another type it is the other
  // way round.
  std::uint8_t type;
  Bytes data;               // a variable's
  std::uint16_t count = 0;  // a folder's
};

// Reserves the header and the whole table first, then appends one block per variable and fills in
// each table entry as it goes. Positions are kept as indexes, not iterators, because appending may
// move the vector's storage.
Bytes group_of(const std::vector<Entry>& entries, const std::string& default_folder = "main") {
  Bytes file = {'*', '*', 'T', 'I', '9', '2', '*', '*', 0x01, 0x00};
  for (std::size_t i = 0; i < 8; ++i) file.push_back(i < default_folder.size() ? default_folder[i] : 0);
  // 58 bytes of header with the comment left zero, 2 for the count, 16 per entry, and 6 for the
  // file size and the bytes A5 5A. With 2 entries the blocks start at 60 + 32 + 6 = 98.
  file.resize(58 + 2 + 16 * entries.size() + 6, 0);
  put_le16(file, 58, static_cast<std::uint32_t>(entries.size()));
  std::size_t block = file.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 60 + 16 * i;
    // A folder has no block of its own. Its entry gets the offset where the next block will start,
    // and as `block` does not move, the entry behind it gets the same one.
    put_le32(file, at, static_cast<std::uint32_t>(block));
    for (std::size_t k = 0; k < entries[i].name.size(); ++k) file[at + 4 + k] = entries[i].name[k];
    file[at + 12] = entries[i].type;
    if (entries[i].type == tigl::FOLDER_TYPE) {
      put_le16(file, at + 14, entries[i].count);
      continue;
    }
    append(file, {0, 0, 0, 0});
    append(file, entries[i].data);
    // The sum covers the data alone, not the four zero bytes in front of them, and is stored low
    // byte first.
    const std::uint16_t sum = tigl::byte_sum16(entries[i].data);
    append(file, {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)});
    block = file.size();
  }
  // Written last, since the final size is known only after the last block.
  put_le32(file, 60 + 16 * entries.size(), static_cast<std::uint32_t>(file.size()));
  file[60 + 16 * entries.size() + 4] = 0xA5;
  file[60 + 16 * entries.size() + 5] = 0x5A;
  return file;
}

TEST(GroupReader, VariablesBeforeAnyFolderAreInTheDefaultFolder) {
  const Bytes a = fargo_data(Fargo::v1, "a");
  const Bytes b = fargo_data(Fargo::v2, "b");
  // "one" comes before the first folder entry and so falls to the default folder "home", the field
  // at offset 10. "empty" announces no variables and is followed directly by "tools", which must
  // not upset the counting.
  const std::vector<GroupVariable> variables = read_group(group_of(
      {{"one", 0x12, a}, {"games", tigl::FOLDER_TYPE, {}, 1}, {"two", 0x12, b}, {"empty", tigl::FOLDER_TYPE, {}, 0},
       {"tools", tigl::FOLDER_TYPE, {}, 1}, {"three", 0x0C, {0x00, 0x01, 0x2D}}},
      "home"));
  ASSERT_EQ(variables.size(), 3u);
  EXPECT_EQ(variables[0].folder_text(), "home");
  EXPECT_EQ(variables[0].data, a);
  EXPECT_EQ(variables[1].folder_text(), "games");
  EXPECT_EQ(variables[1].data, b);
  EXPECT_EQ(variables[2].folder_text(), "tools");
  EXPECT_EQ(variables[2].type, 0x0C);
}

TEST(GroupReader, KeepsEightByteNamesAndAttributes) {
  Bytes file = group_of({{"abcdefgh", tigl::FOLDER_TYPE, {}, 1}, {"12345678", 0x12, fargo_data(Fargo::v1, "")}});
  // Entry 2 starts at 60 + 16 = 76 and its attribute lies right behind the type, at 76 + 13 = 89.
  // The checksum covers only the data, so it needs no update.
  file[60 + 16 + 13] = 0x01;  // locked
  const std::vector<GroupVariable> variables = read_group(file);
  ASSERT_EQ(variables.size(), 1u);
  EXPECT_EQ(variables[0].folder_text(), "abcdefgh");
  EXPECT_EQ(variables[0].name_text(), "12345678");
  EXPECT_EQ(variables[0].attribute, 1);
}

TEST(GroupReader, KeepsTheBytesBehindANamesZeroAsTheProgramReaderDoes) {
  Bytes file = read_file(data_path("programs/28_x1.92p"));
  // In a single-variable file the name field starts at 64, so offset 68 is its fifth byte, behind
  // the zero that ends "x1".
  file[68] = 0x04;  // x1, 00, 00, 04, ...
  const std::vector<GroupVariable> variables = read_group(file);
  const Result<ProgramEntry> program = tigl::read_program_file(file);
  ASSERT_EQ(variables.size(), 1u);
  ASSERT_TRUE(program);
  // Compares the whole name arrays, so the stray 04 must be there in both; name_text stops at the
  // zero.
  EXPECT_EQ(variables[0].name, program->name);
  EXPECT_EQ(variables[0].name_text(), "x1");
  // Written back, the name ends at its zero, as in a program file.
  const Bytes group = written_group({*tigl::group_program(variables[0])});
  // The folder's entry comes first at 60, the program's follows at 76 with its name at 80 to 87.
  // The parentheses around Bytes{...} keep the macro from splitting it at its commas.
  EXPECT_EQ(Bytes(group.begin() + 76 + 4, group.begin() + 76 + 12), (Bytes{'x', '1', 0, 0, 0, 0, 0, 0}));
}

// The example of docs/format.md, section 5: the hex block behind the line
// "<!-- group-example: file -->".
Bytes document_example() {
  // If the document cannot be opened, the loop does not run and the result is empty, which the
  // size check in the test reports.
  std::ifstream in(PRGPACK_FORMAT_DOC);
  Bytes bytes;
  std::string line;
  bool marked = false;
  bool inside = false;
  while (std::getline(in, line)) {
    // The line must match exactly. Hex blocks before the marker are skipped, because `inside` is
    // set only once `marked` is.
    if (line == "<!-- group-example: file -->") {
      marked = true;
    } else if (marked && line == "```hex") {
      inside = true;
    } else if (inside && line == "```") {
      // The closing fence ends the search, so later hex blocks are not added to the example.
      break;
    } else if (inside) {
      // Each word separated by white space is one byte in base 16.
      std::istringstream words(line);
      std::string word;
      while (words >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return bytes;
}

TEST(GroupFormatDocument, TheExampleIsWhatTheWriterWritesAndTheReaderReads) {
  const Bytes example = document_example();
  // 60 + 2 entries of 16 + 6 = 98 bytes up to the block, then 4 + 30 + 2 for the program, whose 30
  // bytes are what fargo_data makes for the comment "hi": 134.
  ASSERT_EQ(example.size(), 134u) << "the example is missing in " << PRGPACK_FORMAT_DOC;
  ProgramEntry program;
  program.data = fargo_data(Fargo::v2, "hi");
  program.size = static_cast<std::int32_t>(program.data.size());
  program.name = {'h', 'i', 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(written_group({program}, "main", "Example group"), example);
  const std::vector<GroupVariable> variables = read_group(example);
  ASSERT_EQ(variables.size(), 1u);
  EXPECT_EQ(variables[0].folder_text(), "main");
  EXPECT_EQ(variables[0].name_text(), "hi");
  EXPECT_EQ(variables[0].data, program.data);
  const Result<ProgramEntry> read = tigl::group_program(variables[0]);
  ASSERT_TRUE(read) << message_of(read);
  EXPECT_EQ(read->comment_text(), "hi");
}

// ---- The reader on damaged groups ---------------------------------------------

// mixed.92g: 1274 bytes; the table at 60: 1 folder main (2 variables), 2 x1,
// 3 clock, 4 folder group (1 variable), 5 X; the file size at 140, the
// blocks from 146: x1 146-366 (checksum at 364), clock 366-1260, X 1260-1274.
struct Damage {
  // Shown by SCOPED_TRACE when a case fails.
  const char* label;
  // Gets a fresh copy of the good file and damages it in place.
  std::function<void(Bytes&)> change;
  // The complete message, compared for equality, offsets and numbers included.
  std::string message;
};

std::vector<Damage> damages() {
  // The returned functions run after set32 has returned, so they must capture `at` and `value` by
  // copy; a reference would dangle. The same goes for set16 and cut.
  const auto set32 = [](std::size_t at, std::uint32_t value) { return [=](Bytes& f) { put_le32(f, at, value); }; };
  const auto set16 = [](std::size_t at, std::uint32_t value) { return [=](Bytes& f) { put_le16(f, at, value); }; };
  const auto cut = [](std::size_t size) { return [=](Bytes& f) { f.resize(size); }; };
  // A variable's block ends where the next entry's offset points, so a wrong offset is often
  // reported for the entry before it: changing offset 92, in the entry of clock, gives a message
  // about x1. With the count at 4 the table would end at 60 + 64 + 6 = 130, and entry 1, pointing
  // to 146, no longer fits. With the count at 6 the size field is looked for at 156, inside the
  // data of x1. Zeroing byte 200, which holds 0B, lowers the sum from 36B2 to 36A7.
  return {
      {"broken signature", [](Bytes& f) { f[4] = '8'; }, "Not a valid TI-Graph Link file"},
      {"signature without 01 00", [](Bytes& f) { f[9] = 0x01; }, "Not a valid TI-Graph Link file"},
      {"shorter than the signature", cut(7), "Not a valid TI-Graph Link file"},
      {"header cut before the entry count", cut(59), "Truncated file: it ends inside the TI-Graph Link header"},
      {"no entry", set16(58, 0), "The file holds no entry: entry count 0 (offset 58)"},
      {"count far too large", set16(58, 5000),
       "Truncated file: the table of 5000 entries (count at offset 58) and the file size behind it end at offset "
       "80066, the file holds 1274 bytes"},
      {"count the largest", set16(58, 65535),
       "Truncated file: the table of 65535 entries (count at offset 58) and the file size behind it end at offset "
       "1048626, the file holds 1274 bytes"},
      {"cut inside the table", cut(143),
       "Truncated file: the table of 5 entries (count at offset 58) and the file size behind it end at offset 146, "
       "the file holds 143 bytes"},
      {"count one too small", set16(58, 4),
       "Entry 1 of 4 (offset 60) points to offset 146, not to 130, where the data begin behind the table"},
      {"count one too large", set16(58, 6),
       "Invalid file size 3355443968 in the group header (offset 156): a group file holds at most 33554432 bytes"},
      {"file size inside the table", set32(140, 100),
       "Invalid file size 100 in the group header (offset 140): the table before it ends at 146"},
      {"file size beyond the file", set32(140, 2000),
       "Truncated file: the header (offset 140) announces 2000 bytes, the file holds 1274"},
      {"file size beyond any group", set32(140, 0xFFFFFFFF),
       "Invalid file size 4294967295 in the group header (offset 140): a group file holds at most 33554432 bytes"},
      {"file size one short", set32(140, 1273),
       "Invalid checksum of entry 5 of 5 `X' (offset 1271): stored 592D, computed 012C"},
      {"cut inside the data", cut(1000), "Truncated file: the header (offset 140) announces 1274 bytes, the file holds 1000"},
      {"first folder's offset wrong", set32(60, 200),
       "Entry 1 of 5 (offset 60) points to offset 200, not to 146, where the data begin behind the table"},
      {"first variable's offset wrong", set32(76, 150),
       "Entry 2 of 5 (offset 76) points to offset 150, not to 146, where the data begin behind the table"},
      {"offset outside the file", set32(92, 0x10000000),
       "Entry 2 of 5 `x1' (offset 76): its block ends at 268435456 (the next entry's data offset), behind the "
       "file's 1274 bytes"},
      {"blocks out of order", set32(92, 100),
       "Entry 2 of 5 `x1' (offset 76): its block from offset 146 to 100 (the next entry's data offset) has no room "
       "for a variable's length word and checksum"},
      {"block without room for its data", set32(92, 150),
       "Entry 2 of 5 `x1' (offset 76): its block from offset 146 to 150 (the next entry's data offset) has no room "
       "for a variable's length word and checksum"},
      {"second folder's offset wrong", set32(108, 1000),
       "Invalid checksum of entry 3 of 5 `clock' (offset 998): stored B94E, computed AAC9"},
      {"last variable's offset wrong", set32(124, 1262),
       "Entry 5 of 5 (offset 124) points to offset 1262, not to 1260, where the data of the entries before it end"},
      {"bad checksum", [](Bytes& f) { f[200] = 0; },
       "Invalid checksum of entry 2 of 5 `x1' (offset 364): stored 36B2, computed 36A7"},
      {"bad stored checksum", [](Bytes& f) { f[1273] ^= 0x80; },
       "Invalid checksum of entry 5 of 5 `X' (offset 1272): stored 8159, computed 0159"},
      {"folder announces too many", set16(74, 3),
       "Folder `main' (entry 1 of 5, offset 60) announces 3 variables, the table holds 2"},
      {"folder announces too few", set16(74, 1),
       "Folder `main' (entry 1 of 5, offset 60) announces 1 variables, the table holds 2"},
      {"last folder announces none", set16(122, 0),
       "Folder `group' (entry 4 of 5, offset 108) announces 0 variables, the table holds 1"},
      {"a variable taken for a folder", [](Bytes& f) { f[92 + 12] = tigl::FOLDER_TYPE; },
       "Folder `main' (entry 1 of 5, offset 60) announces 2 variables, the table holds 1"},
      {"a name that would move the terminal", [](Bytes& f) {
         // Turns the name x1 into an escape byte and "1". A changed name alone is not refused, as
         // the checksum covers only the data.
         f[76 + 4] = 0x1B;
         // Breaks the checksum, so that a message with the name in it is produced.
         f[200] = 0;
       },
       "Invalid checksum of entry 2 of 5 `\\x1B1' (offset 364): stored 36B2, computed 36A7"},
  };
}

TEST(GroupReader, RefusesDamagedGroupsSayingWhatAndWhere) {
  const Bytes good = read_file(data_path(MIXED_GROUP));
  // The offsets in damages() hold only for this file, so another size stops the test here.
  ASSERT_EQ(good.size(), 1274u);
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.label);
    // Each case starts from the good file, so damage does not add up.
    Bytes file = good;
    damage.change(file);
    file.shrink_to_fit();  // the exact size, so that a read behind it shows
    const Result<std::vector<GroupVariable>> read = tigl::read_group_file(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ErrorCode::bad_program);
    EXPECT_EQ(read.error().message, damage.message);
  }
}

TEST(GroupReader, RefusesLayoutsNoLinkSoftwareWrites) {
  const Bytes program = fargo_data(Fargo::v1, "p");
  // Gives an empty string for a file the reader accepts, which the checks of the permitted layouts
  // below compare with.
  const auto refusal = [](const Bytes& file) { return message_of(tigl::read_group_file(file)); };
  EXPECT_EQ(refusal(group_of({{"main", tigl::FOLDER_TYPE, {}, 0}})),
            "The file holds no variable, only folder entries");
  // An empty folder at the end, and a file size beyond the last block.
  Bytes trailing = group_of({{"main", tigl::FOLDER_TYPE, {}, 1}, {"p", 0x12, program}, {"x", tigl::FOLDER_TYPE, {}, 0}});
  EXPECT_EQ(refusal(trailing), "");
  // Three entries put the size field at 60 + 3 * 16 = 108.
  const std::uint32_t end = le32_at(trailing, 108);
  // The size field and the file grow by the same 2 bytes, so the file is not truncated. As the
  // table ends with an empty folder, whose offset marks the end of the last block, the 2 bytes
  // belong to no block. Behind a variable they would count as part of its block.
  put_le32(trailing, 108, end + 2);
  trailing.resize(end + 2, 0);
  EXPECT_EQ(refusal(trailing),
            "Invalid file size " + std::to_string(end + 2) + " in the group header (offset 108): the last block ends at " +
                std::to_string(end));
  // A block longer than any TI-92 variable.
  Bytes huge = group_of({{"main", tigl::FOLDER_TYPE, {}, 1}, {"big", 0x0C, Bytes(tigl::MAX_VARIABLE_DATA + 1, 0)}});
  // The block starts at 98 and takes 4 + 65538 + 2 bytes, which gives the end 65642 in the
  // message.
  EXPECT_EQ(refusal(huge), "Entry 2 of 2 `big' (offset 76): its block from offset 98 to 65642 (the file size) holds "
                           "65538 bytes of data, more than a TI-92 variable holds (65537)");
  // One byte less is the largest variable accepted.
  huge = group_of({{"main", tigl::FOLDER_TYPE, {}, 1}, {"big", 0x0C, Bytes(tigl::MAX_VARIABLE_DATA, 0)}});
  EXPECT_EQ(refusal(huge), "");
}

TEST(GroupReader, RefusesEveryCutAndReadsNothingBehindTheBytes) {
  for (const std::string& leaf : {MIXED_GROUP, PROGRAMS_GROUP}) {
    const Bytes good = read_file(data_path(leaf));
    for (std::size_t size = 0; size < good.size(); ++size) {
      // A separate vector of exactly `size` bytes, not a view into `good`, so that
      // AddressSanitizer sees a read past the cut.
      const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
      const Result<std::vector<GroupVariable>> read = tigl::read_group_file(cut);
      ASSERT_FALSE(read) << leaf << " cut to " << size;
      // Messages must stay on one line wherever the cut falls.
      EXPECT_EQ(read.error().message.find('\n'), std::string::npos);
    }
    // Bytes behind the file size are not read.
    Bytes longer = good;
    append(longer, {1, 2, 3});
    // The size field still gives the old end, so the three extra bytes change nothing.
    EXPECT_EQ(read_group(longer).size(), read_group(good).size());
  }
}

TEST(GroupReader, SurvivesAnySingleByteChangeInTheHeaderAndTable) {
  const Bytes good = read_file(data_path(MIXED_GROUP));
  // The block of x1 starts at 146 with 4 bytes before its data and has its checksum at 364, so the
  // data are bytes 150 to 363.
  const std::vector<std::uint8_t> good_x1(good.begin() + 150, good.begin() + 364);
  // The header, the table and the size field end at 146; the range goes on through the 4 bytes in
  // front of x1's data and the first 10 data bytes.
  for (std::size_t at = 0; at < 160; ++at) {
    // Each mask is non-zero, so the byte really changes: by its lowest bit, a middle bit, the top
    // bit, or all eight.
    for (const int change : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes file = good;
      file[at] = static_cast<std::uint8_t>(file[at] ^ change);
      const Result<std::vector<GroupVariable>> read = tigl::read_group_file(file);
      // Both outcomes are allowed. A refusal must be a one-line message; an accepted file must
      // pass the checks below.
      if (!read) {
        EXPECT_EQ(read.error().message.find('\n'), std::string::npos);
        continue;
      }
      // What a changed header lets through are changed names, types and
      // comments; the data are still the file's, byte for byte.
      ASSERT_FALSE(read->empty());
      // Two bytes are the length word, the least a variable's data can be.
      for (const GroupVariable& variable : *read) EXPECT_GE(variable.data.size(), 2u);
      // A change to the type byte of x1 gives the first variable another type; its data are then
      // not compared.
      if (read->front().type == 0x12) {
        EXPECT_EQ(read->front().data, good_x1) << "byte " << at << " ^ " << change;
      }
    }
  }
}

// ---- The kind of a file, and how much of it to read ----------------------------

TEST(FileKind, TellsEveryKindByItsFirstBytes) {
  for (const std::string& path : data_files("programs", ".92p")) EXPECT_EQ(tigl::file_kind(read_file(path)), FileKind::program) << path;
  for (const std::string& path : data_files("ti92-strings", ".92s")) EXPECT_EQ(tigl::file_kind(read_file(path)), FileKind::string) << path;
  EXPECT_EQ(tigl::file_kind(read_file(data_path("golden/examples.92s"))), FileKind::string);
  for (const std::string& path : data_files("groups", ".92g")) EXPECT_EQ(tigl::file_kind(read_file(path)), FileKind::group) << path;

  const Bytes program = read_file(data_path("programs/28_x1.92p"));
  // Gives a copy of a single-variable file with one byte changed. Offset 72 is the type of its
  // only entry (60 + 12), offsets 58 and 59 are the entry count.
  const auto with = [&program](std::size_t at, std::uint8_t value) {
    Bytes file = program;
    file[at] = value;
    return file;
  };
  EXPECT_EQ(tigl::file_kind(with(72, 0x1D)), FileKind::other_variable);  // a backup
  EXPECT_EQ(tigl::file_kind(with(72, 0x00)), FileKind::other_variable);  // an expression
  EXPECT_EQ(tigl::file_kind(with(72, tigl::FOLDER_TYPE)), FileKind::group);
  EXPECT_EQ(tigl::file_kind(with(58, 0)), FileKind::group);  // the group reader refuses it
  // The high byte of the count turns 1 into 257, and a file with more than one entry is a group.
  EXPECT_EQ(tigl::file_kind(with(59, 1)), FileKind::group);
  // Only the first bytes are needed.
  EXPECT_EQ(tigl::file_kind(std::span(program).first(tigl::FILE_KIND_START_SIZE)), FileKind::program);
  // With the start cut too short to tell the kind, down to the 10-byte signature alone, the answer
  // is still `program`.
  EXPECT_EQ(tigl::file_kind(std::span(program).first(tigl::FILE_KIND_START_SIZE - 1)), FileKind::program);
  EXPECT_EQ(tigl::file_kind(std::span(program).first(10)), FileKind::program);

  EXPECT_EQ(tigl::file_kind({}), FileKind::not_ti92);
  // One byte less than the signature.
  EXPECT_EQ(tigl::file_kind(std::span(program).first(9)), FileKind::not_ti92);
  EXPECT_EQ(tigl::file_kind(with(5, 'P')), FileKind::not_ti92);  // **TI9P**: another calculator
  const Bytes plus = {'*', '*', 'T', 'I', '9', '2', 'P', '*', 0x01, 0x00};
  EXPECT_EQ(tigl::file_kind(plus), FileKind::not_ti92);  // a TI-92 Plus file
  EXPECT_EQ(tigl::file_kind(Bytes(100, 0)), FileKind::not_ti92);
}

// Reads `file` as a caller of group_file_read_size would, from a first
// piece of `first` bytes: the sizes asked for, in order, and what was read.
std::vector<std::uint64_t> read_steps(const Bytes& file, std::size_t first, Bytes& read) {
  // The first piece is clipped to the file, so a file shorter than `first` is simply read whole.
  read.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(first, file.size())));
  std::vector<std::uint64_t> asked;
  for (;;) {
    const std::uint64_t wanted = tigl::group_file_read_size(read);
    // The function may ask for more than is there or for nothing more, but not for less than has
    // been read.
    EXPECT_GE(wanted, read.size());
    if (wanted <= read.size()) return asked;
    asked.push_back(wanted);
    // Three requests are the most a caller should need: the count, the table, the file. The limit
    // also ends a loop that would keep asking.
    if (asked.size() > 3) {
      ADD_FAILURE() << "more than three reads";
      return asked;
    }
    const std::size_t before = read.size();
    const std::size_t until = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, file.size()));
    // Appends only the missing part, up to the wanted size or the end of the file. The max keeps
    // the range from running backwards.
    read.insert(read.end(), file.begin() + static_cast<std::ptrdiff_t>(before),
                file.begin() + static_cast<std::ptrdiff_t>(std::max(before, until)));
    // Without this, a file shorter than its size field says would be asked for again and again.
    if (read.size() == before) return asked;  // the end of the file
  }
}

TEST(GroupReadSize, ReadsTheCountTheTableThenTheFile) {
  const Bytes group = read_file(data_path(MIXED_GROUP));
  Bytes read;
  // From 10 bytes the first request reaches past the count at 58 and 59. With 5 entries the second
  // is 60 + 80 + 4 = 144, through the size field, and the third is the size found there.
  EXPECT_EQ(read_steps(group, 10, read), (std::vector<std::uint64_t>{60, 144, 1274}));
  EXPECT_EQ(read, group);
  // This first piece already contains the count, so the request for 60 bytes drops out.
  EXPECT_EQ(read_steps(group, tigl::TIGL_HEADER_SIZE, read), (std::vector<std::uint64_t>{144, 1274}));
  EXPECT_EQ(read, group);
  // A single-variable file is read whole too.
  const Bytes program = read_file(data_path("programs/17_breakout.92p"));
  // With one entry the size field ends at 60 + 16 + 4 = 80, inside the first piece, so the whole
  // file is asked for at once.
  EXPECT_EQ(read_steps(program, tigl::TIGL_HEADER_SIZE, read), (std::vector<std::uint64_t>{program.size()}));
  EXPECT_EQ(read, program);
}

TEST(GroupReadSize, NeverReadsBeyondTheFileSizeNorTheLimit) {
  const Bytes group = read_file(data_path(MIXED_GROUP));
  Bytes read;
  // An endless input behind the group: read up to the file size.
  Bytes endless = group;
  endless.resize(4 << 20, 0x5A);
  // The requests do not matter here, only how much was read.
  read_steps(endless, tigl::TIGL_HEADER_SIZE, read);
  EXPECT_EQ(read, group);
  // Hostile size fields: nothing behind the size field is asked for.
  for (const std::uint32_t size : {0xFFFFFFFFu, tigl::MAX_GROUP_FILE_SIZE + 1, 145u, 0u}) {
    Bytes hostile = endless;
    put_le32(hostile, 140, size);
    // The size field is reached at 144 and rejected, so no further request follows.
    EXPECT_EQ(read_steps(hostile, tigl::TIGL_HEADER_SIZE, read), (std::vector<std::uint64_t>{144})) << size;
    EXPECT_EQ(read.size(), 144u);
  }
  // The largest size field taken.
  Bytes largest = endless;
  // 100 bytes more than the limit are on offer, so reading past the limit would show in the size.
  largest.resize(tigl::MAX_GROUP_FILE_SIZE + 100, 0);
  put_le32(largest, 140, tigl::MAX_GROUP_FILE_SIZE);
  read_steps(largest, tigl::TIGL_HEADER_SIZE, read);
  EXPECT_EQ(read.size(), tigl::MAX_GROUP_FILE_SIZE);
  // The largest count: its table (about 1 MiB), then the size field decides.
  Bytes counted = endless;
  put_le16(counted, 58, 65535);
  const std::uint64_t table = tigl::group_table_end(65535) + 4;
  // The table with its size field ends at 60 + 65535 * 16 + 4 = 1048624, well inside the 4 MiB
  // input. The size field there consists of filler bytes 5A, which make 1515870810, above the
  // limit, so nothing more is asked for.
  EXPECT_EQ(read_steps(counted, tigl::TIGL_HEADER_SIZE, read), (std::vector<std::uint64_t>{table}));
  // No entry, no signature: nothing more than what is there.
  Bytes empty = group;
  put_le16(empty, 58, 0);
  EXPECT_TRUE(read_steps(empty, tigl::TIGL_HEADER_SIZE, read).empty());
  Bytes other = group;
  other[0] = 'x';
  EXPECT_TRUE(read_steps(other, 5, read).empty());
  // A file that ends early stops the reads.
  const Bytes cut(group.begin(), group.begin() + 100);
  // The first request for 144 gets only the 100 bytes there are. The second asks for the same,
  // adds nothing and ends the loop.
  EXPECT_EQ(read_steps(cut, tigl::TIGL_HEADER_SIZE, read), (std::vector<std::uint64_t>{144, 144}));
  EXPECT_EQ(read, cut);
}

}  // namespace
}  // namespace prgpack::test
