#pragma once
// The labelling job's test rig: the local platform (with a token), the
// model stand-in on it, a dataset of generated
// items, a labelling action, and settings that record the readiness waits
// instead of sleeping.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "auto_annotate/auto_annotate.hpp"
#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/model_server.hpp"
#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

inline constexpr const char* kSessionToken = "session-token";
inline constexpr const char* kActionId = "label-1";
inline constexpr const char* kDatasetId = "ds1";
inline constexpr const char* kVersion = "v1.0";

class LabellingRig {
 public:
  // `calls_at_once`: predictions the platform serves side by side (a rig
  // that measures how many a job keeps in flight needs more than 40).
  explicit LabellingRig(std::size_t item_count, std::size_t calls_at_once = 8);

  LocalPlatformFixture platform;
  ModelServer model{platform.server()};
  TempDir image_parent;  // where readiness tests make their private folders
  std::vector<std::chrono::seconds> sleeps;

  // "item-0007" with fileLocation ".../ds1/img_0007.jpg?X-Signature=...".
  static std::string item_id(std::size_t index);
  std::string item_url(std::size_t index) const { return urls_.at(index); }
  std::size_t item_count() const { return urls_.size(); }

  // The labelling action, with `job_params` changes applied (a null value
  // removes the key); `document` changes apply to the top level.
  void write_action(const Json& job_params = Json::object(), const Json& document = Json::object());

  // Readiness waits recorded in `sleeps`, predictions and updates retried
  // without pauses, the deployment service on this platform.
  auto_annotate::LabellingSettings settings();

  // Items of every update request, in arrival order.
  std::vector<Json> updated_items() const;
  // How many times each item id was updated.
  std::map<std::string, int> update_counts() const;
  std::vector<Json> requests_to(const std::string& method, const std::string& path_prefix) const;
  // Status updates' (stepCode, statusDescription) pairs.
  std::vector<std::pair<std::string, std::string>> statuses() const;

 private:
  std::vector<std::string> urls_;
};

}  // namespace orvane_data_processing::testing
