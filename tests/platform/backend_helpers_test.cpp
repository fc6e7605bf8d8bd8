/*
 * Tests the backend helper functions against a LocalPlatformFixture, which serves dataset items
 * written into it through the same RPC session the helpers use. The tests cover counting and
 * reading pages of dataset items, pulling data out of backend answers, and cutting item arrays
 * into chunks. They also cover downloading files with retries and reading a split type from a file
 * location. Downloads run with kNoPause, so retries do not wait.
 */
#include "platform/backend_helpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::LogCapture;
using odp::testing::TempDir;
namespace helpers = odp::platform;

namespace {

// Builds count objects with ids numbered from zero, so order can be checked by id:
// numbered_items(3) gives item0, item1, item2.
Json numbered_items(int count, const std::string& prefix = "item") {
  Json items = Json::array();
  for (int n = 0; n < count; ++n) items.push_back(Json{{"_id", prefix + std::to_string(n)}});
  return items;
}

// Collects the _id strings in array order.
std::vector<std::string> ids_of(const Json& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item["_id"].get<std::string>());
  return ids;
}

// No pause between download attempts keeps the retry tests fast.
constexpr auto kNoPause = std::chrono::milliseconds(0);

}  // namespace

TEST(BackendHelpers, PageCountIsTheCeilingOfItemsOverPageSize) {
  LocalPlatformFixture platform;
  auto rpc = platform.session().rpc;
  platform.write_items("ds1", "v1.0", numbered_items(25));
  platform.write_items("empty", "v1.0", Json::array());
  struct Case {
    std::string dataset;
    std::int64_t page_size;
    std::int64_t pages;
  };
  // Pages are the ceiling of items over page size. 25 items give 3 pages at size 10 (10, 10, 5), 1
  // page at size 25 or 1000, and 5 pages at size 5; an empty dataset gives 0.
  for (const Case& c : {Case{"ds1", 10, 3}, Case{"ds1", 25, 1}, Case{"ds1", 5, 5},
                        Case{"ds1", 1000, 1}, Case{"empty", 1000, 0}}) {
    EXPECT_EQ(helpers::get_number_of_dataset_batches(*rpc, c.dataset, "v1.0", c.page_size), c.pages)
        << c.dataset << " / " << c.page_size;
  }
  // A page size of 0 is refused with ValueError.
  EXPECT_THROW(helpers::get_number_of_dataset_batches(*rpc, "ds1", "v1.0", 0), odp::ValueError);
}

TEST(BackendHelpers, PagesTogetherHoldEveryItemOnceInOrder) {
  LocalPlatformFixture platform;
  auto rpc = platform.session().rpc;
  // An id with a blank and an ampersand must survive the query.
  platform.write_items("my ds&1", "v1.0", numbered_items(25));
  std::vector<std::string> seen;
  std::vector<std::size_t> sizes;
  // Pages are numbered from 0, so 25 items at size 10 fill pages 0 to 2; page 3 lies past the end
  // and comes back empty.
  for (std::int64_t page = 0; page < 3; ++page) {
    const Json items = helpers::get_batch_dataset_items(*rpc, "my ds&1", "v1.0", page, 10);
    sizes.push_back(items.size());
    for (auto& id : ids_of(items)) seen.push_back(id);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 5}));
  EXPECT_EQ(seen, ids_of(numbered_items(25)));
  EXPECT_TRUE(helpers::get_batch_dataset_items(*rpc, "my ds&1", "v1.0", 3, 10).empty());
}

TEST(BackendHelpers, VideoPagesReadTheVideoItemsAndSendTheInputType) {
  LocalPlatformFixture platform;
  auto rpc = platform.session().rpc;
  platform.write_items("ds1", "v1.0", numbered_items(3, "image"));
  // The trailing true writes these items as the video items of the same dataset version.
  platform.write_items("ds1", "v1.0", numbered_items(2, "video"), true);
  // Only the two video items come back, not the three image items; the last argument is the input
  // type.
  const Json items =
      helpers::get_train_export_batch_video_dataset_items(*rpc, "ds1", "v1.0", 0, 50, "davis");
  EXPECT_EQ(ids_of(items), (std::vector<std::string>{"video0", "video1"}));
}

TEST(BackendHelpers, FailedBackendAnswersRaiseTheirMessage) {
  LocalPlatformFixture platform;
  auto rpc = platform.session().rpc;
  try {
    // No page size is given, so the default is used.
    helpers::get_number_of_dataset_batches(*rpc, "missing", "v1.0");
    FAIL() << "a missing dataset gave a page count";
  } catch (const odp::ValueError& error) {
    EXPECT_NE(std::string(error.what()).find("dataset not found"), std::string::npos)
        << error.what();
  }
  EXPECT_THROW(helpers::get_batch_dataset_items(*rpc, "missing", "v1.0", 0, 10), odp::ValueError);
  // A success answer without data is refused. A success of 1 is accepted, and data comes back as
  // it was sent.
  EXPECT_THROW(helpers::require_backend_data(Json{{"success", true}}, "call"), odp::ValueError);
  EXPECT_EQ(helpers::require_backend_data(Json{{"success", 1}, {"data", {{"x", 1}}}}, "call"),
            (Json{{"x", 1}}));
}

