// NDJSON exports: the linear cut into pieces and the parse of each piece.

#include "format_readers/common/ndjson.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::testing::LogCapture;

namespace {

// Checks load_ndjson, which reads an export as UTF-8 text and cuts it into brace-delimited pieces
// in one pass. The pass tracks nesting and strings, with their escapes, and each piece is then
// parsed as JSON. Pieces may share a line, span many lines or be separated by commas. A piece that
// fails to parse, including one cut short as the cases show, logs one "Invalid JSON entry" error
// and is dropped. Text outside braces, arrays included, is ignored without a log line, while a
// file that cannot be read throws.
constexpr const char* kNested = R"({"b": {"c": [1, {"d": "x"}], "e": null}})";

// Spread over many lines, so the scan must keep one object open across line breaks.
const std::string kPrettyPrinted = R"({
  "data_row": {
    "row_data": "https://host/train/a.jpg",
    "external_id": "a.jpg"
  },
  "media_attributes": {
    "height": 20,
    "width": 40
  },
  "projects": {
    "p1": {
      "labels": [
        {
          "annotations": {
            "objects": [
              {"name": "cat", "bounding_box": {"left": 1, "top": 2}}
            ]
          }
        }
      ]
    }
  }
})";

struct ScanCase {
  const char* name;
  std::string text;
  std::vector<std::string> objects;  // each as dump_json writes it
  std::size_t invalid;               // "Invalid JSON entry" lines
};

TEST(Ndjson, PiecesAreFoundInOneLinearPass) {
  const ScanCase cases[] = {
      {"one object per line, no final line break",
       std::string(R"({"a": 1})") + "\n" + kNested + "\n" + R"({"e": 3})",
       {R"({"a": 1})", kNested, R"({"e": 3})"},
       0},
      {"back to back on one line",
       std::string(R"({"a": 1})") + kNested + R"({"e": 3})",
       {R"({"a": 1})", kNested, R"({"e": 3})"},
       0},
      {"blank lines and CRLF line ends",
       std::string("\r\n") + R"({"a": 1})" + "\r\n\r\n  " + kNested + "\r\n",
       {R"({"a": 1})", kNested},
       0},
      {"pretty-printed over many lines",
       kPrettyPrinted + "\n" + R"({"e": 3})" + "\n",
       {R"({"data_row": {"row_data": "https://host/train/a.jpg", "external_id": "a.jpg"}, )"
        R"("media_attributes": {"height": 20, "width": 40}, "projects": {"p1": {"labels": )"
        R"([{"annotations": {"objects": [{"name": "cat", "bounding_box": {"left": 1, "top": 2}}]}}]}}})",
        R"({"e": 3})"},
       0},
      {"a brace-delimited piece that is no JSON",
       "{\"a\": 1}\n{bare word}\n{\"e\": 3}\n",
       {R"({"a": 1})", R"({"e": 3})"},
       1},
      {"a byte-order mark before the first object", "\xEF\xBB\xBF{\"a\": 1}\n", {R"({"a": 1})"}, 0},
      {"'} {' and escaped quotes inside strings",
       "{\"s\": \"x} {y\", \"t\": \"q\\\"} {\"}\n{\"e\": 3}",
       {R"({"s": "x} {y", "t": "q\"} {"})", R"({"e": 3})"},
       0},
      {"a line cut short inside an object",
       "{\"a\": {\"b\": 1\n{\"e\": 3}\n{\"f\": 4}\n",
       {R"({"e": 3})", R"({"f": 4})"},
       1},
      {"a line cut short inside a string", "{\"a\": \"abc\n{\"e\": 3}", {R"({"e": 3})"}, 1},
      {"a last line cut short", "{\"e\": 3}\n{\"a\": [1, 2", {R"({"e": 3})"}, 1},
      {"two objects separated by a comma",
       R"({"a": 1}, {"e": 3})",
       {R"({"a": 1})", R"({"e": 3})"},
       0},
      {"an array of numbers and plain text", "[1, 2, 3]\nplain text\n", {}, 0},
      {"white space only", " \n\t\r\n", {}, 0},
      {"nothing", "", {}, 0},
  };
  odp::testing::TempDir dir;
  for (const ScanCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Each case overwrites the same file in one temporary folder.
    const std::string path = dir.file("export.ndjson");
    odp::testing::write_file(path, row.text);
    LogCapture logs;
    const std::vector<odp::Json> objects = fr::load_ndjson(path);
    std::vector<std::string> dumped;
    for (const odp::Json& object : objects) dumped.push_back(odp::dump_json(object));
    EXPECT_EQ(dumped, row.objects);
    EXPECT_EQ(logs.count(spdlog::level::err, "Invalid JSON entry: "), row.invalid);
    // Invalid pieces must be the only log entries: any other line, such as one for ignored text,
    // fails the case.
    EXPECT_EQ(logs.entries().size(), row.invalid) << testing::PrintToString(logs.lines());
  }
}

TEST(Ndjson, AFileThatCannotBeReadFailsWhole) {
  odp::testing::TempDir dir;
  const std::string path = dir.file("bad.ndjson");
  // The 8 bytes of the first object, its line feed and 7 bytes of the second line put the bad byte
  // at offset 16. The error ends the whole load, not just one entry.
  odp::testing::write_file(path, "{\"a\": 1}\n{\"b\": \"\xff\"}\n");
  try {
    fr::load_ndjson(path);
    ADD_FAILURE() << "bytes that are not UTF-8 were read";
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(),
                 "'utf-8' codec can't decode byte 0xff in position 16: invalid start byte");
  }
  EXPECT_THROW(fr::load_ndjson(dir.file("missing.ndjson")), odp::FileNotFoundError);
  // A folder path raises the general IoError.
  EXPECT_THROW(fr::load_ndjson(dir.path()), odp::IoError);
}

TEST(Ndjson, TruncatedPiecesAreHandedOnWithoutTheirLineEnd) {
  // Works on text in memory and calls the callback once per piece, with a view into the text.
  std::vector<std::string> pieces;
  fr::for_each_ndjson_piece("x {\"a\": [1\r\n{}\n}",
                            [&](std::string_view piece) { pieces.emplace_back(piece); });
  // The cut-short piece keeps its carriage return but not the line feed. The text before the first
  // brace and the stray closing brace give no piece.
  EXPECT_EQ(pieces, (std::vector<std::string>{"{\"a\": [1\r", "{}"}));
}

}  // namespace
