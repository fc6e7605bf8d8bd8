// Annotation files as text: strict UTF-8, the byte-order mark, universal
// newlines and white-space fields.

#include "format_readers/common/annotation_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::testing::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks the text layer that annotation readers use before parsing. AnnotationText::from_bytes and
// AnnotationText::read strip a single leading byte-order mark. They refuse input that is not UTF-8
// with a ValueError whose message names the byte, its offset and the reason. read also leaves zero
// bytes after the text and tells a missing path from a folder. split_lines ends lines only at line
// feed, carriage return or the pair of them. split_whitespace and strip_whitespace treat
// multi-byte UTF-8 spaces as separators, as well as ASCII ones.
TEST(AnnotationText, SkipsOneLeadingByteOrderMarkOnly) {
  EXPECT_EQ(fr::AnnotationText::from_bytes("\xEF\xBB\xBFname").text(), "name");
  // Only the first mark is removed; a second mark right after it stays as text.
  EXPECT_EQ(fr::AnnotationText::from_bytes("\xEF\xBB\xBF\xEF\xBB\xBFx").text(), "\xEF\xBB\xBFx");
  // A mark that is not at the very start is ordinary content.
  EXPECT_EQ(fr::AnnotationText::from_bytes("a\xEF\xBB\xBF").text(), "a\xEF\xBB\xBF");
  EXPECT_EQ(fr::AnnotationText::from_bytes("").text(), "");
}

TEST(AnnotationText, RefusesBytesThatAreNotUtf8WithTheirPosition) {
  struct Case {
    std::string bytes;
    const char* message;
  };
  // Each position is the byte offset of the sequence's first byte. The last case puts the stray
  // byte at offset 16, after sixteen ASCII bytes.
  const Case cases[] = {
      {"ab\xff", "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte"},
      {"\xc3(", "'utf-8' codec can't decode byte 0xc3 in position 0: invalid continuation byte"},
      {"x\xe2\x82", "'utf-8' codec can't decode byte 0xe2 in position 1: unexpected end of data"},
      {"\xed\xa0\x80",
       "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
      {"\xc0\x80", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
      {"0123456789abcdef\x80",
       "'utf-8' codec can't decode byte 0x80 in position 16: invalid start byte"},
  };
  for (const Case& c : cases) {
    try {
      // Getting past this call means nothing was thrown, which counts as a failure.
      fr::AnnotationText::from_bytes(c.bytes);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.bytes);
    } catch (const odp::ValueError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Valid two-, three- and four-byte sequences pass require_utf8 without throwing.
  EXPECT_NO_THROW(fr::require_utf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb1"));
}

TEST(AnnotationText, ReadsFilesWithZeroPaddingAfterTheText) {
  TempDir dir;
  odp::testing::write_file(dir.file("a.json"), "\xEF\xBB\xBF{\"a\": 1}");
  // The second argument asks for 64 bytes of padding. The loop below reads past size() into that
  // padding, so each of those bytes must be zero.
  const auto text = fr::AnnotationText::read(dir.file("a.json"), 64);
  EXPECT_EQ(text.text(), "{\"a\": 1}");
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(text.text().data()[text.text().size() + i], '\0');
}

TEST(AnnotationText, TellsMissingFilesAndFoldersApart) {
  TempDir dir;
  EXPECT_THROW(fr::AnnotationText::read(dir.file("absent.txt")), odp::FileNotFoundError);
  // A folder under a file-like name must not be reported as missing. The catch order tests the
  // narrower FileNotFoundError before the IoError it must raise.
  std::filesystem::create_directory(dir.file("folder.txt"));
  try {
    fr::AnnotationText::read(dir.file("folder.txt"));
    ADD_FAILURE() << "a folder was read";
  } catch (const odp::FileNotFoundError&) {
    ADD_FAILURE() << "a folder is no missing file";
  } catch (const odp::IoError& error) {
    // The message carries the errno in bracketed form; 21 is the code for a directory on Linux.
    EXPECT_THAT(error.what(), testing::HasSubstr("[Errno 21]"));
  }
}

TEST(SplitLines, EndsLinesAtLineFeedCarriageReturnOrBoth) {
  EXPECT_THAT(fr::split_lines("a\r\nb\rc\nd"), ElementsAre("a", "b", "c", "d"));
  // A trailing line feed ends the last line without adding an empty one. Two line feeds in a row
  // leave one empty line between.
  EXPECT_THAT(fr::split_lines("a\n\nb\n"), ElementsAre("a", "", "b"));
  // The first carriage return ends "a", and the carriage return plus line feed after it count as
  // one end, giving one empty line.
  EXPECT_THAT(fr::split_lines("a\r\r\n"), ElementsAre("a", ""));
  EXPECT_THAT(fr::split_lines(""), IsEmpty());
  EXPECT_THAT(fr::split_lines("\n"), ElementsAre(""));
  // Other separators belong to the line.
  EXPECT_THAT(fr::split_lines("a\x1c"
                              "b\xe2\x80\xa8"
                              "c"),
              ElementsAre("a\x1c"
                          "b\xe2\x80\xa8"
                          "c"));
}

TEST(WhiteSpace, SplitsAndStripsAtUnicodeSpaces) {
  EXPECT_THAT(fr::split_whitespace(" 0\t0.5\xc2\xa0"
                                   "0.5\xe3\x80\x80"
                                   "1 \x1f"),
              ElementsAre("0", "0.5", "0.5", "1"));
  // Input made only of spaces yields no fields, not one empty field.
  EXPECT_THAT(fr::split_whitespace(" \t\xe2\x80\x83 "), IsEmpty());
  EXPECT_THAT(fr::split_whitespace("caf\xc3\xa9 \xe2\x82\xac"),
              ElementsAre("caf\xc3\xa9", "\xe2\x82\xac"));
  // Carriage returns and multi-byte spaces go from both ends; the text between them is kept.
  EXPECT_EQ(fr::strip_whitespace("\xc2\xa0 2008_000008 \r\xe2\x80\x89"), "2008_000008");
  // Everything here counts as white space, so nothing remains.
  EXPECT_EQ(fr::strip_whitespace(" \xc2\x85 "), "");
  EXPECT_EQ(fr::strip_whitespace("\xc3\xa9"), "\xc3\xa9");
}

}  // namespace
