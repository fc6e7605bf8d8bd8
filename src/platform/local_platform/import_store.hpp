#pragma once
// The state behind the local platform's import routes: dataset records
// (served by GET /v2/dataset/<id> from responses/GET/v2/dataset/<id>.json),
// the items of each dataset version (datasets/<id>/<version>/items.json for
// images, video_items.json for videos) and the import actions
// (actions/<id>.json). Items are held in memory while a dataset is imported
// and written back at the points where a reader may look (a partition
// registered, an upload completed, a partition report, the end); an item
// file changed on disk by someone else is read again. Internal to the local
// platform; thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "platform/local_platform/annotated_videos.hpp"

namespace orvane_data_processing::platform {

class ImportStore {
 public:
  // `sign` turns an object path into a signed-looking URL of the platform.
  ImportStore(std::string root, std::function<std::string(const std::string&)> sign);
  ~ImportStore();  // writes back what is held
  ImportStore(const ImportStore&) = delete;
  ImportStore& operator=(const ImportStore&) = delete;

  // A new dataset record from a create request; returns its hex id.
  std::string create_dataset(const Json& request, const std::string& project_id);
  // The record's `data`; nullopt for an unknown or unsafe id.
  std::optional<Json> dataset(const std::string& dataset_id);
  // Changes the record's `data` in place under the store's lock.
  void update_dataset(const std::string& dataset_id, const std::function<void(Json& data)>& change);

  // Writes actions/<id>.json for an import of the dataset and records its
  // id as the dataset's `importActionId`; returns the id.
  std::string create_import_action(const std::string& dataset_id, const std::string& source,
                                   const std::string& source_url, const std::string& source_version,
                                   const std::string& target_version);

  // Items of a partition, a page at a time, and their total.
  struct Page {
    Json items = Json::array();
    std::int64_t total = 0;
  };
  Page partition_page(const std::string& dataset_id, std::int64_t partition,
                      std::int64_t page_number, std::int64_t page_size);

  // Sample partitions the record lists that the version has not processed.
  std::vector<std::int64_t> unprocessed_partitions(const std::string& dataset_id,
                                                   const std::string& version);
  void mark_processed(const std::string& dataset_id, const std::string& version,
                      const std::vector<std::int64_t>& partitions);

  // New image items; new blank video items (their ids returned).
  std::int64_t add_image_items(const std::string& dataset_id, const std::string& version,
                               std::int64_t partition, const Json& entries);
  Json add_blank_video_items(const std::string& dataset_id, const std::string& version,
                             std::int64_t partition, std::int64_t count);
  // Gives blank video items their video or their frames.
  std::int64_t fill_video_items(const std::string& dataset_id, const std::string& version,
                                const Json& entries);

  // Merges update entries into items ({"_id", fields} for images,
  // {"datasetItemId", "version", fields} for videos); returns how many matched.
  std::int64_t update_image_items(const std::string& dataset_id, const std::string& version,
                                  const Json& entries);
  std::int64_t update_video_items(const std::string& dataset_id, const Json& entries);

  // Writes every held item set of the dataset back to its file.
  void flush(const std::string& dataset_id);
  void flush_all();

 private:
  struct ItemSet {
    std::filesystem::path file;
    Json items = Json::array();
    std::unordered_map<std::string, std::size_t> by_id;
    std::map<std::int64_t, std::vector<std::size_t>> by_partition;
    bool dirty = false;
    std::filesystem::file_time_type synced_time{};
    std::uintmax_t synced_size = 0;
  };

  ItemSet& item_set(const std::string& dataset_id, const std::string& version, bool video);
  void load(ItemSet& set);
  void index(ItemSet& set, std::size_t position);
  void write(ItemSet& set);
  std::string record_path(const std::string& dataset_id) const;
  Json read_record(const std::string& dataset_id) const;
  void write_record(const std::string& dataset_id, const Json& record) const;
  // The version items are imported into, and whether they are videos.
  std::pair<std::string, bool> import_target(const std::string& dataset_id) const;
  Json new_image_item(const std::string& dataset_id, const std::string& version,
                      std::int64_t partition, const Json& entry) const;
  Json file_entry(const Json& entry) const;
  // The annotation files of a dataset record (its annotationPaths, objects
  // of this platform) as the videos they annotate.
  std::vector<AnnotatedVideo> annotated_videos(const Json& data) const;

  std::string root_;
  std::function<std::string(const std::string&)> sign_;
  std::mutex mutex_;
  std::map<std::string, ItemSet> sets_;  // "<dataset>/<version>/<kind>"
};

}  // namespace orvane_data_processing::platform
