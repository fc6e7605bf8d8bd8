/*
 * Pages a dataset version's items out of the backend and feeds them, in chunks, to a pipeline
 * queue. The two public producers differ only in the page-fetch callback they give produce.
 * produce asks the backend for the page count, keeps a bounded window of page tasks on a thread
 * pool, and collects their outcomes in the order they were submitted. Each task fetches its page
 * with retries, splits it into chunks and queues them. A page that still fails is counted instead
 * of rethrown, so the other pages are still fetched, and the count becomes an exception only after
 * the summary log line.
 */
#include "train_export/dataset_items_producer.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/thread_pool.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/stage_support.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

using PageFetch = std::function<Json(std::int64_t page_number)>;

// Three attempts in total, counting the first call, not three retries after it.
constexpr int kPageAttempts = 3;

// A page fetch that fails is tried again a few times: a lost page would
// silently drop its items from the export.
Json fetch_page_with_retries(const PageFetch& fetch, std::int64_t page_number) {
  for (int attempt = 1;; ++attempt) {
    try {
      return fetch(page_number);
    } catch (const std::exception& error) {
      // A bare throw rethrows the original exception with its type intact, so process_page logs
      // the last error.
      if (attempt >= kPageAttempts) throw;
      log_warning("Fetching page %d failed (attempt %d of %d): %s", page_number, attempt,
                  kPageAttempts, loggable_error(error));
      // The backoff grows linearly: 100 ms after the first failure and 200 ms after the second.
      // The third failure rethrows before it reaches the sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(100) * attempt);
    }
  }
}

// item_count is the page's item count before chunking. A page that threw anywhere (fetch, type
// check or queueing) has failed set and a count of 0.
struct PageOutcome {
  std::int64_t item_count = 0;
  bool failed = false;
};

PageOutcome process_page(const PageFetch& fetch, std::int64_t page_number,
                         std::int64_t processing_batch_size,
                         const platform::QueuePtr<Json>& pipeline_queue) {
  try {
    Json items = fetch_page_with_retries(fetch, page_number);
    require_type(items.is_array(), "page items", "a list");
    const auto item_count = static_cast<std::int64_t>(items.size());
    // Chunks are queued while the page is still being processed. If a put throws partway, the
    // chunks already queued stay there, but the page is reported as failed with 0 items.
    for (Json& chunk :
         platform::chunk_items(std::move(items), static_cast<std::size_t>(processing_batch_size))) {
      pipeline_queue->put(std::move(chunk));
    }
    return {item_count, false};
  } catch (const std::exception& error) {
    // The error is logged and swallowed so one bad page does not stop the other tasks; produce
    // turns the failure count into an exception at the end.
    log_error("%s", "Error processing page " + std::to_string(page_number) + ": " +
                        loggable_error(error));
    return {0, true};
  }
}

void produce(platform::RpcClient& rpc, const std::string& dataset_id,
             const std::string& dataset_version, const platform::QueuePtr<Json>& pipeline_queue,
             std::int64_t request_batch_size, std::int64_t processing_batch_size,
             const PageFetch& fetch) {
  std::int64_t failed_pages = 0;
  try {
    // This check runs before the page-count request, so a bad argument costs no backend call.
    if (processing_batch_size < 1) throw ValueError("processing_batch_size must be at least 1");
    const std::int64_t page_count = platform::get_number_of_dataset_batches(
        rpc, dataset_id, dataset_version, request_batch_size);
    // Zero pages is a warning and a normal return, not an error.
    if (page_count == 0) {
      log_warning("No items found for dataset %s version %s", dataset_id, dataset_version);
      return;
    }
    std::int64_t total = 0;
    {
      // Pages go to the pool a few at a time, in order: a version of a
      // million pages must not queue a million tasks at once, and an empty
      // page (the backend has no more items) ends the paging.
      ThreadPool pool;
      // This is the window size: with a 4-thread pool, at most 8 pages are outstanding, and the
      // inner loop tops the window up after each outcome is taken.
      const std::size_t in_flight = 2 * pool.size();
      std::deque<std::future<PageOutcome>> outcomes;
      std::int64_t next_page = 0;
      bool paging = true;
      // The loop runs until every submitted future has been drained. Once paging stops, no new
      // pages are submitted, but pages already in flight are still awaited and their items
      // counted.
      while (!outcomes.empty() || (paging && next_page < page_count)) {
        while (paging && next_page < page_count && outcomes.size() < in_flight) {
          // The page number is captured by value because next_page keeps changing; the other
          // captures are by reference.
          outcomes.push_back(pool.submit([&, page = next_page] {
            return process_page(fetch, page, processing_batch_size, pipeline_queue);
          }));
          ++next_page;
        }
        // Outcomes are taken oldest first, so this blocks on the earliest page even when later
        // pages have already finished.
        const PageOutcome result = outcomes.front().get();
        outcomes.pop_front();
        total += result.item_count;
        if (result.failed) ++failed_pages;
        // Only a successful empty page ends paging; a failed page does not. Example: 10 pages with
        // a window of 8, and page 3 comes back empty. Pages 0 to 7 are already submitted and
        // next_page is 8, so the warning reads 8 of 10, and pages 4 to 7 are still awaited.
        if (!result.failed && result.item_count == 0 && paging) {
          paging = false;
          // An empty final page, with nothing left to submit, ends paging without a warning.
          if (next_page < page_count) {
            log_warning("A page of dataset version %s came back empty: %d of %d pages fetched",
                        dataset_version, next_page, page_count);
          }
        }
      }
    }
    log_info("Successfully fetched %d items for dataset version %s", total, dataset_version);
  } catch (const std::exception& error) {
    log_error("Error processing dataset version %s: %s", dataset_version, loggable_error(error));
    // This handler covers setup and pool errors. The failed-page error is thrown after the try
    // block, so it is not logged a second time here.
    throw;
  }
  // This is reached after the success line has been logged. The job still fails even though the
  // total includes the items of the good pages.
  if (failed_pages > 0) {
    throw Error(std::to_string(failed_pages) + " page(s) of dataset version " + dataset_version +
                " could not be fetched");
  }
}

}  // namespace

void dataset_items_producer(platform::RpcClient& rpc, const std::string& dataset_id,
                            const std::string& dataset_version,
                            const platform::QueuePtr<Json>& pipeline_queue,
                            std::int64_t request_batch_size, std::int64_t processing_batch_size) {
  // Paging, retries and chunking are shared; only the backend call in this callback differs
  // between the two producers.
  produce(rpc, dataset_id, dataset_version, pipeline_queue, request_batch_size,
          processing_batch_size, [&](std::int64_t page_number) {
            return platform::get_batch_dataset_items(rpc, dataset_id, dataset_version, page_number,
                                                     request_batch_size);
          });
}

void video_dataset_items_producer(platform::RpcClient& rpc, const std::string& dataset_id,
                                  const std::string& dataset_version,
                                  const platform::QueuePtr<Json>& pipeline_queue,
                                  std::int64_t request_batch_size,
                                  std::int64_t processing_batch_size,
                                  const std::string& input_type) {
  produce(rpc, dataset_id, dataset_version, pipeline_queue, request_batch_size,
          processing_batch_size, [&](std::int64_t page_number) {
            // input_type is passed to the backend along with the page number and size.
            return platform::get_train_export_batch_video_dataset_items(
                rpc, dataset_id, dataset_version, page_number, request_batch_size, input_type);
          });
}

}  // namespace orvane_data_processing::train_export
