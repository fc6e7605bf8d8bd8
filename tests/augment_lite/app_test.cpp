// orvane-augment-lite as its host runs it: stopped by SIGTERM in the middle
// of a stream, it publishes every item it consumed and exits 0.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/json_writer.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "support/child_process.hpp"
#include "support/kafka_mock.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

#ifdef ODP_AUGMENT_LITE_APP

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;

namespace {

// The stream is 200 messages long, so a consumed count below 200 shows the signal arrived before
// the stream ended.
constexpr int kMessages = 200;
constexpr std::size_t kSignalAfter = 40;  // records seen before SIGTERM
// Message n waits for n - 20 results (0 while n <= 20), so SIGTERM goes out by message 60 at the
// latest. At that point wait_for(40) has returned at least 40 records, and 140 or more messages
// are still unsent.
constexpr std::size_t kAhead = 20;        // messages sent ahead of the records

std::string item_id(int n) {
  return "item-" + std::to_string(n);
}

// "... after N items" of the consumer's last log line.
std::size_t consumed_count(const std::vector<std::string>& lines) {
  // Only the first matching line counts. std::stoul reads the leading digits after the marker and
  // ignores the trailing " items".
  const std::string marker = "Stopped Kafka consumer for topic augment_lite_items after ";
  for (const std::string& line : lines) {
    const auto found = line.find(marker);
    if (found != std::string::npos) return std::stoul(line.substr(found + marker.size()));
  }
  ADD_FAILURE() << "no consumer summary in the log";
  return 0;
}

}  // namespace

// Starts the built binary as a child process, sends SIGTERM while messages are still arriving,
// then checks the exit code, the log summary and the results topic.
TEST(AugmentLiteApp, SigtermMidStreamPublishesEveryConsumedItemAndExitsZero) {
  odp::testing::LocalPlatformFixture platform;
  const std::string bootstrap = platform.kafka().bootstrap();
  // Every item reads this single 32x24 JPEG. Only the upload targets differ.
  const std::string source = platform.put_object("src/a.jpg", odp::testing::make_test_jpeg(32, 24));
  odp::testing::TempDir folder;
  const std::string config = folder.file("kafka.json");
  // Written in the same shape that the builder tests accept: two topics, a list of brokers and a
  // consumer group.
  odp::testing::write_file(config, odp::dump_json(Json{{"consumer_topic", "augment_lite_items"},
                                                       {"producer_topic", "augment_lite_results"},
                                                       {"bootstrap_servers", {bootstrap}},
                                                       {"consumer_group", "app-stop"}}));

  // ODP_AUGMENT_LITE_APP is the path of the binary under test. Without it the whole file compiles
  // to nothing.
  odp::testing::ChildProcess app(ODP_AUGMENT_LITE_APP, {"--kafka-config", config});
  // The consumer must be assigned before the first item is sent, so the run starts from the head
  // of the stream.
  ASSERT_TRUE(app.wait_for_line("Kafka consumer of group app-stop assigned"));

  odp::kafka::ProducerOptions options;
  options.client.bootstrap_servers = bootstrap;
  odp::kafka::KafkaProducer producer(options);
  odp::testing::TopicReader results(bootstrap, "augment_lite_results");
  // Stays true after the first signal, so SIGTERM is sent only once and the later messages are
  // just produced.
  bool signalled = false;
  for (int n = 0; n < kMessages; ++n) {
    if (!signalled) {
      // Keep the stream a little ahead of the engine, so that the signal
      // lands with messages still to come.
      const std::size_t seen = results.wait_for(n > int(kAhead) ? n - kAhead : 0, 30s).size();
      if (seen >= kSignalAfter) {
        app.send_signal(SIGTERM);
        signalled = true;
      }
    }
    producer.send("augment_lite_items",
                  Json{{"_id", item_id(n)},
                       {"fileLocation", source},
                       {"upload_url", platform.object_url("out/" + item_id(n) + ".jpg")},
                       {"augmentations", {{{"aug_name", "blur"}}, {{"aug_name", "flip"}}}}});
  }
  ASSERT_TRUE(signalled);
  // All 200 messages reach the topic whether or not the app still reads them. This is what leaves
  // unconsumed messages behind the signal.
  ASSERT_TRUE(producer.flush(10s));
  // An exit code of 0 means the drain after SIGTERM finished cleanly.
  ASSERT_EQ(app.wait_for_exit(), 0);

  const std::size_t consumed = consumed_count(app.lines());
  EXPECT_GE(consumed, kSignalAfter);
  EXPECT_LT(consumed, std::size_t{kMessages});  // the signal came mid-stream
  const auto records = results.settle(500ms);
  ASSERT_EQ(records.size(), consumed);
  std::set<std::string> ids;
  for (const Json& record : records) {
    EXPECT_EQ(record["upload_status"], "completed") << record.dump();
    ids.insert(record["_id"].get<std::string>());
  }
  // One partition is consumed in order: what was taken is a prefix of the stream.
  std::set<std::string> expected;
  for (std::size_t n = 0; n < consumed; ++n) expected.insert(item_id(static_cast<int>(n)));
  EXPECT_EQ(ids, expected);
  // The wait is 0ms because the process has already exited, so only the output already captured is
  // searched.
  EXPECT_TRUE(app.wait_for_line(std::to_string(consumed) + " items consumed, " +
                                    std::to_string(consumed) + " results published, 0 lost",
                                0ms));
}

TEST(AugmentLiteApp, ExitsWithOneWhenTheEngineCannotBeBuilt) {
  odp::testing::TempDir folder;
  const std::string config = folder.file("kafka.json");
  // producer_topic is missing, so the engine cannot be built and the app exits with 1.
  odp::testing::write_file(config,
                           R"({"consumer_topic": "in", "bootstrap_servers": ["127.0.0.1:9"]})");
  odp::testing::ChildProcess app(ODP_AUGMENT_LITE_APP, {"--kafka-config", config});
  EXPECT_EQ(app.wait_for_exit(), 1);
  EXPECT_TRUE(
      app.wait_for_line("Error setting up data augmentation pipeline: 'producer_topic'", 0ms));

  // A configuration file that does not exist also ends with exit code 1.
  odp::testing::ChildProcess unreadable(ODP_AUGMENT_LITE_APP,
                                        {"--kafka-config", folder.file("none.json")});
  EXPECT_EQ(unreadable.wait_for_exit(), 1);
  // An incomplete option is a usage error, reported with exit code 2 rather than 1.
  odp::testing::ChildProcess usage(ODP_AUGMENT_LITE_APP, {"--kafka"});
  EXPECT_EQ(usage.wait_for_exit(), 2);
}

#endif