TEST(BackendHelpers, ChunkItemsCutsInOrder) {
  const Json items = numbered_items(25);
  auto chunks = helpers::chunk_items(items, 10);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 10u);
  EXPECT_EQ(chunks[2].size(), 5u);
  EXPECT_EQ(chunks[2][4]["_id"], "item24");

  // A chunk size of 1 gives one chunk per item.
  auto moved = helpers::chunk_items(numbered_items(3), 1);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(helpers::chunk_items(Json::array(), 10).empty());
  EXPECT_THROW(helpers::chunk_items(items, 0), odp::ValueError);
  // chunk_items needs an array, so an object raises TypeError; a size of 0 raises ValueError.
  EXPECT_THROW(helpers::chunk_items(Json::object(), 10), odp::TypeError);
}

TEST(DownloadFile, RetriesTransientFailuresThenSucceeds) {
  LocalPlatformFixture platform;
  TempDir out;
  const std::string url = platform.put_object("ds1/a.jpg", "image bytes");
  // The first two GETs of this object answer 500 and then 502, and the third succeeds.
  platform.set_faults(Json{{"GET /objects/ds1/a.jpg", {500, 502}}});
  LogCapture logs;
  // The nested folder does not exist yet, so download_file must create it; it returns the path it
  // wrote.
  const std::string path = out.file("nested/a.jpg");
  EXPECT_EQ(helpers::download_file(url, path, 3, std::chrono::seconds(10), kNoPause), path);
  EXPECT_EQ(odp::testing::read_file(path), "image bytes");
  // Each failed attempt logs one warning, and the signed query of the URL appears in no log line.
  EXPECT_EQ(logs.count(spdlog::level::warn, "failed (attempt"), 2u);
  EXPECT_FALSE(logs.contains("X-Signature"));
}

TEST(DownloadFile, GivesUpWithoutLeavingAPartialFile) {
  LogCapture logs;
  LocalPlatformFixture platform;
  TempDir out;
  const std::string url = platform.put_object("ds1/a.jpg", "image bytes");
  struct Case {
    const char* name;
    Json faults;
    int max_retries;
    long status;
  };
  // A 404 is final even with attempts left: the object exists, so a retry
  // would have succeeded.
  for (const Case& c : {Case{"5xx until attempts run out", {500, 500}, 2, 500},
                        Case{"4xx fails at once", {404}, 3, 404}}) {
    // With max_retries 2, two 500s use up every attempt and the last status, 500, is raised; a 404
    // is raised after one attempt despite three allowed.
    platform.set_faults(Json{{"GET /objects/ds1/a.jpg", c.faults}});
    const std::string path = out.file("a.jpg");
    try {
      helpers::download_file(url, path, c.max_retries, std::chrono::seconds(10), kNoPause);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const odp::HttpError& error) {
      EXPECT_EQ(error.status(), c.status) << c.name;
      EXPECT_EQ(std::string(error.what()).find("X-Signature"), std::string::npos) << error.what();
    }
    // After a failure the output folder is empty, so no partial file is left at path.
    EXPECT_TRUE(fs::is_empty(out.path())) << c.name;
  }
}

TEST(DownloadFile, RefusesSchemesOtherThanHttp) {
  TempDir out;
  // file, ftp and a bare path are all refused with ValueError.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/etc/passwd"}) {
    EXPECT_THROW(helpers::download_file(url, out.file("x"), 3, std::chrono::seconds(1), kNoPause),
                 odp::ValueError)
        << url;
  }
}

TEST(SplitType, IsReadFromTheNearestFolderThenTheFileName) {
  struct Case {
    const char* location;
    bool include_year;
    const char* split;
  };
  // Folders come before the file name, and the nearest split folder wins. In the first case,
  // images is skipped and train, one level up, is found, while the query is ignored. valid and
  // validation map to val and testing to test; val2017 keeps its year only with include_year.
  // trainval and contest match nothing, so the result is unassigned.
  for (const Case& c : {
           Case{"http://127.0.0.1:9/objects/acc/ds1/train/images/0001.jpg?X-Signature=val", false,
                "train"},
           Case{"s3://bucket/ds/valid/0001.jpg", false, "val"},
           Case{"/data/coco/annotations/instances_val2017.json", false, "val"},
           Case{"/data/coco/annotations/instances_val2017.json", true, "val2017"},
           Case{"coco/train2017/000001.jpg", false, "train"},
           Case{"/home/test/ds/validation/labels/x.txt", false, "val"},  // nearest wins
           Case{"labels/testing_batch.txt", false, "test"},
           Case{"/data/ds/images/0001.jpg", false, "unassigned"},
           Case{"/data/trainval/contest/0001.jpg", false, "unassigned"},
           Case{"", false, "unassigned"},
       }) {
    EXPECT_EQ(helpers::get_corresponding_split_type(c.location, c.include_year), c.split)
        << c.location;
  }
  // The Json overload gives unassigned for null and reads a string like a plain location.
  EXPECT_EQ(helpers::get_corresponding_split_type(Json(nullptr)), "unassigned");
  EXPECT_EQ(helpers::get_corresponding_split_type(Json("a/test/b.png")), "test");
}
