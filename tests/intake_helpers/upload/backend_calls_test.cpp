// Paths and bodies of the backend calls that register partitions, blank video
// items, annotation addresses and upload addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_writer.hpp"
#include "fake_rpc.hpp"
#include "intake_helpers/upload/backend_answers.hpp"
#include "intake_helpers/upload/partition_registration.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"
#include "intake_helpers/upload/video_items.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
using odp::Json;
using odp::testing::FakeRpc;

namespace {

// A full partition record with a files list; the caller picks its type, so one helper builds both
// annotation and sample records.
Json record(int num, int samples, int size_mb, const char* type) {
  return Json{{"partitionNum", num},
              {"sampleCount", samples},
              {"diskSizeMB", size_mb},
              {"type", type},
              {"files", Json::array({"a.jpg"})}};
}

// The four keys a partition entry is sent with, without files.
Json entry(int num, int samples, int size_mb) {
  return Json{{"partitionNum", num},
              {"sampleCount", samples},
              {"diskSizeMB", size_mb},
              {"type", "samples"}};
}

// The answer shape the backend uses for a refused call, with null data.
Json refusal(const char* message) {
  return Json{{"success", false}, {"data", nullptr}, {"message", message}};
}

// An annotation record followed by sample records, either flat or with the samples nested in one
// inner list, must give the same body. The annotation record and every files list are dropped, and
// totalSample is 10 + 5 = 15. The defaults are sourceVersion "", targetVersion "v1.0" and action
// "data_import".
TEST(CompleteDatasetItemsUpload, SendsSampleTotalAndFourKeyEntriesForEveryAcceptedShape) {
  const Json annotation = record(0, 3, 1, "annotation");
  const Json first = record(1, 10, 5, "samples");
  const Json second = record(2, 5, 2, "samples");
  const Json expected = Json::parse(R"({"action": "data_import", "_id": "ds1",
      "sourceVersion": "", "targetVersion": "v1.0", "totalSample": 15,
      "partitionInfo": [
        {"partitionNum": 1, "sampleCount": 10, "diskSizeMB": 5, "type": "samples"},
        {"partitionNum": 2, "sampleCount": 5, "diskSizeMB": 2, "type": "samples"}]})");
  const Json shapes[] = {Json::array({annotation, first, second}),
                         Json::array({annotation, Json::array({first, second})})};
  for (const Json& shape : shapes) {
    // A fresh fake per shape, so each shape must make exactly one call.
    FakeRpc rpc;
    ih::complete_dataset_items_upload(rpc, "ds1", shape);
    ASSERT_EQ(rpc.calls.size(), 1u);
    EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/complete_dataset_items_upload");
    // Key order is part of the request body.
    EXPECT_EQ(odp::dump_json(rpc.calls[0].payload), odp::dump_json(expected));
  }
}

// A single record object is accepted as well as a list. The trailing arguments go in the order
// target version, source version, action, so "v2", "v1", "clone" land in targetVersion,
// sourceVersion and action.
TEST(CompleteDatasetItemsUpload, HandlesSingleRecordsEmptyListsAndExplicitVersions) {
  FakeRpc rpc;
  ih::complete_dataset_items_upload(rpc, "ds1", record(4, 7, 1, "samples"), "v2", "v1", "clone");
  const Json& single = rpc.calls[0].payload;
  EXPECT_EQ(single["action"], "clone");
  EXPECT_EQ(single["sourceVersion"], "v1");
  EXPECT_EQ(single["targetVersion"], "v2");
  EXPECT_EQ(single["totalSample"], 7);
  EXPECT_EQ(single["partitionInfo"].size(), 1u);

  // An empty list and an annotation-only list are still sent, with totalSample 0 and an empty
  // partitionInfo array.
  for (const Json& only_annotation :
       {Json::array(), Json::array({record(0, 3, 1, "annotation")})}) {
    FakeRpc empty_rpc;
    ih::complete_dataset_items_upload(empty_rpc, "ds1", only_annotation);
    EXPECT_EQ(empty_rpc.calls[0].payload["totalSample"], 0);
    EXPECT_EQ(empty_rpc.calls[0].payload["partitionInfo"], Json::array());
  }
}

// A refusal raises BackendRequestFailed carrying the backend's message. A record without
// diskSizeMB raises KeyError before anything is sent.
TEST(CompleteDatasetItemsUpload, RaisesOnRefusalAndOnIncompleteRecordsBeforeSending) {
  FakeRpc refused;
  refused.answer(refusal("dataset locked"));
  EXPECT_THAT(
      [&] { ih::complete_dataset_items_upload(refused, "ds1", Json::array()); },
      testing::ThrowsMessage<ih::BackendRequestFailed>(testing::HasSubstr("dataset locked")));

  FakeRpc rpc;
  Json incomplete = record(1, 2, 1, "samples");
  incomplete.erase("diskSizeMB");
  EXPECT_THROW(ih::complete_dataset_items_upload(rpc, "ds1", Json::array({incomplete})),
               odp::KeyError);
  EXPECT_TRUE(rpc.calls.empty());
}

