/*
 * Runs dataset registration against a local platform fixture with its import and upload routes.
 * Some tests wrap it in a scripted backend that overrides single routes. During each test TMPDIR
 * points at a test-owned folder, so staging copies made by registration can be checked for
 * removal. Snapshots compare a source folder byte for byte before and after. The cases cover an
 * archive uploaded whole, a failing size query, a refused creation, a MOT video folder and options
 * with no source.
 */
#include "register_dataset/register_dataset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/import_routes.hpp"
#include "platform/local_platform/upload_routes.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
namespace rd = odp::register_dataset;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::LogCapture;
using odp::testing::TempDir;
using ::testing::HasSubstr;

namespace {

// Every file below `folder` with its bytes: what "unchanged" means here.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Maps each relative path to its bytes, or to <folder> for anything that is not a regular file.
  // std::map keeps the comparison independent of iteration order.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    files[relative] =
        entry.is_regular_file() ? odp::testing::read_file(entry.path().string()) : "<folder>";
  }
  return files;
}

// A MOT layout: two frames of one sequence, its ground truth and sequence info.
std::string make_mot_folder(const TempDir& dir) {
  // Two frames, one ground-truth line and a seqinfo.ini, all below train/SEQ-01.
  const std::string root = dir.file("user/mot-set");
  odp::testing::write_file(root + "/train/SEQ-01/img1/000001.jpg",
                           odp::testing::make_test_jpeg(16, 8, 1));
  odp::testing::write_file(root + "/train/SEQ-01/img1/000002.jpg",
                           odp::testing::make_test_jpeg(16, 8, 2));
  odp::testing::write_file(root + "/train/SEQ-01/gt/gt.txt", "1,1,2,2,5,5,1,1,1\n");
  odp::testing::write_file(root + "/train/SEQ-01/seqinfo.ini", "[Sequence]\nname=SEQ-01\n");
  return root;
}

class RegisterDatasetTest : public ::testing::Test {
 protected:
  RegisterDatasetTest() {
    // Routes are added before any test body runs, so registration can reach the import and upload
    // endpoints.
    odp::platform::add_import_routes(platform_.server());
    odp::platform::add_upload_routes(platform_.server());
    // Staging folders land here, so the test sees that they are removed.
    previous_tmpdir_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", staging_parent_.path().c_str(), 1);
  }
  // The destructor body runs before members are destroyed, so TMPDIR is restored while
  // staging_parent_ still exists.
  ~RegisterDatasetTest() override {
    if (previous_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
    }
  }

  // Base options with neither dataset_path nor source_url; each test sets the source it needs.
  rd::RegisterDatasetOptions options(const std::string& input_type) const {
    rd::RegisterDatasetOptions o;
    o.project_id = "p1";
    o.account_number = "acc";
    o.dataset_name = "set";
    o.input_type = input_type;
    return o;
  }

