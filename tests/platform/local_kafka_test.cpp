// The local platform's Kafka side: the page and address responders, the
// recorder of new items, the bootstrap file and the "local-kafka" broker name.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/http_client.hpp"
#include "core/kafka/kafka.hpp"
#include "support/kafka_mock.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;
using odp::platform::AddressAnswer;
using odp::testing::LocalPlatformFixture;
using odp::testing::TopicReader;

namespace {

// Each test gets a fresh LocalPlatformFixture and a producer aimed at its Kafka bootstrap. The
// constructor body runs after both members exist, so platform.kafka() is ready here.
class LocalKafkaTest : public ::testing::Test {
 protected:
  LocalKafkaTest() {
    odp::kafka::ProducerOptions options;
    options.client.bootstrap_servers = platform.kafka().bootstrap();
    options.topics = {std::string(odp::platform::kPageRequestTopic),
                      std::string(odp::platform::kAddressRequestTopic),
                      std::string(odp::platform::kNewItemsTopic)};
    producer = std::make_unique<odp::kafka::KafkaProducer>(options);
  }

  void send(std::string_view topic, const Json& value) {
    // Waits at most ten seconds for delivery. A failing ASSERT in a helper only returns from send,
    // so the calling test carries on and reports this failure alongside its own checks.
    ASSERT_EQ(producer->send(std::string(topic), value).wait_for(10s), std::future_status::ready);
  }

  // Declared before producer, so it is destroyed after it: the producer goes away while its broker
  // still runs.
  LocalPlatformFixture platform;
  std::unique_ptr<odp::kafka::KafkaProducer> producer;
};

// Builds a page request. The augmentation_id aug1 and version v1.0 are what the first test writes
// items for and checks in the answers.
Json page_request(int page, int page_size, const std::string& dataset = "ds1") {
  return Json{{"page_number", page},     {"page_size", page_size},    {"dataset_id", dataset},
              {"timestamp", 1700000000}, {"augmentation_id", "aug1"}, {"version", "v1.0"}};
}

// Keeps the items in page order, so comparing the result also checks that order.
std::vector<std::string> ids_of(const Json& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item["_id"].get<std::string>());
  return ids;
}

}  // namespace

TEST_F(LocalKafkaTest, PagesAreSlicesOfTheVersionsItemsWithTheirTotal) {
  Json items = Json::array();
  for (int n = 0; n < 5; ++n) items.push_back({{"_id", "i" + std::to_string(n)}});
  platform.write_items("ds1", "v1.0", items);
  // Opened before any request is sent. Answers are then compared by index with the requests, in
  // the order the requests went out.
  TopicReader answers(platform.kafka().bootstrap(), std::string(odp::platform::kPageResponseTopic));

  struct Case {
    Json request;
    std::vector<std::string> ids;
    int total;
  };
  // With 5 items: page 0 of size 2 is i0,i1. Page 2 starts at offset 4, leaving only i4. Page 3
  // starts at 6, past the end. Size 0 and page -1 give nothing. Every page of ds1 still reports a
  // total of 5, and an unknown dataset reports 0.
  const std::vector<Case> cases{
      {page_request(0, 2), {"i0", "i1"}, 5}, {page_request(2, 2), {"i4"}, 5},
      {page_request(3, 2), {}, 5},           {page_request(0, 0), {}, 5},
      {page_request(-1, 2), {}, 5},          {page_request(0, 2, "nowhere"), {}, 0},
  };
  for (const auto& c : cases) send(odp::platform::kPageRequestTopic, c.request);
  const auto values = answers.wait_for(cases.size());
  ASSERT_EQ(values.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].request.dump());
    EXPECT_EQ(values[index]["augmentation_id"], "aug1");
    // The page number is echoed as requested, -1 included.
    EXPECT_EQ(values[index]["page"], cases[index].request["page_number"]);
    EXPECT_EQ(ids_of(values[index]["items"]), cases[index].ids);
    EXPECT_EQ(values[index]["total"], cases[index].total);
  }
}

