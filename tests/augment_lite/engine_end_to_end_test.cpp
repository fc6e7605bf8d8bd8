// The reduced engine end to end: item messages on the mock cluster, images
// and upload targets on the local platform, records on the producer topic,
// then a stop that drains.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "augment_lite/pipeline_builder.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "support/kafka_mock.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Every wait in this file is bounded by this value, so a stuck engine fails the test instead of
// hanging it.
constexpr auto kWatchdog = 30s;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Waits for a condition, checking it every few milliseconds.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds watchdog = kWatchdog) {
  // The condition is checked before the deadline. If it is already true, the call returns at once.
  // If it is still false after the deadline, the call returns false.
  const auto deadline = Clock::now() + watchdog;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Red on the left half, blue on the right: a mirror swaps them, a colour
// order mix-up turns them over.
std::string red_blue_jpeg() {
  // In BGR order (0,0,255) is red. The right half is then overwritten with blue (255,0,0).
  cv::Mat bgr(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, 255));
  bgr(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(cv::Scalar(255, 0, 0));
  std::vector<uchar> bytes;
  // JPEG is lossy, so later pixel checks use thresholds (above 200, below 60) instead of exact
  // values.
  cv::imencode(".jpg", bgr, bytes);
  return std::string(bytes.begin(), bytes.end());
}

cv::Vec3b bgr_pixel(const std::string& jpeg, int x, int y) {
  // Wraps the string's bytes as a one-row matrix without copying them. The const_cast only
  // satisfies the cv::Mat constructor, and imdecode only reads the bytes.
  const cv::Mat encoded(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data()));
  const cv::Mat image = cv::imdecode(encoded, cv::IMREAD_COLOR);
  EXPECT_EQ(image.cols, kWidth);
  EXPECT_EQ(image.rows, kHeight);
  // A failed decode returns a zero pixel, so the size checks above report the failure instead of
  // the code reading out of bounds.
  return image.empty() ? cv::Vec3b() : image.at<cv::Vec3b>(y, x);
}

// The keys the engine adds to a record.
const char* const kResultKeys[] = {
    "bboxes",        "image_height",     "image_width", "height", "width", "augmentations_applied",
    "upload_status", "upload_timestamp", "upload_error"};

class LiteEngine : public ::testing::Test {
 protected:
  Json config() {
    return {{"consumer_topic", "augment_lite_items"},
            {"producer_topic", "augment_lite_results"},
            {"bootstrap_servers", {platform.kafka().bootstrap()}},
            {"consumer_group", "end-to-end"}};
  }

  Json item(const std::string& id, const std::string& source, const std::string& target,
            Json steps) {
    return {{"_id", id},
            {"fileLocation", platform.object_url(source)},
            {"upload_url", platform.object_url(target)},
            {"augmentations", std::move(steps)},
            {"bboxes", {{4, 8, 16, 12}}}};
  }

  odp::testing::LogCapture logs;  // first: outlives every thread that logs
  odp::testing::LocalPlatformFixture platform;
};

}  // namespace

