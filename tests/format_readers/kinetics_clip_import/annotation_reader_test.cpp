// The Kinetics first stage: CSV rows in the common dialect read into the
// annotations of every video by split.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "format_readers/kinetics_clip_import/csv_rows.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace kci = orvane_data_processing::kinetics_clip_import;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// Drains the reader: next fills row and returns false at the end; row is reused, so each push
// stores a copy.
std::vector<std::vector<std::string>> all_rows(std::string_view text) {
  kci::CsvRows rows(text);
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> row;
  while (rows.next(row)) out.push_back(row);
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// CRLF, LF and a lone CR each end a row, also the last one without a break; an empty line is an
// empty row, a trailing comma adds an empty field, and empty text gives no rows.
TEST(CsvRows, ReadsTheCommonDialect) {
  // Inside quotes a comma is kept, a doubled quote becomes one quote, and CRLF or CR becomes "\n";
  // a quote inside an unquoted field or after a leading space is literal, and text after a closing
  // quote is appended, so "q"r reads as qr.
  const std::vector<std::pair<std::string, Rows>> cases{
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a\rb\r", {{"a"}, {"b"}}},
      {"\"x, y\",z\n", {{"x, y", "z"}}},
      {"\"say \"\"hi\"\"\",2\n", {{"say \"hi\"", "2"}}},
      {"\"one\r\ntwo\rthree\",4\n", {{"one\ntwo\nthree", "4"}}},
      {"a,b,\n,\n", {{"a", "b", ""}, {"", ""}}},
      {"a\n\n\r\nb\n", {{"a"}, {}, {}, {"b"}}},
      {"x\"y,\"q\"r, \"s\"\n", {{"x\"y", "qr", " \"s\""}}},
      {"\"\"\n", {{""}}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(all_rows(text), expected) << text;
  // A quoted field still open when the text ends throws ValueError instead of yielding a partial
  // row.
  EXPECT_THROW(all_rows("a,\"open\nfield"), odp::ValueError);
}

class KineticsReader : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    odp::testing::write_file(path, text);
    return path;
  }

  // The result as Json with the ids taken out (they are random).
  static Json without_ids(const kci::KineticsAnnotations& videos) {
    Json out = Json::object();
    for (const auto& [id, record] : videos) {
      Json json = record.to_json();
      for (auto& [split, value] : json.items()) {
        if (value.is_null()) continue;
        for (Json& annotation : value["annotations"]) {
          EXPECT_EQ(annotation["id"].get<std::string>().size(), 22u);
          annotation.erase("id");
        }
      }
      out[id] = std::move(json);
    }
    return out;
  }

  TempDir dir_;
};

TEST_F(KineticsReader, GroupsRowsByVideoAndSplitInFileOrder) {
  // The BOM is dropped before the header, " Train " and "VAL" are trimmed and lowercased, " 4 "
  // and "1e1" read as 4.0 and 10.0, the blank row is skipped, and a start after its end, 5 and 4,
  // is kept as is.
  const std::string first = file("a.csv",
                                 "\xEF\xBB\xBFlabel,youtube_id,time_start,time_end,split,is_cc\r\n"
                                 "\"abseiling, rope\",vid1,1.5,11.5, Train ,0\r\n"
                                 "\r\n"
                                 "dancing,vid1,2,3,train,0\r\n"
                                 "dancing,vid2, 4 ,1e1,VAL,0\r\n"
                                 "dancing,vid1,x,3,train,0\r\n"
                                 "dancing,vid3,,3,train,0\r\n"
                                 "dancing,vid3,nan,3,train,0\r\n"
                                 "dancing,vid1,5,4,val,0\r\n");
  // Columns are found by header name in any order; with no split column the row goes to
  // "unassigned".
  const std::string second =
      file("b.csv", "youtube_id,time_end,label,time_start\nvid2,2,cooking,1\n");
  LogCapture logs;
  const kci::KineticsAnnotations videos =
      kci::get_kinetics_annotations({first, dir_.file("missing.csv"), second});
  const std::string segment =
      R"("segmentation": [], "isCrowd": [], "confidence": 0.0, "bbox": [], "height": 0.0, )"
      R"("width": 0.0, "center": [], "area": 0.0, )";
  // Every video lists the splits train, test, val and unassigned in that order, with null for a
  // split without rows.
  EXPECT_EQ(
      odp::dump_json(without_ids(videos)),
      R"({"vid1": {"train": {"sequence_name": "vid1", "annotations": [{)" + segment +
          R"("category": "abseiling, rope", "masks": [], "duration": [1.5, 11.5]}, {)" + segment +
          R"("category": "dancing", "masks": [], "duration": [2.0, 3.0]}]}, "test": null, )"
          R"("val": {"sequence_name": "vid1", "annotations": [{)" +
          segment +
          R"("category": "dancing", "masks": [], "duration": [5.0, 4.0]}]}, "unassigned": null}, )"
          R"("vid2": {"train": null, "test": null, "val": {"sequence_name": "vid2", "annotations": [{)" +
          segment +
          R"("category": "dancing", "masks": [], "duration": [4.0, 10.0]}]}, "unassigned": )"
          R"({"sequence_name": "vid2", "annotations": [{)" +
          segment + R"("category": "cooking", "masks": [], "duration": [1.0, 2.0]}]}}})");
  EXPECT_THAT(
      logs.messages(spdlog::level::warn),
      testing::ElementsAre("Invalid duration values for vid1", "Invalid duration values for vid3",
                           "Invalid duration values for vid3",
                           "Annotation file not found: " + dir_.file("missing.csv")));
}

TEST_F(KineticsReader, FilesWithoutRowsAddNothing) {
  // A header without the expected columns is accepted when no data row follows; the same header
  // with a row throws below.
  const kci::KineticsAnnotations videos = kci::get_kinetics_annotations(
      {file("empty.csv", ""), file("header.csv", "label,youtube_id,time_start,time_end\n"),
       file("odd-header.csv", "name,id\n")});
  EXPECT_TRUE(videos.empty());
  EXPECT_TRUE(kci::get_kinetics_annotations({}).empty());
}

// Each bad file throws during the call, so no partial result is returned; an empty split is as bad
// as an unknown one such as "validation".
TEST_F(KineticsReader, BadFilesAndRowsEndTheCall) {
  const std::string header = "label,youtube_id,time_start,time_end,split\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"empty split", header + "a,v,1,2,\n"},
      {"unknown split", header + "a,v,1,2,validation\n"},
      {"short row", header + "a,v,1\n"},
      {"no label column", "youtube_id,time_start,time_end\nv,1,2\n"},
      {"not UTF-8", header + "a\xff,v,1,2,train\n"},
      {"open quote", header + "\"a,v,1,2,train\n"},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_THROW(kci::get_kinetics_annotations({file("bad.csv", text)}), odp::Error) << what;
  }
  // A folder path throws, unlike a missing path, which only warns.
  EXPECT_THROW(kci::get_kinetics_annotations({dir_.path()}), odp::Error);  // a folder
}

// Split and activity are the two path segments before the filename; a query string is ignored even
// when it holds a slash.
TEST(KineticsDetails, AddressGivesSplitAndActivity) {
  EXPECT_EQ(kci::get_kinetics_dataset_item_details("videos/val/dancing/x.mp4"),
            std::make_pair(std::string("val"), std::string("dancing")));
  EXPECT_EQ(kci::get_kinetics_dataset_item_details(
                "https://store/data/train/abseiling/clip1.mp4?X-Signature=a/b"),
            std::make_pair(std::string("train"), std::string("abseiling")));
}

}  // namespace