// Null entries are dropped from the body while the caller's array keeps all 3. The arguments run
// stats, dataset id, target version, source version, and the body keys go datasetId,
// sourceVersion, targetVersion, partitionStats.
TEST(CreatePartitionStats, LeavesOutNullEntriesWithoutChangingTheCallersList) {
  FakeRpc rpc;
  const Json stats = Json::array({entry(1, 4, 2), nullptr, entry(2, 1, 1)});
  ih::create_partition_stats(rpc, stats, "ds1", "v1.0", "v0");
  EXPECT_EQ(stats.size(), 3u);
  ASSERT_EQ(rpc.calls.size(), 1u);
  EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/create-partition");
  const Json expected{{"datasetId", "ds1"},
                      {"sourceVersion", "v0"},
                      {"targetVersion", "v1.0"},
                      {"partitionStats", Json::array({entry(1, 4, 2), entry(2, 1, 1)})}};
  EXPECT_EQ(odp::dump_json(rpc.calls[0].payload), odp::dump_json(expected));

  FakeRpc refused;
  refused.answer(refusal("no such version"));
  // The source version is omitted here; a refusal still raises BackendRequestFailed.
  EXPECT_THROW(ih::create_partition_stats(refused, Json::array(), "ds1", "v1.0"),
               ih::BackendRequestFailed);
}

// A successful dataset lookup answer with the given partitionStats, which may be null.
Json dataset_answer(Json partition_stats) {
  return Json{{"success", true},
              {"data", {{"_id", "ds1"}, {"partitionStats", std::move(partition_stats)}}},
              {"message", ""}};
}

// The highest existing partitionNum is 7 (of 2, 7, 5), not the last one. Each item's named key is
// raised by 7, so 1 becomes 8 and 2 becomes 9, and the same items array is returned by reference.
// "/" in the id is percent-encoded as %2F.
TEST(UpdatePartitionsNumbers, ShiftsItemsBehindTheHighestExistingPartitionInPlace) {
  FakeRpc rpc;
  rpc.answer(dataset_answer(Json::array({entry(2, 1, 1), entry(7, 1, 1), entry(5, 1, 1)})));
  Json items = Json::array({{{"partitionNumber", 1}, {"partitionNum", 1}},
                            {{"partitionNumber", 1}},
                            {{"partitionNumber", 2}}});
  Json& result = ih::update_partitions_numbers(rpc, "ds/1", items, "partitionNumber");
  EXPECT_EQ(&result, &items);
  EXPECT_EQ(items[0]["partitionNumber"], 8);
  EXPECT_EQ(items[1]["partitionNumber"], 8);
  EXPECT_EQ(items[2]["partitionNumber"], 9);
  EXPECT_EQ(items[0]["partitionNum"], 1) << "only the named key changes";
  // The id cannot reach another backend path.
  EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/ds%2F1");
}

// Empty stats, null stats and a refused lookup all leave the numbers as they were; without a key
// argument, partitionNum is the key shifted.
TEST(UpdatePartitionsNumbers, LeavesItemsUntouchedWithoutExistingPartitions) {
  for (const Json& answer : {dataset_answer(Json::array()), dataset_answer(nullptr),
                             Json{{"success", false}, {"data", nullptr}, {"message", "x"}}}) {
    FakeRpc rpc;
    rpc.answer(answer);
    Json items = Json::array({{{"partitionNum", 3}}});
    ih::update_partitions_numbers(rpc, "ds1", items);
    EXPECT_EQ(items[0]["partitionNum"], 3) << answer;
  }
}

// The second item lacks the key, so KeyError is raised and the first item keeps 1: all items are
// checked before any is changed. An error line is logged. A transport failure raises runtime_error
// and also leaves items unchanged.
TEST(UpdatePartitionsNumbers, RaisesWithoutRenumberingAnyItemWhenOneIsBad) {
  FakeRpc rpc;
  rpc.answer(dataset_answer(Json::array({entry(4, 1, 1)})));
  Json items = Json::array({{{"partitionNum", 1}}, {{"other", 1}}});
  odp::testing::LogCapture logs;
  EXPECT_THROW(ih::update_partitions_numbers(rpc, "ds1", items), odp::KeyError);
  EXPECT_EQ(items[0]["partitionNum"], 1);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error updating partition numbers"));

  FakeRpc failing;
  failing.fail_next_with("connection refused");
  Json untouched = Json::array({{{"partitionNum", 1}}});
  EXPECT_THROW(ih::update_partitions_numbers(failing, "ds1", untouched), std::runtime_error);
  EXPECT_EQ(untouched[0]["partitionNum"], 1);
}