TEST_F(LocalKafkaTest, AddressesAreNumberedSignedObjectUrlsAndFollowTheScript) {
  TopicReader answers(platform.kafka().bootstrap(),
                      std::string(odp::platform::kAddressResponseTopic));
  // Scripts how the address requests are answered, in order. The script has three entries for the
  // four requests sent below.
  platform.kafka().script_address_answers(
      {AddressAnswer::normal, AddressAnswer::lost, AddressAnswer::foreign});
  for (int n = 0; n < 4; ++n) {
    send(odp::platform::kAddressRequestTopic,
         Json{{"dataset_id", "ds1"}, {"augmentation_id", "a"}});
  }
  const auto values = answers.wait_for(4);
  ASSERT_EQ(values.size(), 4u);
  // A foreign answer carries an augmentation_id other than the requested a, and its address sits
  // under foreign rather than augmented.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a", "/objects/augmented/1.jpg?X-Signature="},
      {"not-\"a\"", "/objects/foreign/2.jpg?X-Signature="},
      {"a", "/objects/augmented/3.jpg?X-Signature="},
      {"a", "/objects/augmented/4.jpg?X-Signature="}};
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(values[index]["augmentation_id"], expected[index].first);
    const std::string url = values[index]["uploadPath"].get<std::string>();
    // rfind from position 0 returning 0 is a starts-with check: each address must begin with the
    // platform's base URL and the listed object path.
    EXPECT_EQ(url.rfind(platform.base_url() + expected[index].second, 0), 0u) << url;
  }
  EXPECT_TRUE(answers.settle(300ms).size() == 4u);  // the lost one never comes

  const std::string first = values[0]["uploadPath"].get<std::string>();
  // Uploading through the first address stores the bytes as augmented/1.jpg, so the address is a
  // working upload target.
  EXPECT_EQ(odp::http_put_bytes(first, "jpeg bytes", {{"Content-Type", "image/jpeg"}}).status, 200);
  EXPECT_EQ(platform.read_object("augmented/1.jpg"), "jpeg bytes");
}

TEST_F(LocalKafkaTest, PublishedItemsAreRecordedInOrder) {
  send(odp::platform::kNewItemsTopic, Json{{"_id", ""}, {"filename", "aug_a.jpg"}});
  send(odp::platform::kNewItemsTopic, Json{{"_id", ""}, {"filename", "aug_b.jpg"}});
  // Polls every 10 ms for up to 20 s until both items are recorded. If time runs out, the size
  // check below fails.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (platform.published_items().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  const auto items = platform.published_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["filename"], "aug_a.jpg");
  EXPECT_EQ(items[1]["filename"], "aug_b.jpg");
}

TEST_F(LocalKafkaTest, TheBootstrapIsWrittenAndServedForTheLocalKafkaName) {
  const std::string bootstrap = platform.kafka().bootstrap();
  // The bootstrap file holds the address followed by exactly one newline.
  EXPECT_EQ(odp::testing::read_file(platform.root() + "/kafka_bootstrap.txt"), bootstrap + "\n");
  platform.write_action("a1", Json{{"action", "augment"},
                                   {"jobParams",
                                    {{"kafka_config", {{"bootstrap_servers", "local-kafka"}}},
                                     {"lite", {{"bootstrap_servers", "local-kafka"}}}}}});
  platform.write_action(
      "a2",
      Json{{"jobParams", {{"kafka_config", {{"bootstrap_servers", {"local-kafka", "b:9092"}}}}}}});
  // Only kafka_config.bootstrap_servers is rewritten. The same local-kafka value under lite comes
  // back unchanged.
  const Json first = platform.session().rpc->get("/v1/project/action/a1/details");
  EXPECT_EQ(first["data"]["jobParams"]["kafka_config"]["bootstrap_servers"], bootstrap);
  EXPECT_EQ(first["data"]["jobParams"]["lite"]["bootstrap_servers"], "local-kafka");
  const Json second = platform.session().rpc->get("/v1/project/action/a2/details");
  // In a list, only the local-kafka entry is replaced, and the other broker keeps its place.
  EXPECT_EQ(second["data"]["jobParams"]["kafka_config"]["bootstrap_servers"],
            (Json{bootstrap, "b:9092"}));
}
