/*
 * Answers GET requests from its public fields. The action path returns action_doc, a count path
 * returns the set count or the number of items, and any other path returns one page of items
 * chosen by pageNumber and pageSize. PUT to /v1/actions records the payload as a status update,
 * and POST always throws. Every request path is recorded, and the shared fields that record
 * requests are guarded by one mutex for concurrent callers.
 */
#include "fake_backend.hpp"

#include <algorithm>

#include "support/scripted_rpc.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {
namespace {

// Wraps data in the success envelope the client reads.
Json ok(Json data) {
  return Json{{"success", true}, {"data", std::move(data)}, {"message", ""}};
}

}  // namespace

std::string FakeBackend::query_value(const std::string& path, const std::string& name) {
  return testing::query_value(path, name);
}

Json FakeBackend::get(const std::string& path) {
  std::unique_lock lock(mutex_);
  requested_paths_.push_back(path);
  // Prefix match, so the action id after the slash can be anything.
  if (path.find("/v1/project/action/") == 0) return ok(action_doc);
  // An absent pageSize counts as 1.
  const long page_size =
      std::stol(query_value(path, "pageSize").empty() ? "1" : query_value(path, "pageSize"));
  if (path.find("/count") != std::string::npos) {
    // Status 0 stands for a transport failure instead of an HTTP answer.
    if (fail_count) throw HttpError(0, "connection refused");
    return ok(Json{{"count", count ? *count : Json(items.size())}});
  }
  const long page = std::stol(query_value(path, "pageNumber"));
  // The fetch is counted before any scripted failure, so failed attempts count too.
  ++page_fetches_[page];
  if (auto failures = page_failures.find(page);
      failures != page_failures.end() && failures->second > 0) {
    // Each failure spends one from the page's budget, so the next fetch after it is used up
    // succeeds.
    --failures->second;
    throw HttpError(503, "page " + std::to_string(page) + " unavailable");
  }
  Json page_items = Json::array();
  // Pages are zero-based: page 2 with size 5 covers items 10 to 14, clipped at the end, and a page
  // past the end gives an empty list.
  const auto first = static_cast<std::size_t>(page * page_size);
  for (std::size_t i = first; i < std::min(items.size(), first + page_size); ++i) {
    page_items.push_back(items[i]);
  }
  return ok(Json{{"items", std::move(page_items)}});
}

Json FakeBackend::post(const std::string& path, const Json&, const HttpHeaders&) {
  throw Error("unexpected POST " + path);
}

Json FakeBackend::put(const std::string& path, const Json& payload) {
  std::lock_guard lock(mutex_);
  if (path != "/v1/actions") throw Error("unexpected PUT " + path);
  status_updates_.push_back(payload);
  return ok(Json::object());
}

std::vector<Json> FakeBackend::status_updates() const {
  std::lock_guard lock(mutex_);
  return status_updates_;
}

std::vector<std::string> FakeBackend::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_paths_;
}

int FakeBackend::page_fetches(long page_number) const {
  std::lock_guard lock(mutex_);
  const auto found = page_fetches_.find(page_number);
  return found == page_fetches_.end() ? 0 : found->second;
}

}  // namespace orvane_data_processing::testing