// Arguments run partition number, rpc, dataset id, version, item count, project id, and the
// project id may be a number or a string. The returned ids keep the backend's order, and the body
// keys go datasetId, itemsCount, partitionNumber, version.
TEST(VideoItems, BlankItemsPostThePayloadAndReturnTheIds) {
  FakeRpc rpc;
  rpc.answer(Json{{"success", true}, {"data", Json::array({"i3", "i1", "i2"})}, {"message", ""}});
  const Json ids = ih::create_video_blank_dataset_items(0, rpc, "ds1", "v1.0", 3, 12);
  EXPECT_EQ(ids, Json::array({"i3", "i1", "i2"}));
  EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/add_blank_video_dataset_items?projectId=12");
  const Json expected{
      {"datasetId", "ds1"}, {"itemsCount", 3}, {"partitionNumber", 0}, {"version", "v1.0"}};
  EXPECT_EQ(odp::dump_json(rpc.calls[0].payload), odp::dump_json(expected));

  FakeRpc encoded;
  ih::create_video_blank_dataset_items(1, encoded, "ds1", "v1.0", 0, "p&x=1");
  // The project id is percent-encoded in the query: & becomes %26 and = becomes %3D.
  EXPECT_EQ(encoded.calls[0].path, "/v2/dataset/add_blank_video_dataset_items?projectId=p%26x%3D1");
}

// A refusal raises BackendRequestFailed and logs an error line; a success answer without data
// raises KeyError.
TEST(VideoItems, BlankItemsRaiseWhenRefusedOrWithoutData) {
  odp::testing::LogCapture logs;
  FakeRpc refused;
  refused.answer(refusal("quota"));
  EXPECT_THROW(ih::create_video_blank_dataset_items(1, refused, "ds1", "v1.0", 2, "p"),
               ih::BackendRequestFailed);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to create blank dataset items"));

  FakeRpc no_data;
  no_data.answer(Json{{"success", true}, {"message", ""}});
  EXPECT_THROW(ih::create_video_blank_dataset_items(1, no_data, "ds1", "v1.0", 2, "p"),
               odp::KeyError);
}

// No success check is made: even a refused answer is returned unchanged. The dataset id ends the
// path, and the body holds partitionNumber then path.
TEST(VideoItems, AnnotationPathIsPostedAndTheAnswerReturnedAsItIs) {
  FakeRpc rpc;
  rpc.answer(refusal("ignored by this call"));
  const Json response =
      ih::update_annotation_bucket_url(rpc, "abc", 0, "http://store/ds/annotations.zip?sig=1");
  EXPECT_EQ(response["success"], false);
  EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/update_annotation_path/abc");
  EXPECT_EQ(odp::dump_json(rpc.calls[0].payload),
            R"({"partitionNumber": 0, "path": "http://store/ds/annotations.zip?sig=1"})");
}

// With only a type given, the alias and account are sent empty, isPrivateBucket is false,
// projectId is empty, and the data map is returned on success. Giving an alias sets
// isPrivateBucket to true. A failure returns the message string, or "no message" when none is
// sent, instead of throwing, and logs it once; a space in the project id becomes %20.
TEST(PresignedUrls, RequestBodyAndAnswers) {
  odp::testing::LogCapture logs;
  FakeRpc rpc;
  const Json urls{{"ds1/a.jpg", "http://store/ds1/a.jpg?sig=1"}};
  rpc.answer(Json{{"success", true}, {"data", urls}, {"message", ""}});
  EXPECT_EQ(ih::get_batch_pre_signed_upload_urls({"ds1/a.jpg"}, rpc, "samples"), urls);
  EXPECT_EQ(rpc.calls[0].path, "/v2/dataset/get_batch_pre_signed_upload_urls?projectId=");
  EXPECT_EQ(odp::dump_json(rpc.calls[0].payload),
            R"({"fileNames": ["ds1/a.jpg"], "type": "samples", "isPrivateBucket": false, )"
            R"("bucketAlias": "", "accountNumber": ""})");

  FakeRpc private_bucket;
  private_bucket.answer(refusal("bucket unknown"));
  const Json result =
      ih::get_batch_pre_signed_upload_urls({}, private_bucket, "samples", "alias", "acct", "p 1");
  EXPECT_EQ(result, "bucket unknown");
  EXPECT_EQ(private_bucket.calls[0].payload["fileNames"], Json::array());
  EXPECT_EQ(private_bucket.calls[0].payload["isPrivateBucket"], true);
  EXPECT_EQ(private_bucket.calls[0].path,
            "/v2/dataset/get_batch_pre_signed_upload_urls?projectId=p%201");
  EXPECT_EQ(logs.count(spdlog::level::err, "Failed to get presigned URLs: bucket unknown"), 1u);

  FakeRpc silent;
  silent.answer(Json{{"success", false}});
  EXPECT_EQ(ih::get_batch_pre_signed_upload_urls({"a.zip"}, silent, "compressed"), "no message");
  EXPECT_EQ(logs.count(spdlog::level::err, "Failed to get presigned URLs: no message"), 1u);
}

}  // namespace
