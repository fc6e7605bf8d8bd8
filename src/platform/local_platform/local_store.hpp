#pragma once
// The files behind the local platform: reads of the root's answer files,
// consumption of scripted faults and the append-only records. Internal to
// the local platform; the layout is described in local_platform.hpp.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "platform/local_platform/json_file_cache.hpp"

namespace orvane_data_processing::platform {

class LocalStore {
 public:
  explicit LocalStore(std::string root);  // creates the root when missing

  const std::string& root() const noexcept { return root_; }
  std::string objects_folder() const;

  // The next scripted status for "<METHOD> <path>" from faults.json, consumed.
  std::optional<int> take_fault(const std::string& key);

  // Appends one JSON line to a record file of the root (one lock for all
  // records, so their order is the order of arrival).
  void append_record(const std::string& file_name, const Json& record);

  // actions/<id>.json; nullopt for a missing file or an unsafe id.
  std::optional<Json> read_action(const std::string& action_id) const;

  // datasets/<id>/<version>/items.json (video: video_items.json when there);
  // null when missing or unsafe. Error when the file holds no list. Parsed
  // once per change of the file and shared between requests.
  std::shared_ptr<const Json> read_items(const std::string& dataset_id, const std::string& version,
                                         bool video);

  // responses/<METHOD>/<path>.json; nullopt when missing or unsafe.
  std::optional<Json> fixed_response(const std::string& method, const std::string& path) const;

  std::optional<std::string> read_file(const std::string& path) const;
  // Writes through a temporary name and renames into place.
  void write_object(const std::string& path, const std::string& bytes);

 private:
  std::string root_;
  std::mutex records_mutex_;
  std::mutex faults_mutex_;
  JsonFileCache item_files_;
};

}  // namespace orvane_data_processing::platform
