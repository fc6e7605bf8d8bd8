#pragma once
// An in-memory backend for the export's unit tests: serves an action
// document, the item count and item pages of one version, records every
// status update, and can fail chosen calls.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::testing {

class FakeBackend : public platform::RpcClient {
 public:
  Json action_doc = Json::object();
  Json items = Json::array();  // every item of the version, in page order
  bool fail_count = false;
  // The count answered in place of the number of `items`, when set.
  std::optional<Json> count;
  // Page number -> how many fetches of it fail before one succeeds.
  std::map<long, int> page_failures;

  Json get(const std::string& path) override;
  Json post(const std::string& path, const Json& payload, const HttpHeaders& headers) override;
  Json put(const std::string& path, const Json& payload) override;

  std::vector<Json> status_updates() const;
  std::vector<std::string> requested_paths() const;
  int page_fetches(long page_number) const;

 private:
  static std::string query_value(const std::string& path, const std::string& name);

  mutable std::mutex mutex_;
  std::vector<Json> status_updates_;
  std::vector<std::string> requested_paths_;
  std::map<long, int> page_fetches_;
};

}  // namespace orvane_data_processing::testing
