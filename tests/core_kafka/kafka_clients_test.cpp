/*
 * Exercises the Kafka producer and partition reader against a mock cluster that each test builds
 * afresh with the topic "t". The fixture supplies producer options listing "t" and reader options
 * for "t" in the group "g". acknowledged_offset turns the future from a send into the offset in
 * its delivery report. The tests cover where a reader starts, values that are not JSON,
 * interrupting blocked readers, concurrent sends, a broker that goes down and comes back, sends
 * left undelivered when a producer is destroyed, and a reader built with no broker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/kafka/kafka.hpp"
#include "support/kafka_mock.hpp"

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;
using odp::kafka::Delivery;
using odp::kafka::KafkaError;
using odp::kafka::KafkaPartitionReader;
using odp::kafka::KafkaProducer;
using odp::kafka::KafkaRecord;
using odp::testing::KafkaMockCluster;
using odp::testing::TopicReader;
using Clock = std::chrono::steady_clock;

namespace {

class KafkaClients : public ::testing::Test {
 protected:
  // Creating "t" in the constructor means the topic exists before any producer or reader in a test
  // body is built.
  KafkaClients() { cluster.create_topic("t"); }

  odp::kafka::ProducerOptions producer_options() const {
    odp::kafka::ProducerOptions options;
    options.client.bootstrap_servers = cluster.bootstrap();
    options.topics = {"t"};
    return options;
  }
  // The group id is fixed at "g", so every reader a test builds from these options shares one
  // group.
  odp::kafka::ReaderOptions reader_options(const std::string& topic = "t") const {
    odp::kafka::ReaderOptions options;
    options.client.bootstrap_servers = cluster.bootstrap();
    options.topic = topic;
    options.group_id = "g";
    return options;
  }

  // The cluster is a fixture member, so it outlives every producer and reader that a test builds
  // from its bootstrap address.
  KafkaMockCluster cluster;
};

// If the report is not ready after 10 s, the EXPECT records a failure, but get() still blocks
// until the report comes.
std::int64_t acknowledged_offset(std::future<odp::kafka::DeliveryReport> future) {
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get().offset;
}

}  // namespace

// Offsets 0 and 1 are acknowledged before the reader is built, so it starts at 2. The next four
// values must arrive as n = 2, 3, 4, 5, in that order, with the non-ASCII text intact. A final 50
// ms take_one must return nothing, so no record came twice.
TEST_F(KafkaClients, AReaderStartsAtTheEndAsBuiltAndSeesEveryLaterValueOnceInOrder) {
  KafkaProducer producer(producer_options());
  EXPECT_EQ(acknowledged_offset(producer.send("t", Json{{"n", 0}})), 0);
  EXPECT_EQ(acknowledged_offset(producer.send("t", Json{{"n", 1}})), 1);

  KafkaPartitionReader reader(reader_options());
  EXPECT_EQ(reader.start_offset(), 2);
  // The futures from these sends are not kept; take_one's 10 s deadline is what waits for the
  // values to arrive.
  for (int n = 2; n < 6; ++n) producer.send("t", Json{{"n", n}, {"text", "é"}});
  std::vector<int> seen;
  while (seen.size() < 4) {
    auto record = reader.take_one(Clock::now() + 10s);
    // take_one returns an empty optional when the deadline passes with no record.
    ASSERT_TRUE(record) << "only " << seen.size() << " records arrived";
    ASSERT_TRUE(record->ok()) << record->error;
    EXPECT_EQ(record->value["text"], "é");
    seen.push_back(record->value["n"].get<int>());
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_FALSE(reader.take_one(Clock::now() + 50ms));
}

// The reader is built before both sends, so the bad bytes land at offset 0 and the object at
// offset 1. take_all may return both in one batch or in two, hence the loop. The record that fails
// to parse carries an error and a null value, and reading continues with the next record.
TEST_F(KafkaClients, AValueThatIsNotJsonIsReportedOnItsRecordAndReadingGoesOn) {
  KafkaProducer producer(producer_options());
  KafkaPartitionReader reader(reader_options());
  // The callback does nothing; the reader's deadline is what waits for this delivery.
  producer.send_bytes("t", "{not json", [](const Delivery&) {});
  producer.send("t", Json::parse(R"({"a": 1.0, "b": [1, 2]})"));
  std::vector<KafkaRecord> records;
  while (records.size() < 2) {
    auto more = reader.take_all(Clock::now() + 10s);
    ASSERT_FALSE(more.empty());
    for (auto& record : more) records.push_back(std::move(record));
  }
  EXPECT_FALSE(records[0].ok());
  EXPECT_TRUE(records[0].value.is_null());
  ASSERT_TRUE(records[1].ok());
  EXPECT_EQ(records[1].value, Json::parse(R"({"a": 1.0, "b": [1, 2]})"));
  EXPECT_EQ(records[1].offset, 1);
}

// Three threads block in take_one with a 60 s deadline. interrupt() must wake each of them without
// a record, and a later take_all with a 60 s deadline must return empty at once, all within 5 s of
// the interrupt. Afterwards interrupted() stays true.
TEST_F(KafkaClients, InterruptWakesEveryWaiterAndLaterWaitsDoNotBlock) {
  KafkaPartitionReader reader(reader_options());
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(
        std::launch::async, [&reader] { return reader.take_one(Clock::now() + 60s).has_value(); }));
  }
  // The pause gives the threads time to enter take_one, so the interrupt is likely to find them
  // already waiting rather than only affecting waits that begin after it.
  std::this_thread::sleep_for(20ms);
  const auto start = Clock::now();
  reader.interrupt();
  for (auto& waiter : waiters) {
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
  }
  EXPECT_TRUE(reader.take_all(Clock::now() + 60s).empty());
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_TRUE(reader.interrupted());
}

// 8 threads send 50 values each, with ids t * 50 + i, so thread 3's values carry ids 150 to 199
// and all ids fall in 0..399. flush must finish within 10 s with 400 successful callbacks and no
// failures, and a separate TopicReader must then find 400 distinct ids on the topic.
TEST_F(KafkaClients, ConcurrentSendsAreEachDeliveredOnce) {
  KafkaProducer producer(producer_options());
  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  std::atomic<int> delivered{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        producer.send("t", Json{{"id", t * kEach + i}},
                      [&](const Delivery& delivery) { (delivery.ok() ? delivered : failed)++; });
      }
    });
  }
  // Joining every sender before flush means all 400 sends are already queued when flush starts.
  for (auto& sender : senders) sender.join();
  EXPECT_TRUE(producer.flush(10s));
  EXPECT_EQ(delivered, kThreads * kEach);
  EXPECT_EQ(failed, 0);

  TopicReader topic(cluster.bootstrap(), "t");
  const auto values = topic.wait_for(kThreads * kEach);
  std::set<int> ids;
  for (const auto& value : values) ids.insert(value["id"].get<int>());
  // A set of 400 distinct ids shows that no id went missing.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
}

// While the broker is down, the second send is still pending after 500 ms and a 10 ms flush
// returns false. Once the broker is up, the same future resolves with offset 1, right after the
// first value's offset 0.
TEST_F(KafkaClients, ABrokerThatIsDownDelaysDeliveryUntilItIsBack) {
  KafkaProducer producer(producer_options());
  EXPECT_EQ(acknowledged_offset(producer.send("t", Json{{"n", 0}})), 0);
  cluster.set_broker_down();
  auto pending = producer.send("t", Json{{"n", 1}});
  EXPECT_EQ(pending.wait_for(500ms), std::future_status::timeout);
  EXPECT_FALSE(producer.flush(10ms));
  cluster.set_broker_up();
  EXPECT_EQ(acknowledged_offset(std::move(pending)), 1);
}

// The broker is down, and the topic list is cleared so that construction waits for nothing. The
// one send stays in flight, and leaving the scope destroys the producer. By then the callback must
// have run with a failure whose message contains "delivery to t".
TEST_F(KafkaClients, DestroyingAProducerFailsWhatItCouldNotDeliver) {
  std::promise<std::string> outcome;
  cluster.set_broker_down();
  {
    auto options = producer_options();
    options.topics.clear();  // no metadata to wait for
    KafkaProducer producer(options);
    producer.send("t", Json{{"n", 1}}, [&](const Delivery& delivery) {
      outcome.set_value(delivery.ok() ? "delivered" : delivery.error->what());
    });
    EXPECT_EQ(producer.in_flight(), 1u);
  }
  auto result = outcome.get_future();
  // Waiting 0 s checks that the promise was already set when the scope closed, not at some later
  // point.
  ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
  EXPECT_NE(result.get().find("delivery to t"), std::string::npos);
}

// With no broker and a 300 ms metadata timeout, the reader's constructor must throw KafkaError,
// and do so well within 5 s.
TEST_F(KafkaClients, AReaderCannotBeBuiltWithoutABroker) {
  cluster.set_broker_down();
  auto options = reader_options();
  options.metadata_timeout = 300ms;
  const auto start = Clock::now();
  EXPECT_THROW(KafkaPartitionReader reader(options), KafkaError);
  EXPECT_LT(Clock::now() - start, 5s);
}
