// The local platform's insert route, which the augmentation jobs' end-to-end
// runs rely on: items land in their versions' item files, and nothing is
// written for a request that cannot be placed whole.

#include "platform/local_platform/item_routes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// Exercises the local platform's insert_dataset_items route through an RPC session. A successful
// post appends each item to its version's items.json under the dataset, adding a new _id,
// _idDataset and an object URL, and answers with the new ids. new_item builds a minimal record
// with one version entry. A request containing any item that cannot be placed is answered with
// success false, and nothing is written.
Json new_item(const char* cloud_path, const char* version) {
  return Json{
      {"filename", "n.jpg"},
      {"cloud_file_path", cloud_path},
      {"versionInfo", Json::array({Json{{"version", version}, {"annotation", Json::array()}}})}};
}

TEST(InsertDatasetItems, AppendsToEachVersionWithNewIdsAndObjectLocations) {
  odp::testing::LocalPlatformFixture platform;
  odp::platform::add_item_routes(platform.server());
  platform.write_items("ds1", "v1.0", Json::array({Json{{"_id", "old"}}}));
  auto rpc = platform.session().rpc;
  // Two items for different versions: v1.0 already holds one item and grows to two, while v2.0 has
  // no file yet and ends up with one.
  const Json answer = rpc->post(
      "/v2/dataset/insert_dataset_items",
      Json{{"datasetId", "ds1"},
           {"datasetItems",
            Json::array({new_item("ds1/n.jpg", "v1.0"), new_item("ds1/m.jpg", "v2.0")})}});
  ASSERT_EQ(answer["success"], true) << answer.dump();
  ASSERT_EQ(answer["data"].size(), 2u);
  const Json v1 = odp::read_json_file(platform.root() + "/datasets/ds1/v1.0/items.json");
  ASSERT_EQ(v1.size(), 2u);
  // The answer lists the new ids in request order, so the first id belongs to the v1.0 item.
  EXPECT_EQ(v1[1]["_id"], answer["data"][0]);
  EXPECT_EQ(v1[1]["_idDataset"], "ds1");
  EXPECT_EQ(v1[1]["fileLocation"].get<std::string>().rfind(
                platform.base_url() + "/objects/ds1/n.jpg?", 0),
            0u);
  EXPECT_EQ(odp::read_json_file(platform.root() + "/datasets/ds1/v2.0/items.json").size(), 1u);
}

TEST(InsertDatasetItems, RefusesTheWholeRequestForAnItemThatCannotBePlaced) {
  odp::testing::LocalPlatformFixture platform;
  odp::platform::add_item_routes(platform.server());
  auto rpc = platform.session().rpc;
  // Each bad item follows a valid one: a path leaving the dataset, a version with "..", and an
  // item without versionInfo. The valid item must not be written either.
  for (const Json& bad : {new_item("../escape.jpg", "v1.0"), new_item("ds1/a.jpg", "../v"),
                          Json{{"cloud_file_path", "ds1/a.jpg"}}}) {
    const Json answer =
        rpc->post("/v2/dataset/insert_dataset_items",
                  Json{{"datasetId", "ds1"},
                       {"datasetItems", Json::array({new_item("ds1/ok.jpg", "v1.0"), bad})}});
    EXPECT_EQ(answer["success"], false) << bad.dump();
  }
  const Json answer = rpc->post("/v2/dataset/insert_dataset_items",
                                Json{{"datasetId", "../ds"}, {"datasetItems", Json::array()}});
  EXPECT_EQ(answer["success"], false);
  // With no datasets folder created at all, neither the partly bad requests nor the ".." dataset
  // id wrote anything.
  EXPECT_FALSE(std::filesystem::exists(platform.root() + "/datasets"));
}

}  // namespace
