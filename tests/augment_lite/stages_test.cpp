// The worker loops one at a time, on queues of their own: outcomes of the
// download, the steps and the upload, and items that go on marked failed.

#include "augment_lite/stages.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "support/local_platform_fixture.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_lite::DatasetItem;
using odp::augment_lite::LiteQueue;

namespace {

// Runs one worker of `stage` over `items` and returns what it put on.
std::vector<DatasetItem> run_stage(void (*stage)(LiteQueue&, LiteQueue&),
                                   std::vector<DatasetItem> items) {
  // pull is closed before the stage runs, so the worker loop ends once the queue is drained. push
  // is closed afterwards, so the take loop ends when push is empty.
  LiteQueue pull;
  LiteQueue push;
  for (auto& item : items) pull.put(std::move(item));
  pull.close();
  // The stage runs on the calling thread as its only worker. This keeps the output in input order,
  // which the index checks below rely on.
  stage(pull, push);
  push.close();
  std::vector<DatasetItem> out;
  while (auto item = push.take()) out.push_back(std::move(*item));
  return out;
}

// cv::Mat takes rows first, so the default is a 40-wide by 30-high three-channel picture.
DatasetItem with_picture(Json record, int width = 40, int height = 30) {
  DatasetItem item(std::move(record));
  item.set_image(cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 120, 240)));
  return item;
}

}  // namespace

TEST(LiteStages, DownloadDecodesToRgbOrFailsTheItem) {
  odp::testing::LocalPlatformFixture platform;
  const std::string png = odp::testing::make_test_png(40, 30);
  std::vector<DatasetItem> items;
  items.emplace_back(Json{{"_id", "png"}, {"fileLocation", platform.put_object("a.png", png)}});
  // The object exists but is not an image, so the download succeeds and decoding fails.
  items.emplace_back(Json{{"_id", "html"}, {"fileLocation", platform.put_object("p.html", "<p>")}});
  items.emplace_back(Json{{"_id", "no-url"}});
  // An item already marked failed goes through without a download, and its earlier error is kept.
  DatasetItem already_failed(Json{{"_id", "old"}, {"fileLocation", platform.object_url("a.png")}});
  already_failed.mark_failed("earlier");
  items.push_back(std::move(already_failed));

  const auto out = run_stage(odp::augment_lite::download_images_stage, std::move(items));
  ASSERT_EQ(out.size(), 4u);
  ASSERT_NE(out[0].image(), nullptr);
  // cv::Size is (width, height), which matches the 40x30 PNG.
  EXPECT_EQ(out[0].image()->size(), cv::Size(40, 30));
  EXPECT_EQ(out[0].image()->type(), CV_8UC3);
  EXPECT_FALSE(out[0].failed());
  EXPECT_EQ(out[1].get_json_data()["upload_error"], "Failed to decode image for item html");
  EXPECT_EQ(out[2].get_json_data()["upload_error"], "the item has no download URL");
  EXPECT_EQ(out[3].get_json_data()["upload_error"], "earlier");
  EXPECT_EQ(out[3].image(), nullptr);  // not downloaded again
}

