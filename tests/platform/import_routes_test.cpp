/*
 * Tests the import routes that the local platform adds to its server, driving them over RPC as a
 * client would. Each test checks both the answers and the JSON files written under the platform
 * root. A dataset is created, files are registered per partition, items are updated and partitions
 * reported. Completing an upload, or creating a URL or archive dataset, produces an import action
 * stored as a file. Video datasets keep their items in video_items.json, with frames keyed by
 * frame number or named by annotation files, and bad paths or bodies are refused.
 */
#include "platform/local_platform/import_routes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class ImportRoutesTest : public ::testing::Test {
 protected:
  // The routes are added in the constructor, so each test starts with a fresh platform that
  // already serves them.
  ImportRoutesTest() { odp::platform::add_import_routes(platform_.server()); }

  // Sends a fixed local-upload creation request in which keys from changes replace or add fields,
  // and returns the new dataset's id.
  Json create(const Json& changes = Json::object()) {
    Json request = {
        {"name", "set"},
        {"_idProject", "p1"},
        {"accountNumber", "acc"},
        {"datasetType", "detection"},
        {"source", "lu"},
        {"isCompressedFileProvided", false},
        {"sourceUrl", ""},
        {"inputType", "unlabeled"},
        {"newDatasetVersion", "v1.0"},
        {"partitionsInfo",
         {{"totalSizeMB", 1},
          {"partitionStats",
           {{{"partitionNum", 1}, {"sampleCount", 2}, {"diskSizeMB", 1}, {"type", "samples"}}}}}}};
    for (const auto& [key, value] : changes.items()) request[key] = value;
    const Json answer = rpc_->post("/v2/dataset/create/new?projectId=p1", request);
    EXPECT_EQ(answer["success"], true) << answer;
    return answer["data"]["_id"];
  }

  // The stored dataset record, read back through the dataset route.
  Json record(const std::string& id) { return rpc_->get("/v2/dataset/" + id)["data"]; }

  // Reads an items file of version v1.0 straight from the platform root, bypassing the routes.
  Json stored_items(const std::string& id, const char* file = "items.json") {
    return odp::read_json_file(odp::path_join({platform_.root(), "datasets", id, "v1.0", file}));
  }

  LocalPlatformFixture platform_;
  // rpc_ is declared after platform_, so it is initialised from the already-built platform;
  // swapping the two members would read an unbuilt fixture.
  std::shared_ptr<odp::platform::RpcClient> rpc_ = platform_.session().rpc;
};

