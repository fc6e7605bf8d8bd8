// The shared pieces of the tracking importers: the INI reader, the line
// reader of large text files, the five-key box properties and the counts by
// split.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "format_readers/common/ini_file.hpp"
#include "format_readers/common/line_reader.hpp"
#include "format_readers/common/mot_box_properties.hpp"
#include "format_readers/common/split_tally.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fr = odp::format_readers;
using odp::Json;
using odp::testing::TempDir;

namespace {

// Section names must match exactly but key case is folded, so "frameRate" finds "FRAMERATE". Both
// "=" and ":" separate a key from its value. An indented line continues the previous value and is
// joined to it with a newline. Keys of [DEFAULT] are found through other sections, such as "imExt"
// through Sequence, and DEFAULT is not kept as a section of its own.
TEST(IniFile, SectionsMatchExactlyAndKeysInAnyCase) {
  const fr::IniFile ini = fr::IniFile::parse(
      "; leading comment\n[Sequence]\nname = walk\nFRAMERATE: 25\n  # indented comment\n"
      "long = first\n  second\n\n[DEFAULT]\nimExt = .jpg\n[other]\nname=x\r\n");
  EXPECT_EQ(ini.value("Sequence", "name"), "walk");
  EXPECT_EQ(ini.value("Sequence", "frameRate"), "25");
  EXPECT_EQ(ini.value("Sequence", "long"), "first\nsecond");
  EXPECT_EQ(ini.value("Sequence", "imext"), ".jpg");  // from DEFAULT
  EXPECT_EQ(ini.value("other", "name"), "x");
  // Lowercase "sequence" finds nothing even though [Sequence] exists.
  EXPECT_FALSE(ini.value("sequence", "name"));
  EXPECT_FALSE(ini.value("Sequence", "missing"));
  EXPECT_FALSE(ini.has_section("DEFAULT"));
}

TEST(IniFile, MalformedTextIsASyntaxError) {
  // Each text breaks one rule: a key before any section, a section given twice, one key given
  // twice in different case (keys fold case, so "a" and "A" collide), a line with no separator,
  // and a line with an empty key.
  for (const char* text :
       {"name = x\n[Sequence]\n", "[Sequence]\na = 1\n[Sequence]\n", "[Sequence]\na = 1\nA = 2\n",
        "[Sequence]\njust words\n", "[Sequence]\n= value\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(fr::IniFile::parse(text), fr::IniSyntaxError);
  }
}

// Copies each yielded view into a string, so the list can still be compared after the reader is
// gone.
std::vector<std::string> read_lines(const std::string& path) {
  fr::LineReader reader(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

// The UTF-8 byte order mark is dropped. CRLF, a lone CR and LF each end a line. An empty line
// comes out as "", and text after the last newline still forms a final line. An empty file yields
// no lines.
TEST(LineReader, UniversalNewlinesAndByteOrderMark) {
  TempDir dir;
  odp::testing::write_file(dir.file("a.txt"),
                           "\xef\xbb\xbf"
                           "one\r\ntwo\rthree\n\nlast");
  EXPECT_EQ(read_lines(dir.file("a.txt")),
            (std::vector<std::string>{"one", "two", "three", "", "last"}));
  odp::testing::write_file(dir.file("empty.txt"), "");
  EXPECT_TRUE(read_lines(dir.file("empty.txt")).empty());
}

TEST(LineReader, LinesLongerThanTheBufferAndCarriageReturnsAtItsEdge) {
  TempDir dir;
  std::string text;
  std::vector<std::string> expected;
  // Lengths of 100000 to 100039 characters, each ended by CRLF, shift where every line break falls
  // relative to the reader's buffer. That lets a CR and its LF land on either side of a refill.
  for (int n = 0; n < 40; ++n) {
    expected.push_back(std::string(100000 + n, static_cast<char>('a' + n % 26)));
    text += expected.back() + "\r\n";
  }
  // 3 << 20 is 3145728 characters with no newline, and it must come back as one line.
  expected.push_back(std::string(3 << 20, 'z'));  // one line of three buffers
  text += expected.back();
  odp::testing::write_file(dir.file("big.txt"), text);
  EXPECT_EQ(read_lines(dir.file("big.txt")), expected);
}

// Bad UTF-8 fails only when the reader reaches the line holding it. "good" is delivered first, and
// the 0xff byte makes the next call throw ValueError. A missing file already fails in the
// constructor.
TEST(LineReader, LinesBeforeBadUtf8AreDelivered) {
  TempDir dir;
  odp::testing::write_file(dir.file("bad.txt"),
                           "good\nba\xff"
                           "d\nnever\n");
  fr::LineReader reader(dir.file("bad.txt"));
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "good");
  EXPECT_THROW(reader.next(line), odp::ValueError);
  EXPECT_THROW(fr::LineReader(dir.file("missing.txt")), odp::FileNotFoundError);
}

// The box is [x, y, width, height]. For [2, 4, 6, 8] the center is (2 + 6/2, 4 + 8/2) = (5.0, 8.0)
// and the area is 6 * 8 = 48, which stays an integer because all inputs are integers. "height" is
// written before "width". With one float input the area is a float: 20 * 40.0 = 800.0. A box of
// three numbers throws ValueError, and a text inside it throws TypeError.
TEST(MotBoxProperties, KeepsTheBoxAndTheKindsOfItsNumbers) {
  const Json integers = fr::calculate_mot_bbox_properties(Json::array({2, 4, 6, 8}));
  EXPECT_EQ(integers.dump(),
            R"({"bbox":[2,4,6,8],"height":8,"width":6,"center":[5.0,8.0],"area":48})");
  EXPECT_TRUE(integers["area"].is_number_integer());
  const Json floats = fr::calculate_mot_bbox_properties(Json::array({100.5, 200, 20, 40.0}));
  EXPECT_EQ(floats["center"], Json::array({110.5, 220.0}));
  EXPECT_TRUE(floats["area"].is_number_float());
  EXPECT_EQ(floats["area"], 800.0);
  EXPECT_THROW(fr::calculate_mot_bbox_properties(Json::array({1, 2, 3})), odp::ValueError);
  EXPECT_THROW(fr::calculate_mot_bbox_properties(Json::array({1, 2, "3", 4})), odp::TypeError);
}

// Buckets always come as train, test, val, unassigned, total. A split outside the first three,
// such as "night", counts as unassigned. Keys keep the order in which they were first seen, and
// add_key lists a key with every bucket at zero.
TEST(SplitTally, BucketsInTrackingOrder) {
  fr::SplitTally tally;
  tally.count("dog", "train");
  tally.count("cat", "night");
  tally.count("dog", "val");
  tally.add_key("bird");
  EXPECT_EQ(tally.to_json().dump(),
            R"({"dog":{"train":1,"test":0,"val":1,"unassigned":0,"total":2},)"
            R"("cat":{"train":0,"test":0,"val":0,"unassigned":1,"total":1},)"
            R"("bird":{"train":0,"test":0,"val":0,"unassigned":0,"total":0}})");
  // Passing false leaves the unassigned bucket out.
  EXPECT_FALSE(tally.to_json(false)["dog"].contains("unassigned"));
  EXPECT_EQ(tally.get("dog", "total"), 2);
}

}  // namespace
