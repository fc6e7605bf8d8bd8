// orvane-job augmentation-server against the local platform, as the platform
// runs it: reports, one augmentation, SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/http_server.hpp"
#include "service_harness.hpp"
#include "support/child_process.hpp"
#include "support/test_media.hpp"

#ifdef ODP_ORVANE_JOB_APP

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::testing;

namespace {

// The probe's port is freed when probe goes out of scope on return, which leaves the port for the
// child process to bind.
int free_port() {
  odp::HttpServer probe;
  return probe.bind();
}

// Only the step code, the first element of each status triple, is compared.
bool has_step(const LocalPlatformFixture& platform, const char* step) {
  for (const Json& triple : status_triples(platform)) {
    if (triple[0] == step) return true;
  }
  return false;
}

// Wraps the bytes without copying them. The const_cast only satisfies cv::Mat's constructor, and
// imdecode only reads the bytes.
cv::Mat decode(const std::string& bytes) {
  return cv::imdecode(
      cv::Mat(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())),
      cv::IMREAD_COLOR);
}

TEST(AugmentationServerJob, ServesAnActionUntilSigterm) {
  ServiceHarness harness;
  const std::string source = make_test_jpeg(64, 48);
  const std::string image_url = harness.platform.put_object("in/source.jpg", source);
  const int port = free_port();
  ChildProcess job(ODP_ORVANE_JOB_APP,
                   {"augmentation-server", "--action-id", kActionId, "--port", std::to_string(port),
                    "--ip", "127.0.0.1", "--backend-url", harness.platform.base_url()});
  // The reports are checked only after the child has logged this line.
  ASSERT_TRUE(job.wait_for_line("Augmentation server thread started successfully"));
  ASSERT_TRUE(has_step(harness.platform, "SUCCESS"));
  const auto started = status_triples(harness.platform);
  // DCKR_PROC is the first report, coming before SUCCESS.
  EXPECT_EQ(started.front()[0], "DCKR_PROC");
  ASSERT_EQ(address_updates(harness.platform).size(), 1u);
  // The address is registered once at start, with the requested port and the running status.
  EXPECT_EQ(address_updates(harness.platform)[0].dump(),
            R"({"id":"srv-1","host":"127.0.0.1","port":)" + std::to_string(port) +
                R"(,"status":"running","isShared":true})");

  const std::string upload_url = harness.platform.object_url("out/result.jpg");
  const Json body = {{"image_url", image_url},
                     {"upload_url", upload_url},
                     {"image_bboxes", Json::array({Json::array({4, 6, 10, 12})})},
                     {"augmentation_configs",
                      {{"flip", Json::object()}, {"dim_light", {{"brightness_factor", 0.5}}}}}};
  const odp::HttpResponse response =
      post_json("http://127.0.0.1:" + std::to_string(port) + "/augment", body);
  ASSERT_EQ(response.status, 200) << response.body;
  const Json answer = answer_json(response);
  // A horizontal flip of the 64-wide image moves x from 4 to 64 - 4 - 10 = 50. The y value, width
  // and height are unchanged.
  EXPECT_EQ(answer["augmented_bboxes"].dump(), "[[50.0,6.0,10.0,12.0]]");
  // The answered URL is the upload URL cut at its query string.
  EXPECT_EQ(answer["augmented_image_url"], upload_url.substr(0, upload_url.find('?')));

  const auto stored = harness.platform.read_object("out/result.jpg");
  ASSERT_TRUE(stored);
  cv::Mat expected;
  // The expected pixels are the source flipped around the vertical axis (flag 1) and then scaled
  // by the 0.5 brightness factor. A mean difference below 3 allows for JPEG re-encoding.
  cv::flip(decode(source), expected, 1);
  expected.convertTo(expected, CV_8UC3, 0.5);
  const cv::Mat result = decode(*stored);
  ASSERT_EQ(result.size(), expected.size());
  cv::Mat difference;
  cv::absdiff(result, expected, difference);
  EXPECT_LT(cv::mean(difference)[0], 3.0);

  job.send_signal(SIGTERM);
  // SIGTERM must end the job with exit code 0, report STOPPED exactly once and send a second
  // address update with status stopped.
  EXPECT_EQ(job.wait_for_exit(), 0);
  const auto triples = status_triples(harness.platform);
  EXPECT_EQ(std::count_if(triples.begin(), triples.end(),
                          [](const Json& triple) { return triple[0] == "STOPPED"; }),
            1);
  const auto addresses = address_updates(harness.platform);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[1]["status"], "stopped");
  EXPECT_TRUE(job.wait_for_line("Received signal 15, shutting down gracefully..."));
}

}  // namespace

#endif
