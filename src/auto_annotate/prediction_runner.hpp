#pragma once
// Predictions of every batch of a labelling run on one shared pool, so the
// number of calls in flight is fixed (the pool's size) whatever the number
// of batches being labelled at once.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/thread_pool.hpp"
#include "platform/partition_items.hpp"
#include "platform/sdk/deploy_client.hpp"

namespace orvane_data_processing::auto_annotate {

class PredictionRunner {
 public:
  // `threads` calls at most in flight; each prediction is tried
  // `retry.attempts` times, pausing retry.pause x n before the n-th retry.
  PredictionRunner(std::shared_ptr<platform::sdk::IDeployClient> client, std::size_t threads,
                   platform::RetryPolicy retry);

  // One prediction per URL, all submitted before any is awaited; result k
  // belongs to URL k. Returns or raises only once every call has ended; a
  // failure raises the first failed call's error (by position).
  std::vector<Json> predict_all(const std::vector<std::string>& input_urls);

 private:
  Json predict_with_retries(const std::string& input_url) const;

  std::shared_ptr<platform::sdk::IDeployClient> client_;
  platform::RetryPolicy retry_;
  ThreadPool pool_;
};

}  // namespace orvane_data_processing::auto_annotate
