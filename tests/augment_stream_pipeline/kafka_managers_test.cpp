// The page and upload-address clients against the Kafka mock: what they
// send, what they make of the answers, and how they fail.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "augment_stream/paginated_data_manager.hpp"
#include "augment_stream/upload_url_manager.hpp"
#include "core/kafka/kafka.hpp"
#include "support/kafka_mock.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;
using odp::augment_stream::PaginatedDataManager;
using odp::augment_stream::UploadURLManager;
using odp::testing::KafkaMockCluster;
using odp::testing::LogCapture;
using odp::testing::TopicReader;
using spdlog::level::level_enum;
using Clock = std::chrono::steady_clock;

namespace {

class KafkaManagers : public ::testing::Test {
 protected:
  // The mock cluster holds both topics. The fixture's producer writes to "answers", playing the
  // service whose replies the managers under test read.
  KafkaManagers() {
    cluster.create_topics({"requests", "answers"});
    client.bootstrap_servers = cluster.bootstrap();
    odp::kafka::ProducerOptions options;
    options.client = client;
    options.topics = {"answers"};
    answers = std::make_unique<odp::kafka::KafkaProducer>(options);
  }

  // Waits for the delivery future, so the message is on the topic before the test asks the manager
  // for it.
  void answer(const Json& value) {
    ASSERT_EQ(answers->send("answers", value).wait_for(10s), std::future_status::ready);
  }
  // Sends raw bytes that are not JSON, waiting on the delivery callback through a promise, since
  // send_bytes returns no future here.
  void answer_bytes(const std::string& bytes) {
    std::promise<void> sent;
    answers->send_bytes("answers", bytes, [&](const odp::kafka::Delivery&) { sent.set_value(); });
    ASSERT_EQ(sent.get_future().wait_for(10s), std::future_status::ready);
  }

  // Members are destroyed in reverse order, so the producer goes before the mock cluster it is
  // connected to.
  LogCapture logs;
  KafkaMockCluster cluster;
  odp::kafka::KafkaClientConfig client;
  std::unique_ptr<odp::kafka::KafkaProducer> answers;
};

}  // namespace

TEST_F(KafkaManagers, AddressRequestsAreSentAndTheAnswersHandedOutInArrivalOrder) {
  // The request is sent with dataset_id first, and a missing augmentation id goes out as null
  // while an empty one goes out as "". An empty dataset id throws ValueError and adds nothing to
  // the pending count.
  UploadURLManager manager("requests", "answers", client, "augmentation2_pipeline_1234");
  TopicReader requests(cluster.bootstrap(), "requests");
  EXPECT_FALSE(manager.has_pending_requests());
  EXPECT_TRUE(manager.request_upload_url("ds1", std::string("aug-1")));
  EXPECT_TRUE(manager.request_upload_url("ds1"));
  EXPECT_TRUE(manager.request_upload_url("ds1", std::string("")));
  EXPECT_EQ(manager.pending_requests(), 3);
  EXPECT_THROW(manager.request_upload_url(""), odp::ValueError);
  EXPECT_EQ(manager.pending_requests(), 3);
  const auto sent = requests.wait_for(3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].dump(), R"({"dataset_id":"ds1","augmentation_id":"aug-1"})");
  EXPECT_EQ(sent[1]["augmentation_id"], nullptr);
  EXPECT_EQ(sent[2]["augmentation_id"], "");

  // Of these answers, the one for "other" is skipped with a debug line. Both the missing and the
  // non-text uploadPath get warnings. The array and the broken JSON are logged as errors. Only the
  // last two answers are handed out, in arrival order, and each one lowers the pending count from
  // 3 to 1.
  answer({{"augmentation_id", "other"}, {"uploadPath", "https://h/b/other.jpg"}});
  answer({{"augmentation_id", "aug-1"}});
  answer({{"augmentation_id", "aug-1"}, {"uploadPath", 0}});
  answer(Json::array({1, 2}));
  answer_bytes("{not json");
  answer({{"augmentation_id", "aug-1"}, {"uploadPath", "https://h/b/1.jpg?sig=1"}});
  answer({{"augmentation_id", "aug-1"}, {"uploadPath", "https://h/b/2.jpg?sig=2"}});
  EXPECT_EQ(manager.get_upload_url(60, "aug-1"), "https://h/b/1.jpg?sig=1");
  EXPECT_EQ(manager.get_upload_url(60, "aug-1"), "https://h/b/2.jpg?sig=2");
  EXPECT_EQ(manager.pending_requests(), 1);

  EXPECT_EQ(logs.count(level_enum::debug, "Skipping response for augmentation ID other"), 1u);
  EXPECT_EQ(logs.count(level_enum::warn, "Response missing uploadPath: "), 2u);
  EXPECT_EQ(logs.count(level_enum::err, "Error processing upload URL response: "), 2u);
  // No log line may carry the signed query part of an address.
  EXPECT_FALSE(logs.contains("sig="));  // no signed query in any line

  // Without an expected id every answer counts, an unknown one included.
  answer({{"uploadPath", "https://h/b/3.jpg"}});
  EXPECT_EQ(manager.get_upload_url(60), "https://h/b/3.jpg");
  EXPECT_EQ(manager.pending_requests(), 0);
  answer({{"uploadPath", "https://h/b/4.jpg"}});
  EXPECT_EQ(manager.get_upload_url(60, ""), "https://h/b/4.jpg");
  EXPECT_EQ(manager.pending_requests(), 0);  // never below 0
}

