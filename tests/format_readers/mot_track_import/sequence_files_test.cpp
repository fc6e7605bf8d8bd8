// Sequence-information and ground-truth files, and their renaming.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "format_readers/common/ini_file.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace mot = odp::format_readers::mot_track_import;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// A complete sequence file. imDir and imExt do not appear in the parsed record.
constexpr const char* kSeqinfo =
    "[Sequence]\nname=city_walk\nimDir=img1\nframeRate=25\nseqLength=750\nimWidth=640\n"
    "imHeight=480\nimExt=.jpg\n";

struct SeqinfoCase {
  const char* name;
  std::string text;
  // When a case expects failure, the parse is expected to log an error rather than throw.
  bool read;  // false: the empty record, "Error parsing seqinfo file"
};

TEST(ParseSeqinfo, Table) {
  const std::string replaced_rate = [] {
    std::string text = kSeqinfo;
    // Replaces the 12 characters of "frameRate=25". A match here means keys are compared
    // case-insensitively and blanks around values are trimmed.
    text.replace(text.find("frameRate=25"), 12, "FRAMERATE = 25 ");
    return text;
  }();
  const std::vector<SeqinfoCase> cases = {
      {"plain", kSeqinfo, true},
      {"key in capitals, blanks around the value", replaced_rate, true},
      {"section in lower case", "[sequence]" + std::string(kSeqinfo).substr(10), false},
      {"rate 29.97",
       [] {
         std::string text = kSeqinfo;
         // A rate that is not a whole number fails.
         text.replace(text.find("=25"), 3, "=29.97");
         return text;
       }(),
       false},
      {"no imHeight",
       [] {
         std::string text = kSeqinfo;
         // Erases "imHeight=480\n" (13 characters), so the height key is missing.
         text.erase(text.find("imHeight"), 13);
         return text;
       }(),
       false},
      {"byte-order mark and CRLF",
       "\xef\xbb\xbf[Sequence]\r\nname=city_walk\r\nframeRate=25\r\n"
       "seqLength=750\r\nimWidth=640\r\nimHeight=480\r\n",
       true},
  };
  TempDir dir;
  for (const SeqinfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    odp::testing::write_file(dir.file("seqinfo.ini"), c.text);
    LogCapture logs;
    const auto info = mot::parse_seqinfo(dir.file("seqinfo.ini"));
    EXPECT_EQ(info.has_value(), c.read);
    EXPECT_EQ(logs.contains(spdlog::level::err, "Error parsing seqinfo file"), !c.read);
    if (info) {
      EXPECT_EQ(info->to_json().dump(),
                R"({"sequence_name":"city_walk","frame_rate":25,"total_frames":750,)"
                R"("video_width":640,"video_height":480})");
    }
  }
}

// A missing file logs an error and returns nothing. A duplicate key instead throws IniSyntaxError.
TEST(ParseSeqinfo, MissingFileAndSyntaxErrors) {
  TempDir dir;
  LogCapture logs;
  EXPECT_FALSE(mot::parse_seqinfo(dir.file("none.ini")));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Seqinfo file not found: "));
  odp::testing::write_file(dir.file("dup.ini"), std::string(kSeqinfo) + "name=again\n");
  EXPECT_THROW(mot::parse_seqinfo(dir.file("dup.ini")), odp::format_readers::IniSyntaxError);
}

// Each call writes the text into its own temporary folder and returns the parsed frames as JSON
// text.
std::string gt_records(const std::string& text, const std::string& img_dir = "/data/seq/img1") {
  TempDir dir;
  odp::testing::write_file(dir.file("gt.txt"), text);
  return mot::parse_gt(dir.file("gt.txt"), img_dir).to_json().dump();
}

// Frame 1, track 7. center = (100.5 + 20/2, 200 + 40/2) = (110.5, 220). area = 20 × 40 = 800.
// file_name is the frame padded to six digits.
constexpr const char* kSampleRecord =
    R"({"1":[{"id":"7_1","order":1,"bbox":[100.5,200.0,20.0,40.0],"height":40.0,"width":20.0,)"
    R"("center":[110.5,220.0],"area":800.0,"confidence":1.0,"category":"1","visibility":0.75,)"
    R"("segmentation":[],"isCrowd":[],"masks":[],"file_name":"000001.jpg",)"
    R"("file_location":"/data/seq/img1/000001.jpg","track_id":"7"}]})";

struct GtCase {
  const char* name;
  std::string text;
  std::string expected;  // the result as JSON text
  // A test against this field checks for empty text through its first character.
  const char* logged;    // a fragment of the one warning or error, or ""
};

TEST(ParseGt, Table) {
  const std::string sample = "1,7,100.5,200,20,40,1,1,0.75";
  const std::vector<GtCase> cases = {
      {"the sample line", sample + "\n", kSampleRecord, ""},
      {"CRLF line ends", sample + "\r\n\r\n", kSampleRecord, "Skipping malformed line"},
      {"byte-order mark", "\xef\xbb\xbf" + sample, kSampleRecord, ""},
      {"ten fields", sample + ",-1\n", "{}", "Skipping malformed line"},
      {"trailing comma", sample + ",\n", "{}", "Skipping malformed line"},
      {"frame 3.0 ends the reading", sample + "\n3.0,1,1,1,1,1,1,1,1\n" + sample, kSampleRecord,
       "Error parsing ground truth file"},
      {"box field not a number", sample + "\n2,1,x,1,1,1,1,1,1\n", kSampleRecord,
       "Error parsing ground truth file"},
  };
  for (const GtCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    EXPECT_EQ(gt_records(c.text), c.expected);
    if (*c.logged) {
      // On failure, all captured lines are printed.
      EXPECT_TRUE(logs.contains(c.logged)) << ::testing::PrintToString(logs.lines());
    } else {
      EXPECT_TRUE(logs.lines().empty()) << ::testing::PrintToString(logs.lines());
    }
  }
}

