/*
 * Answers a local platform's model routes with scripted predictions. All scripting and recording
 * lives in one State shared with the route handler. Each call locks to count itself in flight and
 * pick its status and delay, sleeps and builds its answer outside the lock, then records itself.
 * Getters return copies.
 */
#include "support/model_server.hpp"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace odp = orvane_data_processing;
using odp::platform::PredictionCall;
using odp::platform::RouteResponse;

namespace orvane_data_processing::testing {
namespace {

// Cuts at the first '?' or '#', so URLs that differ only in query or fragment share one script
// entry.
std::string without_query(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

bool is_red_test_image(const std::string& bytes) {
  const std::vector<uchar> buffer(bytes.begin(), bytes.end());
  const cv::Mat image = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
  // Only a 200 by 100, 8-bit, three-channel image qualifies. Bytes that fail to decode do not.
  if (image.empty() || image.cols != 200 || image.rows != 100 || image.type() != CV_8UC3) {
    return false;
  }
  const cv::Mat red(image.size(), image.type(), cv::Scalar(0, 0, 255));
  // The largest difference from pure red (0, 0, 255 in BGR order) must be zero, so every pixel is
  // exactly red.
  return cv::norm(image, red, cv::NORM_INF) == 0;
}

// OpenCV fills its table of image codecs on first use, in a way
// ThreadSanitizer cannot see as ordered. Using the codecs once here, on the
// thread that builds the stand-in and before it serves a call, keeps that
// first use off the server threads, which then decode while tests encode.
void use_image_codecs_once() {
  std::vector<uchar> png;
  cv::imencode(".png", cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)), png);
  const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
  if (decoded.empty()) throw std::runtime_error("OpenCV cannot decode the PNG it encoded");
}

// Classification answers with one object and other outputs with an array of detections.
// `malformed` swaps these shapes.
Json prediction_for(const std::string& model_output, const std::string& category, bool malformed) {
  const Json box = {{"xmin", 10}, {"ymin", 20}, {"xmax", 110}, {"ymax", 70}};
  if (model_output == "classification") {
    const Json result = {{"category", category}, {"confidence", 0.9}};
    return malformed ? Json::array({result}) : result;
  }
  const Json prediction = {{"bounding_box", box}, {"confidence", 0.9}, {"category", category}};
  return malformed ? prediction : Json::array({prediction});
}

}  // namespace

struct ModelServer::State {
  struct Failure {
    int status = 0;
    // A positive count goes down by one per call and the entry is removed at zero. Zero or below
    // never counts down.
    int remaining = -1;  // < 0: for good
  };

  mutable std::mutex mutex;
  int fail_first = 0;
  bool fail_path = false;
  bool fail_keys = false;
  std::chrono::milliseconds latency{0};
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::string, Failure> failures;
  std::set<std::string> malformed;
  std::vector<ModelCall> calls;
  std::size_t in_flight = 0;
  std::size_t peak = 0;
  std::size_t bad_images = 0;

  RouteResponse answer(const PredictionCall& call) {
    // Path-form calls have an empty url, so delays, failures and malformed marks reach them only
    // when set for an empty URL.
    const bool path_form = call.form == PredictionCall::Form::path;
    const std::string url = path_form ? std::string() : without_query(call.input);
    const bool bad_image = path_form && !is_red_test_image(call.file_bytes);
    int status = 200;
    bool wrong_form = false;
    std::chrono::milliseconds wait{0};
    {
      std::lock_guard lock(mutex);
      // Counted on entry, so peak includes each call's sleep up to the decrement below.
      peak = std::max(peak, ++in_flight);
      wait = latency;
      if (auto delay = delays.find(url); delay != delays.end()) wait += delay->second;
      // The first matching rule sets the status, in this order: pending first-call failures, then
      // the path-form and deployment-key switches, then a per-URL status, then a bad test image.
      // With fail_first_calls(2), the next two calls of any kind answer 503.
      if (fail_first > 0) {
        --fail_first;
        status = 503;
      } else if ((path_form && fail_path) || (call.with_deployment_key && fail_keys)) {
        status = 503;
      } else if (auto failure = failures.find(url); failure != failures.end()) {
        status = failure->second.status;
        // With set_status(url, 500, 2), the first two calls answer 500 and the second removes the
        // entry. Later calls fall through to the bad-image check.
        if (failure->second.remaining > 0 && --failure->second.remaining == 0) {
          failures.erase(failure);
        }
      } else if (bad_image) {
        ++bad_images;
        status = 422;
      }
      // The malformed mark matters only when the status stays 200.
      wrong_form = malformed.contains(url);
    }
    // Sleeping outside the lock lets concurrent calls overlap, which peak_in_flight measures.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);

    RouteResponse response = status == 200
                                 ? platform::prediction_answer(prediction_for(
                                       call.model_output(), category_for(call.input), wrong_form))
                                 : platform::prediction_failure(status, "scripted failure");
    std::lock_guard lock(mutex);
    --in_flight;
    calls.push_back(ModelCall{call.deployment_id, path_form ? "path" : "url", call.input,
                              call.authorization, response.status});
    return response;
  }
};

ModelServer::ModelServer(platform::LocalPlatform& platform) : state_(std::make_shared<State>()) {
  use_image_codecs_once();
  deployments_ = platform::add_model_routes(
      platform, [state = state_](const PredictionCall& call, const std::string&) {
        return state->answer(call);
      });
}

void ModelServer::fail_first_calls(int count) {
  std::lock_guard lock(state_->mutex);
  state_->fail_first = count;
}

void ModelServer::fail_path_form(bool fail) {
  std::lock_guard lock(state_->mutex);
  state_->fail_path = fail;
}

void ModelServer::fail_deployment_keys(bool fail) {
  std::lock_guard lock(state_->mutex);
  state_->fail_keys = fail;
}

void ModelServer::set_latency(std::chrono::milliseconds latency) {
  std::lock_guard lock(state_->mutex);
  state_->latency = latency;
}

void ModelServer::set_delay(const std::string& url, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->delays[without_query(url)] = delay;
}

void ModelServer::set_status(const std::string& url, int status, int times) {
  std::lock_guard lock(state_->mutex);
  state_->failures[without_query(url)] = State::Failure{status, times};
}

void ModelServer::set_malformed(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  state_->malformed.insert(without_query(url));
}

std::vector<ModelCall> ModelServer::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::size_t ModelServer::peak_in_flight() const {
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

std::size_t ModelServer::bad_test_images() const {
  std::lock_guard lock(state_->mutex);
  return state_->bad_images;
}

std::vector<platform::ModelDeployments::Record> ModelServer::deployments() const {
  return deployments_->deployments();
}

std::string ModelServer::category_for(const std::string& input) {
  const std::string path = without_query(input);
  // Keeps the last path segment: "a/b/cat.jpg?s=1" gives "cat.jpg". With no '/', npos + 1 wraps to
  // 0 and the whole path is kept.
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace orvane_data_processing::testing