// An address already on the topic comes back before the 4-second limit.
TEST_F(KafkaManagers, AnAddressThatArrivedIsHandedOutBelowFiveSecondsAndGettersCanBeWoken) {
  UploadURLManager manager("requests", "answers", client);
  answer({{"augmentation_id", "a"}, {"uploadPath", "https://h/b/1.jpg"}});
  const auto start = Clock::now();
  EXPECT_EQ(manager.get_upload_url(4, "a"), "https://h/b/1.jpg");
  EXPECT_LT(Clock::now() - start, 4s);

  // A limit of 0 returns nullopt at once and logs the timeout with 0 poll attempts.
  EXPECT_EQ(manager.get_upload_url(0, "a"), std::nullopt);
  EXPECT_TRUE(logs.contains(level_enum::err,
                            "Timeout waiting for upload URL after 0 seconds and 0 poll attempts"));

  // stop_waiting wakes a getter blocked on a long limit, and every later getter also returns
  // nullopt at once.
  auto waiting = std::async(std::launch::async, [&] { return manager.get_upload_url(10000, "a"); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  manager.stop_waiting();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(manager.get_upload_url(10000, "a"), std::nullopt);  // no later wait either
}

// Four concurrent requests each wait for an acknowledgement that never comes and fail after 10
// seconds. They run in parallel, so all finish within 15. The pending count never goes below 0 and
// ends at 0.
TEST_F(KafkaManagers, AddressRequestsWithTheBrokerDownFailWithin15Seconds) {
  UploadURLManager manager("requests", "answers", client);
  cluster.set_broker_down();
  const auto start = Clock::now();
  std::vector<std::future<bool>> calls;
  for (int n = 0; n < 4; ++n) {
    calls.push_back(std::async(std::launch::async, [&] {
      const bool sent = manager.request_upload_url("ds1", std::string("a"));
      EXPECT_GE(manager.pending_requests(), 0);
      return sent;
    }));
  }
  for (auto& call : calls) EXPECT_FALSE(call.get());
  EXPECT_LT(Clock::now() - start, 15s);
  EXPECT_EQ(manager.pending_requests(), 0);
  EXPECT_FALSE(manager.has_pending_requests());
  EXPECT_EQ(logs.count(level_enum::err,
                       "Error requesting upload URL for dataset ds1: no acknowledgement within 10 "
                       "seconds"),
            4u);
}

TEST_F(KafkaManagers, PageRequestsCarryTheRunsFieldsAndAnswersKeepTheBookkeeping) {
  // The page size is 100. The extra Json is merged after the fixed fields, so its version v9
  // replaces the "v2.0" argument. With no version given, the request carries v1.0, and a missing
  // dataset goes out as null. timestamp is an integer.
  PaginatedDataManager pages("requests", "answers", client, "augmentation_pipeline_4321", 100);
  TopicReader requests(cluster.bootstrap(), "requests");
  EXPECT_TRUE(pages.request_page(3, std::string("ds1"), std::string("a"), "v2.0",
                                 Json{{"version", "v9"}, {"note", "x"}}));
  EXPECT_TRUE(pages.request_page(0, std::nullopt, std::nullopt));
  EXPECT_EQ(pages.pending_requests().size(), 2u);
  const auto sent = requests.wait_for(2);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"page_number", "page_size", "dataset_id", "timestamp",
                                            "augmentation_id", "version", "note"}));
  EXPECT_EQ(sent[0]["page_number"], 3);
  EXPECT_EQ(sent[0]["page_size"], 100);
  EXPECT_EQ(sent[0]["version"], "v9");
  EXPECT_TRUE(sent[0]["timestamp"].is_number_integer());
  EXPECT_EQ(sent[1]["dataset_id"], nullptr);
  EXPECT_EQ(sent[1]["version"], "v1.0");
  EXPECT_FALSE(pages.is_pagination_complete());

  // The answer for "other" is skipped. The answers missing total and missing page are each logged
  // as an error.
  const Json item_a{{"_id", "a"}};
  answer({{"augmentation_id", "other"}, {"page", 0}, {"items", {item_a}}, {"total", 1}});
  answer({{"augmentation_id", "a"}, {"page", 0}, {"items", {item_a}}});     // no total
  answer({{"augmentation_id", "a"}, {"items", {item_a}}, {"total", 250}});  // no page
  // Item 5 is not a record: only the item before it is returned. Still, page 3 is recorded with
  // all 3 items, and total_pages comes from floor division, 250 // 100 = 2.
  answer({{"augmentation_id", "a"}, {"page", 3}, {"items", {item_a, 5, item_a}}, {"total", 250}});
  std::vector<odp::augment_stream::ItemRecord> received;
  const auto deadline = Clock::now() + 20s;
  // Polls until page 3 is no longer pending, bounded by a 20-second deadline so a lost answer ends
  // the loop.
  while (pages.pending_requests().count(3) != 0 && Clock::now() < deadline) {
    for (auto& record : pages.check_for_responses(std::string("a"), 1s)) received.push_back(record);
  }
  ASSERT_EQ(received.size(), 1u);  // the items before the bad one
  EXPECT_EQ(*received[0], item_a);
  EXPECT_EQ(pages.received_pages(), (std::map<std::int64_t, std::size_t>{{3, 3}}));
  EXPECT_EQ(pages.total_pages(), 2);  // 250 // 100
  EXPECT_EQ(pages.total_items(), 250);
  EXPECT_EQ(pages.pending_requests().size(), 1u);  // page 0 is still out
  EXPECT_EQ(logs.count(level_enum::err, "Error processing response message: "), 2u);

  // Without an expected id, an answer for any augmentation counts.
  answer({{"augmentation_id", "other"}, {"page", 0}, {"items", Json::array()}, {"total", 150}});
  while (!pages.is_pagination_complete() && Clock::now() < deadline) {
    pages.check_for_responses(std::nullopt, 1s);
  }
  EXPECT_TRUE(pages.is_pagination_complete());  // 2 answered pages of 1 counted
}
