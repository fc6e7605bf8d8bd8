// A MOT tree (train/seqA, test/seqB) registered from the user's folder and
// imported from a source URL: the video items carry their videos' fields,
// their frames the tracked boxes, and seqB stays in "test".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json_writer.hpp"
#include "import_harness.hpp"
#include "support/test_archives.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::ImportHarness;

namespace {

// One MOT sequence as the test builds it: its split folder and name, frame count, frame rate,
// image size, and the raw text of its gt.txt.
struct Sequence {
  std::string split, name;
  int frames, rate, width, height;
  std::string gt;
};

// seqA has three frames with rows on frames 1 and 3 only, so frame 2 must come back empty. seqB
// has two frames with one row, on frame 2. kExpected shows how a row maps: the first column is the
// frame, the second is the track, the next four are the bbox, and the eighth is the category.
const Sequence kSequences[] = {
    {"train", "seqA", 3, 30, 64, 48,
     "1,1,10,12,20,22,1,1,1\n3,1,11,12,20,22,1,1,0.5\n3,2,0,0,5,5,1,2,1\n"},
    {"test", "seqB", 2, 25, 32, 24, "2,9,1.5,2,3,4,1,1,1\n"},
};

// Lists each file of the tree as a path relative to the dataset root, with its content. The folder
// test writes these paths as they are, and the URL test nests them under "mot/" inside a zip.
std::vector<odp::testing::ArchiveMember> dataset_files() {
  std::vector<odp::testing::ArchiveMember> files;
  for (const Sequence& sequence : kSequences) {
    const std::string folder = sequence.split + "/" + sequence.name + "/";
    // The seqinfo.ini values come from the same Sequence fields the expected items are checked
    // against, so the two stay in step.
    files.push_back({folder + "seqinfo.ini",
                     "[Sequence]\nname=" + sequence.name +
                         "\nimDir=img1\nframeRate=" + std::to_string(sequence.rate) +
                         "\nseqLength=" + std::to_string(sequence.frames) +
                         "\nimWidth=" + std::to_string(sequence.width) +
                         "\nimHeight=" + std::to_string(sequence.height) + "\nimExt=.jpg\n"});
    files.push_back({folder + "gt/gt.txt", sequence.gt});
    // Frame images are numbered from 1 and zero-padded to six digits, so frame 3 becomes
    // "000003.jpg". Sixteen bytes is room enough for those ten characters and the terminator.
    for (int frame = 1; frame <= sequence.frames; ++frame) {
      char name[16];
      std::snprintf(name, sizeof name, "%06d.jpg", frame);
      files.push_back({folder + "img1/" + name,
                       odp::testing::make_test_jpeg(sequence.width, sequence.height, frame)});
    }
  }
  return files;
}

// The items as the tests compare them: per video, its fields and the boxes
// of each frame, keys sorted.
nlohmann::json summary(const std::map<std::string, Json>& items) {
  // Builds one object per video, keyed by sequence name. This makes the comparison independent of
  // the map's first-frame keys.
  Json all = Json::object();
  for (const auto& [first_frame, item] : items) {
    Json video = Json::object();
    for (const char* key : {"sequence_name", "total_frames", "frame_rate", "duration_seconds",
                            "video_height", "video_width"}) {
      // A missing field becomes null instead of throwing, so an absent value shows up in the
      // printed diff.
      video[key] = item.value(key, Json());
    }
    // The split is read from the item's first version entry.
    video["split"] = item["versionInfo"][0]["itemSetType"];
    Json& frames = video["frames"] = Json::object();
    // Each frame key keeps the value the import wrote. Every box is reduced to [id, category,
    // bbox], in the order of the frame's annotations.
    for (const auto& [key, frame] : item["fileInfoResponse"][0]["frames"].items()) {
      Json& boxes = frames[key] = Json::array();
      for (const Json& annotation : frame.value("annotations", Json::array())) {
        boxes.push_back(
            Json::array({annotation["id"], annotation["category"], annotation["bbox"]}));
      }
    }
    // When the item has no string sequence_name, the first-frame key stands in as its name so the
    // item is still reported.
    const std::string name = video["sequence_name"].is_string()
                                 ? video["sequence_name"].get<std::string>()
                                 : first_frame;
    all[name] = std::move(video);
  }
  // Converts the project's Json to nlohmann::json through its text, so it can be compared with
  // kExpected.
  return nlohmann::json::parse(all.dump());
}

// duration_seconds is frames over rate: 3 / 30 = 0.1 and 2 / 25 = 0.08. Annotation ids are
// "<track>_<frame>", so row "3,2,0,0,5,5,1,2,1" becomes "2_3" with category "2".
const nlohmann::json kExpected = nlohmann::json::parse(R"({
  "seqA": {"sequence_name": "seqA", "total_frames": 3, "frame_rate": 30,
           "duration_seconds": 0.1, "video_height": 48, "video_width": 64, "split": "train",
           "frames": {"1": [["1_1", "1", [10.0, 12.0, 20.0, 22.0]]], "2": [],
                      "3": [["1_3", "1", [11.0, 12.0, 20.0, 22.0]], ["2_3", "2", [0.0, 0.0, 5.0, 5.0]]]}},
  "seqB": {"sequence_name": "seqB", "total_frames": 2, "frame_rate": 25,
           "duration_seconds": 0.08, "video_height": 24, "video_width": 32, "split": "test",
           "frames": {"1": [], "2": [["9_2", "1", [1.5, 2.0, 3.0, 4.0]]]}}
})");

// The folder is registered in place. Afterwards every written file must still exist, and no
// per-sequence gt copy may appear beside the original.
TEST(MotImport, RegisteredFolderIsImportedWithTheUsersFilesUnchanged) {
  ImportHarness harness;
  const std::string folder = harness.dir().file("user/mot");
  for (const auto& file : dataset_files())
    odp::testing::write_file(folder + "/" + file.name, file.content);

  // register_and_import fails the test itself unless both jobs succeed.
  const std::string dataset_id = harness.register_and_import("mot", folder);
  EXPECT_EQ(summary(harness.video_items(dataset_id)), kExpected)
      << summary(harness.video_items(dataset_id)).dump();
  for (const auto& file : dataset_files())
    EXPECT_TRUE(fs::exists(folder + "/" + file.name)) << file.name;
  EXPECT_FALSE(fs::exists(folder + "/train/seqA/gt/gt_train_seqA.txt"));
}

// Same tree, but archived under a top-level "mot/" folder and put on the local platform. The
// folder argument is empty, so the returned URL is the only source.
TEST(MotImport, SourceUrlGivesTheSameItems) {
  ImportHarness harness;
  std::vector<odp::testing::ArchiveMember> members;
  for (auto file : dataset_files()) {
    file.name = "mot/" + file.name;
    members.push_back(std::move(file));
  }
  odp::testing::write_test_archive(harness.dir().file("mot.zip"), odp::testing::ArchiveFormat::zip,
                                   members);
  const std::string url = harness.platform().put_object(
      "sources/mot.zip", odp::testing::read_file(harness.dir().file("mot.zip")));

  // The expected summary is identical, so nesting under "mot/" must not change names, splits or
  // boxes.
  const std::string dataset_id = harness.register_and_import("mot", "", url);
  EXPECT_EQ(summary(harness.video_items(dataset_id)), kExpected)
      << summary(harness.video_items(dataset_id)).dump();
}

}  // namespace