TEST_F(ImportRoutesTest, RegisteredFilesBecomeItemsThatUpdatesAndReportsChange) {
  const std::string id = create();
  // Ids are 24 lowercase hexadecimal characters.
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A local upload without an archive gets no import action when created.
  EXPECT_FALSE(record(id).contains("importActionId"));

  const Json files = {{"datasetId", id},
                      {"version", "v1.0"},
                      {"partitionNumber", 1},
                      {"items",
                       {{{"filename", "a.jpg"}, {"cloudPath", id + "/a.jpg"}},
                        {{"filename", "b.jpg"}, {"cloudPath", id + "/sub/b.jpg"}}}}};
  // count is the number of items registered.
  EXPECT_EQ(rpc_->post("/v2/dataset/partition/files", files)["data"]["count"], 2);
  const Json items = stored_items(id);
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& entry : items[0].items()) keys.push_back(entry.key());
  // Each stored item has exactly these keys, in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "_idDataset", "filename", "fileLocation",
                                            "cloudPath", "partitionNum", "versionInfo"}));
  // fileLocation is a signed object URL on the platform, built from cloudPath, which is stored
  // unchanged.
  EXPECT_THAT(items[1]["fileLocation"].get<std::string>(),
              StartsWith(platform_.base_url() + "/objects/" + id + "/sub/b.jpg?X-Signature="));
  EXPECT_EQ(items[1]["cloudPath"], id + "/sub/b.jpg");

  const std::string unprocessed =
      "/v2/dataset/partition/unprocessed?datasetId=" + id + "&datasetVersion=v1.0";
  // Partition 1 stays listed as unprocessed until it is reported.
  EXPECT_EQ(rpc_->get(unprocessed)["data"]["partitions"], Json::array({1}));
  const std::string page =
      "/v2/dataset/partition/items?datasetId=" + id + "&partitionNumber=1&pageSize=1&pageNumber=";
  // Pages are numbered from 0, so page 1 at size 1 is the second item, b.jpg. totalCount counts
  // every item, and page 2 is past the end.
  EXPECT_EQ(rpc_->get(page + "1")["data"]["items"][0]["filename"], "b.jpg");
  EXPECT_EQ(rpc_->get(page + "1")["data"]["totalCount"], 2);
  EXPECT_TRUE(rpc_->get(page + "2")["data"]["items"].empty());

  // One update names a stored item and one names an unknown id.
  const Json update = {{"datasetId", id},
                       {"version", "v1.0"},
                       {"items",
                        {{{"_id", items[0]["_id"]},
                          {"splitType", "unassigned"},
                          {"category", ""},
                          {"annotations", Json::array()},
                          {"image_height", 3},
                          {"image_width", 4},
                          {"image_area", 12}},
                         {{"_id", "unknown"}, {"category", "x"}}}}};
  // Only the known item counts as updated; the unknown id does not fail the request.
  EXPECT_EQ(rpc_->put("/v2/dataset/update-dataset-items/", update)["data"]["updated"], 1);
  const Json report = {
      {"datasetId", id}, {"version", "v1.0"}, {"partitions", {{{"partitionNum", 1}}}}};
  // Reporting the partition takes it off the unprocessed list.
  EXPECT_EQ(rpc_->post("/v2/dataset/partition/status", report)["success"], true);
  EXPECT_TRUE(rpc_->get(unprocessed)["data"]["partitions"].empty());
  // Written back once reported: an export of the version sees the sizes.
  const Json updated = stored_items(id)[0];
  // Sizes are stored as height, width and area. The split type and annotations go into a
  // versionInfo entry for v1.0 as itemSetType and annotation.
  EXPECT_EQ(odp::dump_json(Json{{"category", updated["category"]},
                                {"height", updated["height"]},
                                {"width", updated["width"]},
                                {"area", updated["area"]},
                                {"versionInfo", updated["versionInfo"]}}),
            R"({"category": "", "height": 3, "width": 4, "area": 12, "versionInfo": )"
            R"([{"version": "v1.0", "itemSetType": "unassigned", "annotation": []}]})");
  // Updating items does not change the item count, which stays 2.
  EXPECT_EQ(
      rpc_->get("/v2/dataset/item/count?datasetId=" + id + "&datasetVersion=v1.0")["data"]["count"],
      2);
  // Labelled items are written back once the version is marked labelled.
  const Json labelled = {{"datasetId", id},
                         {"version", "v1.0"},
                         {"items", {{{"_id", updated["_id"]}, {"annotations", {{{"id", "a1"}}}}}}}};
  // The annotation is accepted here but reaches the items file only after complete-labeling.
  EXPECT_EQ(rpc_->put("/v2/dataset/update-dataset-items/", labelled)["data"]["updated"], 1);
  EXPECT_EQ(rpc_->put("/v2/dataset/annotation/complete-labeling/" + id + "/v1.0")["success"], true);
  EXPECT_EQ(stored_items(id)[0]["versionInfo"][0]["annotation"], Json::parse(R"([{"id": "a1"}])"));

  // A completed upload gets its import action.
  EXPECT_EQ(rpc_->post("/v2/dataset/complete_dataset_items_upload",
                       Json{{"action", "data_import"},
                            {"_id", id},
                            {"sourceVersion", ""},
                            {"targetVersion", "v1.0"}})["success"],
            true);
  // Completion stores the new action's id on the dataset record, and the action is written as a
  // JSON file named by that id under actions.
  const std::string action_id = record(id)["importActionId"];
  const Json action =
      odp::read_json_file(odp::path_join({platform_.root(), "actions", action_id + ".json"}));
  // jobParams takes dataset_id first, then source, sourceUrl as source_URL, inputType,
  // sourceVersion and targetVersion, in that order.
  EXPECT_EQ(odp::dump_json(action["jobParams"]),
            R"({"dataset_id": ")" + id +
                R"(", "source": "lu", "source_URL": "", "input_type": "unlabeled", )"
                R"("source_version": "", "target_version": "v1.0"})");
  EXPECT_EQ(action["action"], "data_import");
  EXPECT_EQ(action["_idProject"], "p1");
}

