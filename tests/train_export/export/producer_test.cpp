/*
 * Tests the paged producer that reads a dataset version's items from a fake backend and pushes
 * them onto a work queue as JSON array chunks. Each test sets up the fake's items, its reported
 * count or a per-page failure budget, and runs the producer to completion on the test thread. It
 * then drains the queue and checks chunk sizes, how often each page was fetched, the requested
 * paths and the captured log lines. The item count is always requested before any page, so a
 * refused or failing count stops the run before paging. The page-count helper's accepted range and
 * the video variant's endpoint are checked too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "fake_backend.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/work_queue.hpp"
#include "support/log_capture.hpp"
#include "train_export/dataset_items_producer.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using ::testing::HasSubstr;
namespace te = odp::train_export;

namespace {

// Ids run "item0" to "item{count-1}", so a test can strip the four-letter prefix and compare items
// by number.
Json numbered_items(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) items.push_back({{"_id", "item" + std::to_string(i)}});
  return items;
}

// Closing first makes take return empty once the buffered chunks are used up instead of waiting
// for more, so this must only run after the producer has returned.
std::vector<Json> drain(const odp::platform::QueuePtr<Json>& queue) {
  queue->close();
  std::vector<Json> chunks;
  while (auto chunk = queue->take()) chunks.push_back(std::move(*chunk));
  return chunks;
}

// Each test gets a fresh fake backend, an empty queue and its own log capture.
class ProducerTest : public ::testing::Test {
 protected:
  odp::testing::FakeBackend backend;
  odp::platform::QueuePtr<Json> queue = odp::platform::make_queue<Json>();
  odp::testing::LogCapture logs;
};

TEST_F(ProducerTest, EveryItemArrivesOnceInChunksKeepingPageOrder) {
  backend.items = numbered_items(57);
  // 25 is the page size and 10 the chunk size, as the expected sizes below show: 57 items make
  // pages of 25, 25 and 7.
  te::dataset_items_producer(backend, "ds1", "v1.0", queue, 25, 10);

  const std::vector<Json> chunks = drain(queue);
  std::set<std::string> seen;
  std::vector<std::size_t> sizes;
  for (const Json& chunk : chunks) {
    ASSERT_TRUE(chunk.is_array());
    sizes.push_back(chunk.size());
    // Within a chunk, items keep their order on the page.
    for (std::size_t i = 1; i < chunk.size(); ++i) {
      // stoi makes the comparison numeric, so item9 sorts before item10, which a plain string
      // comparison would not do.
      EXPECT_LT(std::stoi(chunk[i - 1]["_id"].get<std::string>().substr(4)),
                std::stoi(chunk[i]["_id"].get<std::string>().substr(4)));
    }
    // insert returns false in .second for an id already seen, so any duplicate fails and prints
    // the item.
    for (const Json& item : chunk) EXPECT_TRUE(seen.insert(item["_id"]).second) << item;
  }
  EXPECT_EQ(seen.size(), 57u);
  // Pages of 25, 25 and 7 give chunks of 10, 10, 5 (twice) and 7.
  EXPECT_THAT(sizes, ::testing::UnorderedElementsAre(10, 10, 5, 10, 10, 5, 7));
  // ceil(57 / 25) = 3, so pages 0 to 2 are each fetched exactly once and page 3 is never
  // requested.
  for (long page = 0; page < 3; ++page) EXPECT_EQ(backend.page_fetches(page), 1) << page;
  EXPECT_EQ(backend.page_fetches(3), 0);
  EXPECT_TRUE(logs.contains("Successfully fetched 57 items for dataset version v1.0"));
}

TEST_F(ProducerTest, EmptyVersionQueuesNothing) {
  te::dataset_items_producer(backend, "ds1", "v1.0", queue);
  EXPECT_TRUE(drain(queue).empty());
  EXPECT_TRUE(logs.contains("No items found for dataset ds1 version v1.0"));
  EXPECT_FALSE(logs.contains("Successfully fetched"));
  // A count of 0 means no page is requested, so the count request is the only path.
  EXPECT_EQ(backend.requested_paths().size(), 1u);  // the count only
}

TEST_F(ProducerTest, PageThatFailsBrieflyIsFetchedAgain) {
  backend.items = numbered_items(30);
  // Page 1 fails twice and then succeeds, so it takes three fetches and is recovered without an
  // error log.
  backend.page_failures[1] = 2;
  te::dataset_items_producer(backend, "ds1", "v1.0", queue, 10, 10);
  // 30 items in pages of 10 with chunks of 10 give 3 chunks.
  EXPECT_EQ(drain(queue).size(), 3u);
  EXPECT_EQ(backend.page_fetches(1), 3);
  EXPECT_TRUE(logs.contains("Successfully fetched 30 items for dataset version v1.0"));
  EXPECT_FALSE(logs.contains("Error processing page"));
}

TEST_F(ProducerTest, PageThatKeepsFailingFailsTheProducerAfterTheOtherPages) {
  backend.items = numbered_items(30);
  // A budget of 100 failures outlasts the three attempts, so page 1 is abandoned.
  backend.page_failures[1] = 100;
  EXPECT_THROW(te::dataset_items_producer(backend, "ds1", "v1.0", queue, 10, 10), odp::Error);
  // The other pages still went through; the lost one is said out loud.
  EXPECT_EQ(drain(queue).size(), 2u);
  EXPECT_EQ(backend.page_fetches(1), 3);
  EXPECT_TRUE(logs.contains("Error processing page 1: page 1 unavailable"));
  // Only pages 0 and 2 delivered, so the success line reports 20 items, and it is logged even
  // though the producer then throws.
  EXPECT_TRUE(logs.contains("Successfully fetched 20 items for dataset version v1.0"));
}

TEST_F(ProducerTest, ItemCountsAreCheckedBeforePaging) {
  // With a page size of 1000 the expected page count is ceil(count / 1000): 1001 gives 2 and
  // 1,000,000,000 gives 1,000,000. One item more than that, a negative count, or an unsigned
  // maximum are all refused.
  struct Case {
    Json count;
    std::optional<std::int64_t> pages;  // nullopt: the count is refused
  };
  const Case cases[] = {
      {0, 0},
      {-1, std::nullopt},
      {1, 1},
      {1000, 1},
      {1001, 2},
      {1'000'000'000, 1'000'000},
      {1'000'000'001, std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {1'000'000'000'000, std::nullopt},
  };
  for (const Case& c : cases) {
    backend.count = c.count;
    if (c.pages) {
      EXPECT_EQ(odp::platform::get_number_of_dataset_batches(backend, "ds1", "v1.0", 1000),
                *c.pages)
          << c.count;
    } else {
      EXPECT_THROW(odp::platform::get_number_of_dataset_batches(backend, "ds1", "v1.0", 1000),
                   odp::ValueError)
          << c.count;
    }
  }
  // A refused count fails the producer before any page is asked for.
  backend.count = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(te::dataset_items_producer(backend, "ds1", "v1.0", queue), odp::ValueError);
  // Each case made one count request and the producer made one more, so no page path was
  // requested.
  EXPECT_EQ(backend.requested_paths().size(), std::size(cases) + 1);  // counts only
}

TEST_F(ProducerTest, AnEmptyPageEndsThePaging) {
  // The count promises 100 pages; the backend runs out after 30 items.
  backend.items = numbered_items(30);
  // A count of 1000 at 10 per page promises 100 pages, but page 3 comes back empty and paging
  // stops there, with exactly one warning.
  backend.count = 1000;
  te::dataset_items_producer(backend, "ds1", "v1.0", queue, 10, 10);
  EXPECT_EQ(drain(queue).size(), 3u);
  EXPECT_LT(backend.requested_paths().size(), 100u);
  EXPECT_TRUE(logs.contains("Successfully fetched 30 items for dataset version v1.0"));
  EXPECT_EQ(logs.count(spdlog::level::warn, "A page of dataset version v1.0 came back empty"), 1u);
}

TEST_F(ProducerTest, FailingCountIsLoggedAndRaised) {
  backend.items = numbered_items(5);
  // The count request itself fails, so the HttpError is logged with its message and re-raised, and
  // nothing is queued.
  backend.fail_count = true;
  EXPECT_THROW(te::dataset_items_producer(backend, "ds1", "v1.0", queue), odp::HttpError);
  EXPECT_TRUE(drain(queue).empty());
  EXPECT_TRUE(logs.contains("Error processing dataset version v1.0: connection refused"));
}

TEST_F(ProducerTest, VideoProducerAsksForTheFormatAndQueuesSingleItems) {
  backend.items = numbered_items(4);
  // A chunk size of 1 puts each item in its own chunk. paths[0] is the count request and paths[1]
  // is the first page on the video endpoint, carrying the format as inputType.
  te::video_dataset_items_producer(backend, "ds1", "v1.0", queue, 50, 1, "kinetics");
  const std::vector<Json> chunks = drain(queue);
  ASSERT_EQ(chunks.size(), 4u);
  for (const Json& chunk : chunks) EXPECT_EQ(chunk.size(), 1u);
  const std::vector<std::string> paths = backend.requested_paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_THAT(paths[1], HasSubstr("/v2/dataset/video_item/page?"));
  EXPECT_THAT(paths[1], HasSubstr("inputType=kinetics"));
}

}  // namespace
