#pragma once
// An RpcClient that records every call and answers from a script, for the
// backend calls whose bodies and paths are checked exactly.

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::testing {

struct RecordedCall {
  std::string method;
  std::string path;
  Json payload;
};

class FakeRpc : public platform::RpcClient {
 public:
  FakeRpc() = default;

  // Answers handed out in order; the default answer after they run out.
  void answer(Json response) { answers_.push_back(std::move(response)); }
  void fail_next_with(std::string message) { failure_ = std::move(message); }

  Json get(const std::string& path) override { return respond("GET", path, nullptr); }
  Json post(const std::string& path, const Json& payload, const HttpHeaders&) override {
    return respond("POST", path, payload);
  }
  Json put(const std::string& path, const Json& payload) override {
    return respond("PUT", path, payload);
  }

  std::vector<RecordedCall> calls;

 private:
  Json respond(const std::string& method, const std::string& path, Json payload) {
    calls.push_back({method, path, std::move(payload)});
    if (!failure_.empty()) {
      const std::string message = std::exchange(failure_, {});
      throw std::runtime_error(message);
    }
    if (answers_.empty()) return Json{{"success", true}, {"data", Json::object()}, {"message", ""}};
    Json next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

  std::deque<Json> answers_;
  std::string failure_;
};

}  // namespace orvane_data_processing::testing
