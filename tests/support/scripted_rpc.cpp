/*
 * Implements the scripted backend client. get, post and put all funnel into call. call records the
 * call, then picks the first registered rule whose method matches exactly and whose prefix starts
 * the path; without a match it defers to the fallback client or returns an empty success. rules_
 * and calls_ share mutex_.
 */
#include "support/scripted_rpc.hpp"

#include <utility>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

std::string query_value(const std::string& path, const std::string& name) {
  const std::string key = name + "=";
  std::size_t start = path.find("?" + key);
  if (start == std::string::npos) start = path.find("&" + key);
  if (start == std::string::npos) return {};
  // Skips the leading '?' or '&' and the "name=" text. For example, "/x?a=1&b=2" with "b" finds
  // "&b=" at 6 and reads from 9. With no later '&', the length covers the rest, giving "2".
  start += key.size() + 1;
  return path.substr(start, path.find('&', start) - start);
}

Json backend_ok(Json data) {
  Json body = Json::object();
  body["success"] = true;
  body["data"] = std::move(data);
  body["message"] = "";
  return body;
}

Json backend_refusal(const std::string& message) {
  Json body = Json::object();
  body["success"] = false;
  body["data"] = nullptr;
  body["message"] = message;
  return body;
}

void ScriptedRpc::on(std::string method, std::string path_prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{std::move(method), std::move(path_prefix), std::move(handler)});
}

void ScriptedRpc::answer(std::string method, std::string path_prefix, Json response) {
  // The response is held in the closure, and each call returns a copy.
  on(std::move(method), std::move(path_prefix),
     [response = std::move(response)](const RpcCall&) { return response; });
}

Json ScriptedRpc::get(const std::string& path) {
  return call(RpcCall{"GET", path, nullptr});
}

// Headers are neither recorded nor matched.
Json ScriptedRpc::post(const std::string& path, const Json& payload, const HttpHeaders&) {
  return call(RpcCall{"POST", path, payload});
}

Json ScriptedRpc::put(const std::string& path, const Json& payload) {
  return call(RpcCall{"PUT", path, payload});
}

Json ScriptedRpc::call(RpcCall call) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before matching, so calls whose handler throws still appear in calls().
    calls_.push_back(call);
    for (const auto& rule : rules_) {
      // Rules are tried in registration order. For the same method, a narrower prefix must be
      // added before a broader one.
      if (rule.method == call.method && call.path.rfind(rule.path_prefix, 0) == 0) {
        handler = rule.handler;
        break;
      }
    }
  }
  // Outside the lock: a handler may block or call back in.
  if (handler) return handler(call);
  if (!fallback_) return backend_ok();
  if (call.method == "GET") return fallback_->get(call.path);
  if (call.method == "POST") return fallback_->post(call.path, call.payload);
  // Only get, post and put reach call, so anything that is not GET or POST is a PUT.
  return fallback_->put(call.path, call.payload);
}

std::vector<RpcCall> ScriptedRpc::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RpcCall> ScriptedRpc::calls_to(const std::string& method,
                                           const std::string& path_prefix) const {
  std::vector<RpcCall> matching;
  std::lock_guard lock(mutex_);
  for (const auto& call : calls_) {
    if (call.method == method && call.path.rfind(path_prefix, 0) == 0) matching.push_back(call);
  }
  return matching;
}

}  // namespace orvane_data_processing::testing