TEST(LiteStages, StepsRunInOrderAndEveryItemGoesOn) {
  std::vector<DatasetItem> items;
  items.push_back(with_picture({{"_id", "none"}}));
  // Two flips on a 40-wide picture: x goes from 1 to 40 - 1 - 3 = 36, then back to 40 - 36 - 3 =
  // 1.
  items.push_back(with_picture({{"_id", "twice"},
                                {"augmentations", {{{"aug_name", "flip"}}, {{"aug_name", "flip"}}}},
                                {"bboxes", {{1, 2, 3, 4}}}}));
  // A step that is a string and not an object is skipped. The item does not fail.
  items.push_back(with_picture({{"_id", "not-a-map"}, {"augmentations", {"blur"}}}));
  // A null step list fails the item. A missing list means no steps.
  items.push_back(with_picture({{"_id", "null-steps"}, {"augmentations", nullptr}}));
  // An item without a picture still goes on, marked failed.
  items.push_back(DatasetItem(Json{{"_id", "no-picture"}}));

  const auto out = run_stage(odp::augment_lite::apply_augmentations_stage, std::move(items));
  ASSERT_EQ(out.size(), 5u);
  const Json& none = out[0].get_json_data();
  EXPECT_EQ(none["augmentations_applied"], Json::array());
  EXPECT_EQ(none["bboxes"], Json::array());
  EXPECT_EQ(none["image_height"], 30);
  EXPECT_EQ(none["width"], 40);
  ASSERT_NE(out[0].augmented_image(), nullptr);
  // Once augmented, the source picture is released and only the augmented one is kept.
  EXPECT_EQ(out[0].image(), nullptr);  // the source picture is not carried on

  const Json& twice = out[1].get_json_data();
  EXPECT_EQ(twice["augmentations_applied"], Json::array({"flip", "flip"}));
  EXPECT_DOUBLE_EQ(twice["bboxes"][0][0].get<double>(), 1);  // mirrored back

  EXPECT_EQ(out[2].get_json_data()["augmentations_applied"], Json::array());  // step skipped
  EXPECT_FALSE(out[2].failed());
  EXPECT_EQ(out[3].get_json_data()["upload_error"], "augmentations must be a list");
  EXPECT_EQ(out[4].get_json_data()["upload_error"], "No image found for dataset item no-picture");
}

TEST(LiteStages, UploadOutcomeFollowsTheAnswer) {
  odp::testing::LocalPlatformFixture platform;
  // out/200.jpg has no fault, so its PUT gets the platform's usual answer.
  platform.set_faults({{"PUT /objects/out/201.jpg", {201}},
                       {"PUT /objects/out/204.jpg", {204}},
                       {"PUT /objects/out/202.jpg", {202}},
                       {"PUT /objects/out/500.jpg", {500}}});
  // A null error means success. Only 200, 201 and 204 succeed here; 202 fails even though it is a
  // 2xx code.
  const std::pair<std::string, Json> cases[] = {{"200", nullptr},
                                                {"201", nullptr},
                                                {"204", nullptr},
                                                {"202", "HTTP 202"},
                                                {"500", "HTTP 500"}};
  std::vector<DatasetItem> items;
  for (const auto& [name, error] : cases) {
    DatasetItem item(
        Json{{"_id", name}, {"upload_url", platform.object_url("out/" + name + ".jpg")}});
    item.set_augmented_image(cv::Mat(30, 40, CV_8UC3, cv::Scalar(0, 0, 255)));
    items.push_back(std::move(item));
  }
  items.emplace_back(Json{{"_id", "no-picture"}, {"upload_url", platform.object_url("out/x.jpg")}});
  DatasetItem no_url(Json{{"_id", "no-url"}});
  no_url.set_augmented_image(cv::Mat(30, 40, CV_8UC3));
  items.push_back(std::move(no_url));

  const auto out = run_stage(odp::augment_lite::update_and_upload_stage, std::move(items));
  // Five status cases plus the missing picture and the missing URL give seven items.
  ASSERT_EQ(out.size(), std::size(cases) + 2);
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const Json& record = out[index].get_json_data();
    const Json& error = cases[index].second;
    EXPECT_EQ(record["upload_status"], error.is_null() ? "completed" : "failed") << record.dump();
    // value() returns null when upload_error is absent, which is the expected value for every
    // success.
    EXPECT_EQ(record.value("upload_error", Json()), error) << record.dump();
    EXPECT_EQ(record.contains("upload_timestamp"), error.is_null()) << record.dump();
    EXPECT_EQ(out[index].augmented_image(), nullptr);  // pixels dropped once uploaded
  }
  const auto stored = platform.read_object("out/200.jpg");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->substr(0, 2), "\xFF\xD8");  // a JPEG
  EXPECT_EQ(out[5].get_json_data()["upload_error"],
            "No augmented image found for dataset item no-picture");
  EXPECT_EQ(out[6].get_json_data()["upload_error"], "the item has no upload URL");
}
