#pragma once
// An in-memory backend client for unit tests: answers chosen per method and
// path prefix (first match wins), records every call in order, and answers
// anything unscripted with an empty success. Thread-safe.
//
//   auto rpc = std::make_shared<ScriptedRpc>();
//   rpc->answer("GET", "/v1/project/action/", backend_ok(action_doc));
//   rpc->on("PUT", "/v2/dataset/update-dataset-items/",
//           [](const RpcCall&) -> Json { throw HttpError(503, "busy"); });
//   ... run the code ...
//   auto puts = rpc->calls_to("PUT", "/v1/actions");

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::testing {

struct RpcCall {
  std::string method;
  std::string path;  // with its query
  Json payload;      // null for GET
};

// The raw value of `name` in the query of a backend path ("" when absent).
std::string query_value(const std::string& path, const std::string& name);

// {"success": true, "data": data, "message": ""}
Json backend_ok(Json data = Json::object());
// {"success": false, "data": null, "message": message}
Json backend_refusal(const std::string& message);

class ScriptedRpc : public platform::RpcClient {
 public:
  using Handler = std::function<Json(const RpcCall& call)>;

  ScriptedRpc() = default;
  // Unscripted calls go to `fallback` (a client of a real server) instead.
  explicit ScriptedRpc(std::shared_ptr<platform::RpcClient> fallback)
      : fallback_(std::move(fallback)) {}

  // Calls whose method matches and whose path starts with `path_prefix` get
  // what `handler` returns (or throws).
  void on(std::string method, std::string path_prefix, Handler handler);
  // The same with a fixed answer.
  void answer(std::string method, std::string path_prefix, Json response);

  Json get(const std::string& path) override;
  Json post(const std::string& path, const Json& payload, const HttpHeaders& headers) override;
  Json put(const std::string& path, const Json& payload) override;

  std::vector<RpcCall> calls() const;
  std::vector<RpcCall> calls_to(const std::string& method, const std::string& path_prefix) const;

 private:
  Json call(RpcCall call);

  struct Rule {
    std::string method;
    std::string path_prefix;
    Handler handler;
  };

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<RpcCall> calls_;
  std::shared_ptr<platform::RpcClient> fallback_;
};

}  // namespace orvane_data_processing::testing
