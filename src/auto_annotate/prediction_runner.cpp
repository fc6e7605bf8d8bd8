/*
 * Runs one prediction per input URL on the runner's own pool, each retried with a pause that grows
 * with every attempt. predict_all submits every call before awaiting any, then collects the
 * results in input order. Once all calls have finished, it rethrows the failure of the earliest
 * URL that failed.
 */
#include "auto_annotate/prediction_runner.hpp"

#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::auto_annotate {

PredictionRunner::PredictionRunner(std::shared_ptr<platform::sdk::IDeployClient> client,
                                   std::size_t threads, platform::RetryPolicy retry)
    : client_(std::move(client)), retry_(retry), pool_(threads) {
  if (!client_) throw ValueError("predictions need a deploy client");
  // An attempts value below 1 is raised to 1, so each URL is still tried once; for example,
  // attempts 0 behaves like attempts 1.
  if (retry_.attempts < 1) retry_.attempts = 1;
}

std::vector<Json> PredictionRunner::predict_all(const std::vector<std::string>& input_urls) {
  std::vector<std::future<Json>> calls;
  calls.reserve(input_urls.size());
  for (const std::string& url : input_urls) {
    // The URL is copied into the task, so it outlives the loop variable. The task captures `this`,
    // which stays valid because predict_all awaits every future before it returns.
    calls.push_back(pool_.submit([this, url] { return predict_with_retries(url); }));
  }
  std::vector<Json> results(calls.size());
  std::exception_ptr first_failure;
  // Every future is awaited even after one has failed, so no task is still using the client when
  // this call returns or raises.
  for (std::size_t k = 0; k < calls.size(); ++k) {
    try {
      results[k] = calls[k].get();
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
  return results;
}

Json PredictionRunner::predict_with_retries(const std::string& input_url) const {
  const auto input = platform::sdk::PredictionInput::url(input_url);
  for (int attempt = 1;; ++attempt) {
    try {
      return client_->get_prediction(input);
    } catch (const std::exception& error) {
      // On the last attempt the caught exception propagates unchanged. Errors not derived from
      // std::exception are never retried.
      if (attempt >= retry_.attempts) throw;
      log_warning("Prediction of %s failed (attempt %d of %d): %s", redact_url(input_url), attempt,
                  retry_.attempts, redact_urls_in_text(error.what()));
      // The pause grows linearly. With a pause of 2 s, the waits after attempts 1, 2 and 3 are 2,
      // 4 and 6 s.
      std::this_thread::sleep_for(retry_.pause * attempt);
    }
  }
}

}  // namespace orvane_data_processing::auto_annotate