// "0012" becomes key "12". Keys follow the order of first appearance, not numeric order. Lines for
// the same frame collect under one key. Blanks around numbers are allowed.
TEST(ParseGt, FrameNumbersOrderAndBlanks) {
  const Json result = Json::parse(gt_records(
      "0012,3,1,2,3,4,1,2,1\n5,1, 1, 2,3,4,1, 9,1\n2,1,1,2,3,4,1,1,1\n5,2,1,2,3,4,1,1,1\n", ""));
  ASSERT_EQ(result.size(), 3u);
  auto key = result.begin();
  EXPECT_EQ(key.key(), "12");
  EXPECT_EQ((++key).key(), "5");
  EXPECT_EQ((++key).key(), "2");
  const Json& twelve = result["12"][0];
  EXPECT_EQ(twelve["id"], "3_12");
  EXPECT_EQ(twelve["file_name"], "000012.jpg");
  // With an empty image folder, the location is just the file name.
  EXPECT_EQ(twelve["file_location"], "000012.jpg");  // an empty image folder
  ASSERT_EQ(result["5"].size(), 2u);
  EXPECT_EQ(result["5"][0]["bbox"], Json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(result["5"][0]["category"], " 9");  // text fields keep their blanks
  EXPECT_EQ(result["5"][1]["track_id"], "2");
}

// -5 pads to six characters with the sign: "-00005". Longer numbers are not cut.
TEST(ParseGt, NegativeAndLongFrameNumbers) {
  const Json result = Json::parse(gt_records("-5,1,1,1,1,1,1,1,1\n1234567,1,1,1,1,1,1,1,1\n"));
  EXPECT_EQ(result["-5"][0]["file_name"], "-00005.jpg");
  EXPECT_EQ(result["1234567"][0]["file_name"], "1234567.jpg");
}

// A missing file gives an empty result and an error.
TEST(ParseGt, MissingFile) {
  TempDir dir;
  LogCapture logs;
  EXPECT_TRUE(mot::parse_gt(dir.file("none.txt"), "img1").empty());
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Ground truth file not found: "));
}

struct RenameCase {
  const char* name;
  std::string path;           // below the folder, created before the call
  std::string expected;       // the path after the call; "" when it raises
  std::string existing = "";  // a file already there
};

// The suffix is _<split>_<next folder>, inserted before the extension, and the deepest train, val
// or test folder is used. A name that already ends with that suffix is left as is, and frames are
// left untouched. A capitalised "Train" is not a split folder. An existing target makes the call
// throw and leaves both files as they were.
TEST(RenameMotFile, Table) {
  const std::vector<RenameCase> cases = {
      {"plain", "train/city_walk/gt/gt.txt", "train/city_walk/gt/gt_train_city_walk.txt"},
      {"sequence information", "val/clip/seqinfo.ini", "val/clip/seqinfo_val_clip.ini"},
      {"already suffixed", "train/clip_a/gt_train_clip_a.txt", "train/clip_a/gt_train_clip_a.txt"},
      {"the client's suffix under test", "test/seqB/gt/gt_train_seqB.txt",
       "test/seqB/gt/gt_train_seqB_test_seqB.txt"},
      {"deepest split folder", "train/val/clip_a/gt.txt", "train/val/clip_a/gt_val_clip_a.txt"},
      {"capital extension", "val/clip_a/GT.TXT", "val/clip_a/GT_val_clip_a.TXT"},
      {"directly in a split folder", "train/gt.txt", "train/gt_train_gt.txt.txt"},
      {"a frame", "test/city_walk/img1/000001.jpg", "test/city_walk/img1/000001.jpg"},
      {"no split folder", "Train/clip_a/gt.txt", ""},
      {"existing target", "train/a/gt.txt", "", "train/a/gt_train_a.txt"},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    odp::testing::write_file(dir.file(c.path), "content");
    if (!c.existing.empty()) odp::testing::write_file(dir.file(c.existing), "theirs");
    if (c.expected.empty()) {
      EXPECT_THROW(mot::rename_mot_file(dir.file(c.path)), odp::Error);
      EXPECT_TRUE(fs::exists(dir.file(c.path)));
      if (!c.existing.empty()) {
        EXPECT_EQ(odp::testing::read_file(dir.file(c.existing)), "theirs");
      }
      continue;
    }
    EXPECT_EQ(mot::rename_mot_file(dir.file(c.path)), dir.file(c.expected));
    EXPECT_EQ(odp::testing::read_file(dir.file(c.expected)), "content");
    // A second call changes nothing.
    EXPECT_EQ(mot::rename_mot_file(dir.file(c.expected)), dir.file(c.expected));
  }
  // A relative path with no split folder throws ValueError with exactly this message.
  try {
    mot::rename_mot_file("data/clip/gt.txt");
    ADD_FAILURE();
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "Could not determine video folder from path");
  }
}

}  // namespace
