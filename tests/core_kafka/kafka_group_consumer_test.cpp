// The group consumer on the mock cluster: where an assigned partition
// starts, values that are not JSON, and commits that a later member of the
// group resumes from.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/kafka/kafka.hpp"
#include "support/kafka_mock.hpp"

namespace odp = orvane_data_processing;
using namespace std::chrono_literals;
using odp::Json;
using odp::kafka::GroupConsumerOptions;
using odp::kafka::KafkaGroupConsumer;
using odp::kafka::KafkaProducer;
using odp::kafka::KafkaRecord;
using odp::testing::KafkaMockCluster;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWatchdog = 30s;  // a group join takes about 3 s on the mock

class GroupConsumer : public ::testing::Test {
 protected:
  GroupConsumer() : producer(producer_options()) { cluster.create_topic("items"); }

  odp::kafka::ProducerOptions producer_options() const {
    odp::kafka::ProducerOptions options;
    options.client.bootstrap_servers = cluster.bootstrap();
    return options;
  }
  GroupConsumerOptions consumer_options(std::string offset_reset = "latest") const {
    GroupConsumerOptions options;
    options.client.bootstrap_servers = cluster.bootstrap();
    options.topics = {"items"};
    options.group_id = "workers";
    options.auto_offset_reset = std::move(offset_reset);
    // The mock rebalances a group that a member left after the session
    // time-out; a short one lets the next member in sooner.
    options.client.settings = {{"session.timeout.ms", "6000"}, {"heartbeat.interval.ms", "1000"}};
    return options;
  }
  void send(const Json& value) {
    ASSERT_EQ(producer.send("items", value).wait_for(10s), std::future_status::ready);
  }
  void send_bytes(std::string_view value) {
    std::promise<void> delivered;
    producer.send_bytes("items", value, [&](const auto&) { delivered.set_value(); });
    ASSERT_EQ(delivered.get_future().wait_for(10s), std::future_status::ready);
  }

  KafkaMockCluster cluster;
  KafkaProducer producer;
};

// Polls until the consumer holds a partition.
bool poll_until_assigned(KafkaGroupConsumer& consumer) {
  const auto deadline = Clock::now() + kWatchdog;
  while (consumer.assigned_partitions() == 0 && Clock::now() < deadline) {
    EXPECT_FALSE(consumer.poll(100ms)) << "a record before the assignment";
  }
  return consumer.assigned_partitions() > 0;
}

std::vector<KafkaRecord> poll_records(KafkaGroupConsumer& consumer, std::size_t count) {
  std::vector<KafkaRecord> records;
  const auto deadline = Clock::now() + kWatchdog;
  while (records.size() < count && Clock::now() < deadline) {
    if (auto record = consumer.poll(100ms)) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

TEST_F(GroupConsumer, StartsAtTheEndWhenAssignedAndReadsEveryLaterValue) {
  send(Json{{"n", 0}});  // before the group had any member: never read
  KafkaGroupConsumer consumer(consumer_options());
  EXPECT_EQ(consumer.group_id(), "workers");
  ASSERT_TRUE(poll_until_assigned(consumer));
  EXPECT_EQ(consumer.assigned_partitions(), 1u);

  send(Json{{"n", 1}});
  send_bytes("not json {");
  send(Json::array({2}));
  const auto records = poll_records(consumer, 3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].value, Json({{"n", 1}}));
  EXPECT_EQ(records[0].offset, 1);
  EXPECT_FALSE(records[1].ok());
  EXPECT_TRUE(records[1].value.is_null());
  EXPECT_EQ(records[2].value, Json::array({2}));
  EXPECT_FALSE(consumer.poll(200ms));

  consumer.close();
  EXPECT_EQ(consumer.assigned_partitions(), 0u);
  EXPECT_FALSE(consumer.poll(10ms));  // closed: nothing, at once
  EXPECT_NO_THROW(consumer.commit());
  consumer.close();  // twice is harmless
}

TEST_F(GroupConsumer, ALaterMemberResumesAfterTheLastCommittedRecord) {
  for (int n = 0; n < 3; ++n) send(Json{{"n", n}});
  {
    KafkaGroupConsumer first(consumer_options("earliest"));
    const auto records = poll_records(first, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value, Json({{"n", 0}}));
    first.commit();
    first.commit();  // nothing new: no error
    first.close();
  }
  // "latest" applies only where nothing was committed.
  KafkaGroupConsumer second(consumer_options("latest"));
  const auto records = poll_records(second, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, Json({{"n", 2}}));
}

TEST_F(GroupConsumer, RefusesAnUnknownOffsetReset) {
  EXPECT_THROW(KafkaGroupConsumer(consumer_options("smallest")), odp::ValueError);
}
