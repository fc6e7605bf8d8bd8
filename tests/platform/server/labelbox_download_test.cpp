// The Labelbox export behind a source URL, fetched into the job's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/errors.hpp"
#include "platform/server/dataset_files.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/scripted_rpc.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace server = orvane_data_processing::platform::server;
namespace fs = std::filesystem;
using odp::Json;

namespace {

TEST(LabelboxDatasetDownload, TheExportAndItsImagesLandInTheJobFolder) {
  odp::testing::LocalPlatformFixture platform;
  // The export row points at this stored image and names it a.jpg.
  const std::string image = platform.put_object("lb/train/a.jpg", "JPEG");
  const std::string source = platform.put_object(
      "exports/export.ndjson",
      Json{{"data_row", {{"row_data", image}, {"external_id", "a.jpg"}}}}.dump() + "\n");
  odp::testing::TempDir dir;
  // The dataset folder is created below the current folder, here the temporary one.
  const odp::testing::ScopedCurrentFolder in_job_folder(dir.path());
  odp::testing::ScriptedRpc rpc;

  // The image is saved under images by its external_id.
  const std::string dataset = server::download_labelbox_dataset("ds1", rpc, "v1.0", source);
  EXPECT_EQ(fs::path(dataset), fs::current_path() / "ds1");
  EXPECT_EQ(odp::testing::read_file(dataset + "/images/a.jpg"), "JPEG");
  // The export file for ds1 is also copied under annotations with its own file name.
  const std::vector<std::string> exports = server::labelbox_export_files("ds1");
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(
      odp::testing::read_file(dataset + "/annotations/" + fs::path(exports[0]).filename().string()),
      odp::testing::read_file(exports[0]));
  // The download makes no backend call at all.
  EXPECT_TRUE(rpc.calls().empty());
  EXPECT_TRUE(server::labelbox_export_files("other").empty());
}

TEST(LabelboxDatasetDownload, IdsThatLeaveTheFolderAndOtherSchemesAreRefused) {
  odp::testing::TempDir dir;
  const odp::testing::ScopedCurrentFolder in_job_folder(dir.path());
  odp::testing::ScriptedRpc rpc;
  EXPECT_THROW(server::download_labelbox_dataset("../ds", rpc, "v1.0", "http://127.0.0.1:1/e"),
               odp::ValueError);
  EXPECT_THROW(server::download_labelbox_dataset("ds", rpc, "v1.0", "file:///etc/passwd"),
               odp::ValueError);
  // Both refusals happen before any folder named ds is created.
  EXPECT_FALSE(fs::exists(dir.file("ds")));
}

}  // namespace
