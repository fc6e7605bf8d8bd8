/*
 * Builds the test environment for the labelling job: the constructor writes a generated dataset to
 * the local platform, write_action stores the action document with requested edits, and settings()
 * points the job at this platform with recorded waits and unpaused retries. The query methods read
 * the platform's recorded requests and status updates back for assertions. updated_items,
 * update_counts and statuses all derive from those recordings, so they reflect every request
 * received, including refused ones.
 */
#include "labelling_rig.hpp"

#include <cstdio>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

LabellingRig::LabellingRig(std::size_t item_count, std::size_t calls_at_once)
    : platform(kSessionToken, calls_at_once) {
  Json items = Json::array();
  for (std::size_t index = 0; index < item_count; ++index) {
    const std::string id = item_id(index);
    // The URL reuses the id's digits, e.g. index 7 gives "item-0007" and a file "ds1/img_0007.jpg"
    // on the platform. The URL is kept so item_url returns exactly what the dataset holds.
    urls_.push_back(platform.object_url(std::string(kDatasetId) + "/img_" + id.substr(5) + ".jpg"));
    items.push_back(
        {{"_id", id},
         {"_idDataset", kDatasetId},
         {"fileLocation", urls_.back()},
         {"height", 100},
         {"width", 200},
         {"area", 20000},
         {"versionInfo",
          {{{"version", kVersion}, {"itemSetType", index % 2 == 0 ? "train" : "val"}}}}});
  }
  platform.write_items(kDatasetId, kVersion, items);
}

std::string LabellingRig::item_id(std::size_t index) {
  char id[32];
  // Zero-pads to four digits. An index above 9999 just widens, e.g. 12345 gives "item-12345", and
  // substr(5) still yields the digits.
  std::snprintf(id, sizeof id, "item-%04zu", index);
  return id;
}

void LabellingRig::write_action(const Json& job_params, const Json& document) {
  Json action = {{"action", "label"},
                 {"serviceName", "data-processing"},
                 {"_idProject", "p1"},
                 {"account_number", "acc-1"},
                 {"jobParams",
                  {{"dataset_id", kDatasetId},
                   {"version", kVersion},
                   {"project_type", "detection"},
                   {"labels", {"object"}},
                   {"checkpointType", "pretrained"},
                   {"model_family", "yolo"},
                   {"model_key", "yolov8n"}}},
                 {"actionDetails", Json::object()}};
  // A null value removes the key and any other value sets or replaces it, so a test can both
  // delete and override keys.
  const auto apply = [](Json& target, const Json& changes) {
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        target.erase(key);
      } else {
        target[key] = value;
      }
    }
  };
  apply(action["jobParams"], job_params);
  // Top-level changes apply after the jobParams edits, so a "jobParams" entry in `document` would
  // replace the edited object.
  apply(action, document);
  platform.write_action(kActionId, action);
}

auto_annotate::LabellingSettings LabellingRig::settings() {
  auto_annotate::LabellingSettings settings;
  // Waits are recorded rather than slept, so tests can assert the exact sequence of 180 s waits
  // without taking time.
  settings.readiness.sleep = [this](std::chrono::seconds wait) { sleeps.push_back(wait); };
  settings.readiness.image_folder_parent = image_parent.path();
  settings.labelling.prediction_retry.pause = std::chrono::milliseconds(0);
  settings.labelling.update_retry.pause = std::chrono::milliseconds(0);
  settings.deploy.base_url = platform.base_url();
  return settings;
}

std::vector<Json> LabellingRig::requests_to(const std::string& method,
                                            const std::string& path_prefix) const {
  std::vector<Json> found;
  for (const Json& request : platform.requests()) {
    if (request["method"] == method &&
        request["path"].get<std::string>().rfind(path_prefix, 0) == 0) {
      found.push_back(request);
    }
  }
  return found;
}

std::vector<Json> LabellingRig::updated_items() const {
  std::vector<Json> items;
  for (const Json& request : requests_to("PUT", "/v2/dataset/update-dataset-items/")) {
    // Includes items from every recorded update request, refused ones included, so a refused batch
    // that is sent again counts each time.
    for (const Json& item : request["body"]["items"]) items.push_back(item);
  }
  return items;
}

std::map<std::string, int> LabellingRig::update_counts() const {
  std::map<std::string, int> counts;
  for (const Json& item : updated_items()) ++counts[item["_id"].get<std::string>()];
  return counts;
}

std::vector<std::pair<std::string, std::string>> LabellingRig::statuses() const {
  std::vector<std::pair<std::string, std::string>> found;
  for (const Json& update : platform.status_updates()) {
    found.emplace_back(update["stepCode"], update["statusDescription"]);
  }
  return found;
}

}  // namespace orvane_data_processing::testing