TEST_F(ImportRoutesTest, UrlAndArchiveDatasetsGetTheirActionAtCreation) {
  // The object is 3 MiB plus one byte, so its size rounded up is 4 MB.
  const std::string object = platform_.put_object("big.zip", std::string(3 * 1048576 + 1, 'x'));
  // Cutting at '?' drops the signed query and leaves the plain object URL.
  const std::string plain = object.substr(0, object.find('?'));
  // Unlike the plain local upload above, both a url source and a provided archive get their action
  // at creation.
  for (const Json& source :
       {Json{{"source", "url"}, {"sourceUrl", "https://example.com/d.zip"}},
        Json{{"source", "lu"}, {"isCompressedFileProvided", true}, {"sourceUrl", plain}}}) {
    const std::string id = create(source);
    const Json data = record(id);
    ASSERT_TRUE(data.contains("importActionId")) << source;
    const Json action = odp::read_json_file(odp::path_join(
        {platform_.root(), "actions", data["importActionId"].get<std::string>() + ".json"}));
    EXPECT_EQ(action["jobParams"]["source_URL"], source["sourceUrl"]);
    EXPECT_EQ(action["jobParams"]["source"], source["source"]);
  }
  const auto size_of = [&](const std::string& url) {
    // The url is encoded because it carries its own query.
    return rpc_->get("/v2/dataset/url-size?projectId=p1&url=" + odp::url_encode(url));
  };
  EXPECT_EQ(size_of(object)["data"]["sizeMB"], 4);
  // An outside URL and a missing object both answer with success false.
  EXPECT_EQ(size_of("https://example.com/d.zip")["success"], false);
  EXPECT_EQ(size_of(platform_.object_url("missing.zip"))["success"], false);
}

TEST_F(ImportRoutesTest, VideoItemsGetTheirVideoOrTheirFramesByKey) {
  const std::string id = create({{"datasetType", "video"}, {"inputType", "mot"}});
  // Blank video items are made first; registered files are then tied to them through
  // datasetItemId.
  const Json ids = rpc_->post("/v2/dataset/add_blank_video_dataset_items?projectId=p1",
                              Json{{"datasetId", id},
                                   {"itemsCount", 2},
                                   {"partitionNumber", 1},
                                   {"version", "v1.0"}})["data"];
  ASSERT_EQ(ids.size(), 2u);
  const Json files = {{"datasetId", id},
                      {"version", "v1.0"},
                      {"partitionNumber", 1},
                      {"items",
                       {{{"datasetItemId", ids[0]},
                         {"frames",
                          {{{"filename", "000000.jpg"}, {"cloudPath", id + "/s/000000.jpg"}},
                           {{"filename", "000012.jpg"}, {"cloudPath", id + "/s/000012.jpg"}},
                           {{"filename", "cover.jpg"}, {"cloudPath", id + "/s/cover.jpg"}}}}},
                        {{"datasetItemId", ids[1]},
                         {"video", {{"filename", "v.mp4"}, {"cloudPath", id + "/v.mp4"}}}}}}};
  EXPECT_EQ(rpc_->post("/v2/dataset/partition/files", files)["data"]["count"], 2);
  const Json items = stored_items(id, "video_items.json");
  std::vector<std::string> keys;
  for (const auto& entry : items[0]["fileInfoResponse"][0]["frames"].items())
    keys.push_back(entry.key());
  // Frame file names become keys: 000000 gives 0, 000012 gives 12, and the non-numeric cover keeps
  // its stem.
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "12", "cover"}));
  EXPECT_EQ(items[1]["fileInfoResponse"][0]["video"]["cloudPath"], id + "/v.mp4");
  // Registering items by frames sets the dataset's mediaLayout to frames.
  EXPECT_EQ(record(id)["mediaLayout"], "frames");
  // Pages of a video dataset serve its video items.
  EXPECT_EQ(rpc_->get("/v2/dataset/partition/items?datasetId=" + id +
                      "&partitionNumber=1&pageNumber=0&pageSize=10")["data"]["totalCount"],
            2);
  // Video item updates carry the version on each item, not at the top level.
  const Json update = {
      {"datasetId", id},
      {"items",
       {{{"datasetItemId", ids[1]}, {"version", "v1.0"}, {"splitType", "train"}, {"fps", 30.0}}}}};
  EXPECT_EQ(rpc_->put("/v2/dataset/update-video-dataset-items/", update)["data"]["updated"], 1);
}