// Seven messages cover one good item, a missing source, an unknown step, a refused upload, a
// non-object, null boxes and bytes that are not JSON.
TEST_F(LiteEngine, AugmentsUploadsAndPublishesEveryConsumedItemThenDrainsOnStop) {
  platform.put_object("src/picture.jpg", red_blue_jpeg());
  // The platform answers 403 to the PUT for this target only.
  platform.set_faults({{"PUT /objects/out/forbidden.jpg", {403}}});
  const Json blur_then_flip = {{{"aug_name", "blur"}, {"blur_limit", 3}}, {{"aug_name", "flip"}}};

  auto pipeline = odp::augment_lite::create_augment_job_pipeline(config());
  ASSERT_NE(pipeline, nullptr);
  pipeline->start();
  // Messages sent before the group is assigned could be missed, so the test waits for the
  // assignment log line.
  ASSERT_TRUE(
      wait_until([&] { return logs.contains("Kafka consumer of group end-to-end assigned"); }));

  odp::kafka::ProducerOptions options;
  options.client.bootstrap_servers = platform.kafka().bootstrap();
  odp::kafka::KafkaProducer producer(options);
  const std::string topic = "augment_lite_items";
  const Json good_item = item("good", "src/picture.jpg", "out/good.jpg", blur_then_flip);
  producer.send(topic, good_item);
  Json missing = item("", "src/none.jpg", "out/missing.jpg", blur_then_flip);
  // The empty "_id" makes the item fall back to "id". The source object does not exist, so the
  // download fails with 404.
  missing["id"] = "missing";  // "_id" is empty
  producer.send(topic, missing);
  producer.send(topic, item("unknown-step", "src/picture.jpg", "out/unknown.jpg",
                            {{{"aug_name", "sharpen"}}, {{"aug_name", "blur"}}}));
  producer.send(topic, item("forbidden", "src/picture.jpg", "out/forbidden.jpg", blur_then_flip));
  // A JSON array is not an item. It is expected to produce no record and one error log line.
  producer.send(topic, Json::array({1, 2}));
  Json null_boxes = item("null-boxes", "src/picture.jpg", "out/null.jpg", blur_then_flip);
  null_boxes["bboxes"] = nullptr;
  producer.send(topic, null_boxes);
  // These bytes are not JSON. The callback ignores the delivery report.
  producer.send_bytes(topic, "not json {", [](const auto&) {});
  ASSERT_TRUE(producer.flush(10s));

  odp::testing::TopicReader results(platform.kafka().bootstrap(), "augment_lite_results");
  // Five records are expected: seven messages minus the array and the non-JSON bytes.
  ASSERT_EQ(results.wait_for(5).size(), 5u);

  pipeline->request_stop();
  // The stop runs on another thread so the watchdog can catch a drain that never ends.
  auto stopped =
      std::async(std::launch::async, [&] { pipeline->wait_to_finish_processing_and_stop(); });
  ASSERT_EQ(stopped.wait_for(kWatchdog), std::future_status::ready);
  // get() rethrows anything the stop threw, which fails the test.
  stopped.get();

  std::map<std::string, Json> by_id;
  for (const Json& record : results.settle(300ms)) {
    // Uses the same fallback as the engine: an empty "_id" means the record is keyed by "id".
    const std::string id = record["_id"] != "" ? record["_id"] : record["id"];
    // emplace reports false for an id it already holds, which catches a record published twice.
    EXPECT_TRUE(by_id.emplace(id, record).second) << "twice: " << id;
  }
  ASSERT_EQ(by_id.size(),
            5u);  // one per consumed object; nothing for the array or the non-JSON value

  const Json& good = by_id["good"];
  EXPECT_EQ(good["upload_status"], "completed");
  EXPECT_TRUE(good["upload_timestamp"].is_string());
  EXPECT_EQ(good["augmentations_applied"], Json::array({"blur", "flip"}));
  EXPECT_EQ(good["image_height"], kHeight);
  EXPECT_EQ(good["image_width"], kWidth);
  EXPECT_EQ(good["height"], kHeight);
  EXPECT_EQ(good["width"], kWidth);
  ASSERT_EQ(good["bboxes"].size(), 1u);
  const Json& box = good["bboxes"][0];
  // Mirroring across the 64-pixel width moves x from 4 to 64 - 4 - 16 = 44. y, width and height
  // stay the same.
  EXPECT_DOUBLE_EQ(box[0].get<double>(), kWidth - 4 - 16);  // mirrored
  EXPECT_DOUBLE_EQ(box[1].get<double>(), 8);
  EXPECT_DOUBLE_EQ(box[2].get<double>(), 16);
  EXPECT_DOUBLE_EQ(box[3].get<double>(), 12);
  std::vector<std::string> keys;
  for (const auto& [key, value] : good.items()) keys.push_back(key);
  // The received keys keep their order, and the engine's keys follow. upload_error is absent on
  // success.
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "fileLocation", "upload_url", "augmentations",
                                            "bboxes", "image_height", "image_width", "height",
                                            "width", "augmentations_applied", "upload_status",
                                            "upload_timestamp"}));
  EXPECT_EQ(good["upload_url"], good_item["upload_url"]);  // as received
  const auto uploaded = platform.read_object("out/good.jpg");
  ASSERT_TRUE(uploaded);
  // Samples (16,24) and (48,24), far from the colour boundary at x = 32, so a blur of limit 3
  // leaves the colours clear.
  const cv::Vec3b left = bgr_pixel(*uploaded, kWidth / 4, kHeight / 2);
  const cv::Vec3b right = bgr_pixel(*uploaded, kWidth * 3 / 4, kHeight / 2);
  EXPECT_GT(left[0], 200);  // blue now on the left
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 200);  // red on the right
  EXPECT_LT(right[0], 60);

  EXPECT_EQ(by_id["missing"]["upload_status"], "failed");
  // The download's HTTP status appears in the error text.
  EXPECT_NE(by_id["missing"]["upload_error"].get<std::string>().find("404"), std::string::npos);
  EXPECT_FALSE(platform.read_object("out/missing.jpg"));

  EXPECT_EQ(by_id["unknown-step"]["upload_status"], "completed");
  // Only blur is listed, because the step that failed is left out of augmentations_applied.
  EXPECT_EQ(by_id["unknown-step"]["augmentations_applied"], Json::array({"blur"}));
  EXPECT_TRUE(logs.contains(spdlog::level::err,
                            "Error applying augmentation sharpen to item unknown-step: "
                            "Unknown augmentation strategy: sharpen"));

  EXPECT_EQ(by_id["forbidden"]["upload_status"], "failed");
  EXPECT_EQ(by_id["forbidden"]["upload_error"], "HTTP 403");
  EXPECT_TRUE(
      logs.contains(spdlog::level::err, "Failed to upload image for item forbidden. Status: 403"));

  EXPECT_EQ(by_id["null-boxes"]["upload_status"], "failed");
  EXPECT_TRUE(by_id["null-boxes"]["bboxes"].is_null());
  EXPECT_EQ(by_id["null-boxes"]["upload_error"], "bboxes must be a list");
  EXPECT_FALSE(platform.read_object("out/null.jpg"));

  // The array and the non-JSON bytes each log one processing error.
  EXPECT_EQ(logs.count(spdlog::level::err, "Error processing Kafka message: "), 2u);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "5 items consumed, 5 results published, 0 lost"));

  // Signed queries stay out of what the engine writes and logs.
  for (const auto& [id, record] : by_id) {
    // Only keys the engine writes are checked. Input keys such as upload_url keep the URLs exactly
    // as received.
    for (const char* key : kResultKeys) {
      if (!record.contains(key)) continue;
      EXPECT_EQ(record[key].dump().find("X-Signature"), std::string::npos) << id;
    }
  }
  // Every captured log line is searched as well, not just error lines.
  for (const std::string& line : logs.lines()) {
    EXPECT_EQ(line.find("X-Signature"), std::string::npos) << line;
  }
}