  // rfind at position 0 is a prefix test, so paths carrying query strings still match.
  std::vector<Json> requests_to(const std::string& prefix) const {
    std::vector<Json> found;
    for (const Json& request : platform_.requests()) {
      if (request["path"].get<std::string>().rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
  }

  // True when anything at all remains in the folder TMPDIR points to.
  bool staging_left() const { return !fs::is_empty(staging_parent_.path()); }

  LocalPlatformFixture platform_;
  TempDir dir_;
  // Members are initialised before the constructor body, so this path already exists when TMPDIR
  // is set to it.
  TempDir staging_parent_;
  std::string previous_tmpdir_;
};

TEST_F(RegisterDatasetTest, ArchivesAreUploadedWholeAndLeftToTheImportJob) {
  LogCapture logs;
  const std::string archive = dir_.file("set.zip");
  odp::testing::write_test_archive(archive, odp::testing::ArchiveFormat::zip, {{"set/a.jpg", "a"}});
  rd::RegisterDatasetOptions o = options("unlabeled");
  o.dataset_path = archive;
  // Set alongside a local archive; the checks below show that the sent sourceUrl is the uploaded
  // object's, not this one.
  o.source_url = "https://example.com/ignored.zip";
  const auto dataset = rd::register_dataset(platform_.session(), o);

  const std::vector<Json> creates = requests_to("/v2/dataset/create/new");
  ASSERT_EQ(creates.size(), 1u);
  const Json& body = creates[0]["body"];
  const std::string source_url = body["sourceUrl"];
  // The sent sourceUrl has no query part and names the uploaded object.
  EXPECT_EQ(source_url.find('?'), std::string::npos) << source_url;
  EXPECT_THAT(source_url, ::testing::EndsWith("/objects/set.zip"));
  EXPECT_EQ(body["isCompressedFileProvided"], true);
  EXPECT_EQ(body["source"], "lu");
  EXPECT_EQ(body["datasetSize"], 1);
  EXPECT_EQ(body["partitionsInfo"]["partitionStats"], Json::array());
  // The stored object holds the archive's exact bytes.
  EXPECT_EQ(platform_.read_object("set.zip"), odp::testing::read_file(archive));
  // No handler, no completion: the import job fetches the archive.
  EXPECT_TRUE(requests_to("/v2/dataset/partition/files").empty());
  EXPECT_TRUE(requests_to("/v2/dataset/complete_dataset_items_upload").empty());
  EXPECT_FALSE(dataset.import_action_id().empty());
  // The text X-Signature appears in no log line.
  EXPECT_FALSE(logs.contains("X-Signature"));
}

TEST_F(RegisterDatasetTest, AFailingSizeQueryGivesSizeZero) {
  struct Case {
    const char* name;
    bool transport_failure;
    const char* logged;
  };
  for (const Case& c : {Case{"refused", false, "Could not get dataset size: "},
                        Case{"transport failure", true, "Error getting dataset size: "}}) {
    LogCapture logs;
    // Unscripted calls go through to the platform's session; in the refused case the url-size call
    // is left to it.
    auto rpc = std::make_shared<odp::testing::ScriptedRpc>(platform_.session().rpc);
    if (c.transport_failure) {
      // Throwing an HttpError takes the transport-failure path, which logs a different prefix.
      rpc->on("GET", "/v2/dataset/url-size", [](const odp::testing::RpcCall&) -> Json {
        throw odp::HttpError(0, "connection refused");
      });
    }
    rd::RegisterDatasetOptions o = options("unlabeled");
    // The token in the query string must not reach the logs.
    o.source_url = "https://example.com/data.zip?token=secret";
    rd::register_dataset(odp::platform::Session{rpc}, o);
    const Json body = rpc->calls_to("POST", "/v2/dataset/create/new").back().payload;
    // Either failure falls back to 0 in both size fields.
    EXPECT_EQ(body["datasetSize"], 0) << c.name;
    EXPECT_EQ(body["partitionsInfo"]["totalSizeMB"], 0) << c.name;
    EXPECT_EQ(body["source"], "url") << c.name;
    EXPECT_TRUE(logs.contains(c.logged)) << c.name;
    EXPECT_FALSE(logs.contains("secret")) << c.name;
  }
}

TEST_F(RegisterDatasetTest, RefusedCreationUploadsNothingAndLeavesTheFolderAsItWas) {
  const std::string folder = make_mot_folder(dir_);
  const auto before = snapshot(folder);
  auto rpc = std::make_shared<odp::testing::ScriptedRpc>(platform_.session().rpc);
  // Creation answers success false with null data and no message, which yields the Unknown error
  // text.
  rpc->answer("POST", "/v2/dataset/create/new", Json{{"success", false}, {"data", nullptr}});
  rd::RegisterDatasetOptions o = options("mot");
  o.dataset_type = "video";
  o.dataset_path = folder;
  try {
    rd::register_dataset(odp::platform::Session{rpc}, o);
    FAIL() << "a refused creation must raise";
  } catch (const odp::Error& error) {
    EXPECT_STREQ(error.what(), "Dataset creation failed: Unknown error");
  }
  // The creation request was still sent, with segmentLength 16 for this video dataset.
  EXPECT_EQ(rpc->calls_to("POST", "/v2/dataset/create/new").back().payload["segmentLength"], 16);
  EXPECT_TRUE(platform_.uploads().empty());
  // Nothing was uploaded, the source folder is byte-identical and the staging folder is gone.
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_FALSE(staging_left());
}

TEST_F(RegisterDatasetTest, AMotFolderIsUploadedFromAStagingCopyAndStaysByteIdentical) {
  const std::string folder = make_mot_folder(dir_);
  const auto before = snapshot(folder);
  rd::RegisterDatasetOptions o = options("mot");
  o.dataset_type = "video";
  o.dataset_path = folder;
  const auto dataset = rd::register_dataset(platform_.session(), o);
  // Registration worked on a staging copy: the source is unchanged and the copy has been removed.
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_FALSE(staging_left());

  // The renamed annotation files went up in the archive; the frames as one video.
  const Json record = dataset.details();
  ASSERT_EQ(record["annotationPaths"].size(), 1u);
  const Json videos = odp::read_json_file(odp::path_join(
      {platform_.root(), "datasets", dataset.dataset_id(), "v1.0", "video_items.json"}));
  ASSERT_EQ(videos.size(), 1u);
  const Json& frames = videos[0]["fileInfoResponse"][0]["frames"];
  EXPECT_EQ(frames.size(), 2u);
  // Frames are keyed by number as strings; the cloud path is the dataset id plus the frame's path
  // relative to the dataset folder.
  EXPECT_EQ(frames["1"]["cloudPath"], dataset.dataset_id() + "/train/SEQ-01/img1/000001.jpg");
  EXPECT_EQ(record["mediaLayout"], "frames");
  // Completion is reported once for the folder upload.
  EXPECT_EQ(requests_to("/v2/dataset/complete_dataset_items_upload").size(), 1u);
  EXPECT_FALSE(dataset.import_action_id().empty());
}

TEST_F(RegisterDatasetTest, NeitherSourceIsRefusedBeforeAnyCall) {
  auto rpc = std::make_shared<odp::testing::ScriptedRpc>();
  // Options with neither dataset_path nor source_url are refused with ValueError.
  EXPECT_THROW(rd::register_dataset(odp::platform::Session{rpc}, options("unlabeled")),
               odp::ValueError);
  // No request reaches the backend before the refusal.
  EXPECT_TRUE(rpc->calls().empty());
}

}  // namespace
