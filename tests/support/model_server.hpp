#pragma once
// A model stand-in for tests and benchmarks: the local platform's deployment
// routes with a model whose behaviour tests script, recording every call.
//
// The model answers in the deployment's `model_output` form with one box
// (10, 20)-(110, 70), confidence 0.9, and as category the file name of its
// input (the uploaded file's, or the last path segment of the input URL), so
// a test can tell whose prediction an item got. Knobs, settable at any time:
//
//   ModelServer model(platform.server());
//   model.fail_first_calls(2);                  // the next 2 calls answer 503
//   model.fail_path_form(true);                 // uploads fail, URLs work
//   model.fail_deployment_keys(true);           // calls with a deployment key fail
//   model.set_latency(50ms);                    // every call waits first
//   model.set_delay(url, 80ms);                 // calls for this URL wait
//   model.set_status(url, 500);                 // this URL fails for good
//   model.set_status(url, 503, 1);              // ... or only its first call
//   model.set_malformed(url);                   // this URL gets a result of the wrong form
//
// URLs are matched without their query. An uploaded image must be the
// readiness test's (200 x 100, pure red): anything else answers 422 and
// counts in bad_test_images().

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "platform/local_platform/model_routes.hpp"

namespace orvane_data_processing::testing {

struct ModelCall {
  std::string deployment_id;
  std::string form;  // "path" or "url"
  std::string input;
  std::string authorization;
  int status = 0;  // what the stand-in answered
};

class ModelServer {
 public:
  explicit ModelServer(platform::LocalPlatform& platform);

  void fail_first_calls(int count);
  void fail_path_form(bool fail);
  void fail_deployment_keys(bool fail);
  void set_latency(std::chrono::milliseconds latency);
  void set_delay(const std::string& url, std::chrono::milliseconds delay);
  // `times` < 0: for good.
  void set_status(const std::string& url, int status, int times = -1);
  void set_malformed(const std::string& url);

  std::vector<ModelCall> calls() const;
  std::size_t peak_in_flight() const;
  std::size_t bad_test_images() const;
  // Deployments alive on the platform (creation requests, keys).
  std::vector<platform::ModelDeployments::Record> deployments() const;

  // The category the stand-in gives an input: its file name.
  static std::string category_for(const std::string& input);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<platform::ModelDeployments> deployments_;
};

}  // namespace orvane_data_processing::testing