TEST_F(ImportRoutesTest, WholeVideosGetTheFramesTheirAnnotationFilesName) {
  const std::string id = create({{"datasetType", "video"}, {"inputType", "mscoco_video"}});
  // Video 1 names frame 3 twice, as 3 and as 3.0, plus frame 1; video 2 names frame 0.
  const std::string annotations = R"({"videos": [{"id": 1, "file_name": "clips/a.mp4"},
                                                  {"id": 2, "file_name": "b.mp4"}],
    "annotations": [{"video_id": 1, "frame_id": 3}, {"video_id": 1, "frame_id": 1},
                    {"video_id": 1, "frame_id": 3.0}, {"video_id": 2, "frame_id": 0}]})";
  // The archive holds one JSON file and one file that is not JSON.
  odp::testing::write_test_archive(
      odp::path_join({platform_.root(), "objects", id, "annotations.zip"}),
      odp::testing::ArchiveFormat::zip,
      {{"set/annotations/train.json", annotations}, {"set/readme.txt", "not json"}});
  odp::testing::write_file(odp::path_join({platform_.root(), "objects", id, "val.json"}),
                           R"({"videos": [{"id": 7, "file_name": "a.mp4"}],
                               "annotations": [{"video_id": 7, "frame_id": 9}]})");
  // Annotation paths are given as a signed object URL, as a path relative to the objects folder,
  // and as a path climbing out with "..".
  for (const std::string& path : {platform_.object_url(id + "/annotations.zip"), id + "/val.json",
                                 std::string("../../outside.json")}) {
    rpc_->post("/v2/dataset/update_annotation_path/" + id, Json{{"path", path}});
  }
  const Json ids = rpc_->post("/v2/dataset/add_blank_video_dataset_items?projectId=p1",
                              Json{{"datasetId", id},
                                   {"itemsCount", 3},
                                   {"partitionNumber", 1},
                                   {"version", "v1.0"}})["data"];
  // Builds a video entry whose cloudPath is the dataset id followed by path and whose filename is
  // its base name.
  const auto video = [&](std::size_t index, const std::string& path) {
    return Json{{"datasetItemId", ids[index]},
                {"video", {{"filename", odp::path_basename(path)}, {"cloudPath", id + path}}}};
  };
  const Json files = {{"datasetId", id},
                      {"version", "v1.0"},
                      {"partitionNumber", 1},
                      {"items", Json::array({video(0, "/train/a.mp4"), video(1, "/val/a.mp4"),
                                             video(2, "/train/c.mp4")})}};
  EXPECT_EQ(rpc_->post("/v2/dataset/partition/files", files)["data"]["count"], 3);
  const Json items = stored_items(id, "video_items.json");
  // train/a.mp4 takes the frames of clips/a.mp4 from the archive's train.json, matched by base
  // name; frame 3 is kept once although listed as 3 and 3.0.
  EXPECT_EQ(items[0]["fileInfoResponse"][0]["frames"],
            Json::parse(R"({"3": {"filename": "clips/a.mp4"}, "1": {"filename": "clips/a.mp4"}})"));
  // val/a.mp4 takes frame 9 from val.json, not the frames that train.json gives to a video of the
  // same base name.
  EXPECT_EQ(items[1]["fileInfoResponse"][0]["frames"],
            Json::parse(R"({"9": {"filename": "a.mp4"}})"));
  // No annotation file names c.mp4, so its frames are empty.
  EXPECT_EQ(items[2]["fileInfoResponse"][0]["frames"], Json::object());
  // Frames taken from annotation files set mediaLayout to videos.
  EXPECT_EQ(record(id)["mediaLayout"], "videos");
}

TEST_F(ImportRoutesTest, BadRequestsAreRefused) {
  const std::string id = create();
  // This cloudPath climbs out of the dataset's object folder.
  const Json escaping = {{"datasetId", id},
                         {"version", "v1.0"},
                         {"partitionNumber", 1},
                         {"items", {{{"filename", "x"}, {"cloudPath", "../../etc/x"}}}}};
  const Json answer = rpc_->post("/v2/dataset/partition/files", escaping);
  EXPECT_EQ(answer["success"], false);
  // The request is refused before anything is written: no dataset folder exists afterwards.
  EXPECT_FALSE(std::filesystem::exists(odp::path_join({platform_.root(), "datasets", id})));
  EXPECT_THAT(
      rpc_->get("/v2/dataset/partition/unprocessed?datasetId=nope&datasetVersion=v1.0")["message"]
          .get<std::string>(),
      HasSubstr("not found"));
  // A creation body that is an array, not an object, is refused.
  EXPECT_EQ(rpc_->post("/v2/dataset/create/new?projectId=p1", Json::array())["success"], false);
}

}  // namespace
