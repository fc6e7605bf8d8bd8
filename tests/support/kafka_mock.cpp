/*
 * Wraps a partition reader that starts at a topic's first record and keeps every value across
 * calls. Later waits therefore only add to what earlier ones returned: wait_for(5) then
 * wait_for(7) reads two more.
 */
#include "support/kafka_mock.hpp"

#include <gtest/gtest.h>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {
namespace {

kafka::ReaderOptions from_beginning(const std::string& bootstrap, const std::string& topic) {
  kafka::ReaderOptions options;
  options.client.bootstrap_servers = bootstrap;
  options.topic = topic;
  options.group_id = "test-topic-reader";
  options.start_offset = 0;
  return options;
}

}  // namespace

TopicReader::TopicReader(const std::string& bootstrap, const std::string& topic)
    : reader_(from_beginning(bootstrap, topic)) {}

std::vector<Json> TopicReader::wait_for(std::size_t count, std::chrono::milliseconds watchdog) {
  take_until(std::chrono::steady_clock::now() + watchdog, count);
  return values_;
}

std::vector<Json> TopicReader::settle(std::chrono::milliseconds quiet) {
  // The largest size_t is never reached, so reading goes on until take_all returns an empty batch.
  take_until(std::chrono::steady_clock::now() + quiet, static_cast<std::size_t>(-1));
  return values_;
}

void TopicReader::take_until(std::chrono::steady_clock::time_point deadline, std::size_t count) {
  while (values_.size() < count) {
    auto records = reader_.take_all(deadline);
    // An empty batch ends the wait whether or not `count` was reached.
    if (records.empty()) return;
    for (auto& record : records) {
      EXPECT_TRUE(record.ok()) << "offset " << record.offset << ": " << record.error;
      // The value of a failed record is kept too.
      values_.push_back(std::move(record.value));
    }
  }
}

}  // namespace orvane_data_processing::testing
