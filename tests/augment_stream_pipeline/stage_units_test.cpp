// Single stages on hand-made items: the upload stage's checks before and
// after the PUT, and the completion monitor's lines.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "augment_stream/stream_stages.hpp"
#include "scoped_setting.hpp"
#include "support/kafka_mock.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_stream;
using odp::testing::LocalPlatformFixture;
using odp::testing::LogCapture;
using odp::testing::TopicReader;
using spdlog::level::level_enum;

namespace {

Json source_record() {
  return Json::parse(R"({"_id": "s1", "_idDataset": "ds1", "filename": "s1.jpg",
    "fileLocation": "sources/s1.jpg", "height": 8, "width": 8, "area": 64,
    "versionInfo": [{"version": "v0.9", "annotation": []},
                    {"version": "v1.0", "itemSetType": "train", "annotation": [{"bbox": [1, 1, 2, 2]}]}],
    "extra": true})");
}

class PublishStage : public ::testing::Test {
 protected:
  PublishStage() {
    publisher = std::make_unique<NewItemPublisher>(
        odp::kafka::KafkaClientConfig{platform.kafka().bootstrap(), {}},
        "update_augmented_dataset_items", StorageDomains{"127.0.0.1", "gcs.invalid"});
  }

  // A new item holding a place against the target, as the augmentation
  // stage hands it on.
  ImageDataItem reserved_item(const std::string& address) {
    control.draw_queued();
    EXPECT_TRUE(manager.increment_generated_count());
    ImageDataItem item(source_record());
    ImageDataItem copy = item.create_augmented_copy();
    copy.augmented_image = cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30));
    copy.applied_augmentations = {"blur"};
    copy.upload_url = address;
    return copy;
  }

  StageContext context() { return StageContext{config, manager, control}; }

  static DynamicPipelineConfig run_config() {
    DynamicPipelineConfig config;
    config.total_new_images = 2;
    config.augmentation_id = "aug-1";
    config.augmentation_pool.push_back({"blur"});
    return config;
  }

  LogCapture logs;
  LocalPlatformFixture platform;
  DynamicPipelineConfig config = run_config();
  DynamicProbabilityDistributionManager manager{config};
  StreamRunControl control{manager};
  std::unique_ptr<NewItemPublisher> publisher;
};

}  // namespace

TEST_F(PublishStage, AnAddressOutsideTheStorageDomainsIsRefusedBeforeAnyUpload) {
  ImageDataItem item = reserved_item("http://localhost:1/objects/augmented/1.jpg?X-Signature=s");
  const auto result = upload_and_publish_stage(std::move(item), *publisher, context());
  ASSERT_TRUE(result);
  const Json& record = result->get_json_data();
  EXPECT_EQ(record["Status"], "failed");
  EXPECT_EQ(record["UploadError"],
            "Unsupported URL format: http://localhost:1/objects/augmented/1.jpg");
  EXPECT_EQ(record["fileLocation"], "sources/s1.jpg");  // the source's, unchanged
  EXPECT_TRUE(platform.uploads().empty());
  EXPECT_EQ(manager.reserved_generated(), 0);  // the place is free again
  EXPECT_EQ(control.draws_in_stages(), 0);
  EXPECT_TRUE(logs.contains(level_enum::err, "Error in upload and publish stage: Unsupported URL"));
}

TEST_F(PublishStage, ARefusedUploadIsRecordedAndFreesItsPlace) {
  platform.set_faults({{"PUT /objects/augmented/1.jpg", {403}}});
  const auto result = upload_and_publish_stage(
      reserved_item(platform.object_url("augmented/1.jpg")), *publisher, context());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_json_data()["Status"], "failed");
  EXPECT_EQ(result->get_json_data()["UploadError"], "HTTP 403");
  EXPECT_TRUE(logs.contains(level_enum::err, "Failed to upload image for item s1. Status: 403"));
  EXPECT_EQ(manager.reserved_generated(), 0);
  EXPECT_EQ(manager.total_generated(), 0);
}

TEST_F(PublishStage, AStoredImageIsPublishedAndCountedOnceDelivered) {
  TopicReader published(platform.kafka().bootstrap(), "update_augmented_dataset_items");
  const auto result = upload_and_publish_stage(
      reserved_item(platform.object_url("augmented/7.jpg")), *publisher, context());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->augmented_image.empty());  // pixels go once uploaded
  EXPECT_EQ(manager.total_generated(), 1);       // the stage hands the item on once it is counted
  const auto values = published.wait_for(1);
  ASSERT_EQ(values.size(), 1u);
  const Json& item = values[0];
  EXPECT_EQ(item["fileLocation"], "augmented/7.jpg");
  EXPECT_EQ(item["filename"], "aug_s1.jpg");
  EXPECT_EQ(item["extra"], true);
  EXPECT_EQ(item["versionInfo"], Json::parse(R"([{"version": "v1.1", "itemSetType": "train",
                             "annotation": [{"bbox": [1, 1, 2, 2]}]}])"));
  EXPECT_EQ(item["augmentationApplied"], Json::array({"blur"}));
  EXPECT_EQ(item["_idAugmentedFrom"], "s1");
  EXPECT_EQ(item["_idAugmentation"], "aug-1");
  EXPECT_EQ(platform.read_object("augmented/7.jpg")->substr(0, 2), "\xFF\xD8");
}

TEST(CompletionMonitor, ProgressEveryTenAndTheFinalBlockAtTheTarget) {
  LogCapture logs;
  DynamicPipelineConfig config;
  config.total_new_images = 3;
  config.augmentation_pool.push_back({"blur"});
  DynamicProbabilityDistributionManager manager(config);
  StreamRunControl control(manager);
  const StageContext run{config, manager, control};
  const auto count_one = [&] {
    ASSERT_TRUE(manager.increment_generated_count());
    manager.confirm_generated();
  };
  count_one();
  ASSERT_TRUE(completion_monitor_stage(ImageDataItem(source_record()), run));
  EXPECT_FALSE(logs.contains(level_enum::info, "Progress: "));
  EXPECT_TRUE(logs.contains(level_enum::debug, "Processed item s1"));
  count_one();
  count_one();
  ASSERT_TRUE(completion_monitor_stage(ImageDataItem(source_record()), run));
  for (const char* line :
       {"Progress: 3/3 (100.0%)", "Augmentation usage: {}", "Combination coverage: {}",
        "All 3 augmented images completed",
        "=== Final Augmentation Statistics ===", "Total generated: 3", "Combination usage: {}",
        "Final probabilities: {'blur': ", "Recent combinations: []"}) {
    EXPECT_TRUE(logs.contains(level_enum::info, line)) << line;
  }
}
