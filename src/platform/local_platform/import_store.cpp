/*
 * Keeps the local platform's import state as JSON files under a root: dataset records under
 * responses/GET/v2/dataset, import actions under actions, and item lists per dataset, version and
 * kind under datasets. Item lists are cached in sets_ as ItemSet entries indexed by id and by
 * partition. A change marks its set dirty, and write or flush stores it through a temporary file
 * and a rename. A set that is not dirty is reloaded when its file's time or size differ from the
 * last ones synced. Methods that touch records or sets take mutex_, and helpers such as
 * read_record, item_set, load and write run under that lock.
 */
#include "platform/local_platform/import_store.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/route_answers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform {
namespace {

// Used when a record has no string newDatasetVersion.
constexpr const char* kDefaultVersion = "v1.0";
constexpr const char* kServiceName = "data-processing";

// Case-insensitive: "Video", "FRAMES" and "video_detection" count as video; a non-string type does
// not.
bool is_video_dataset_type(const Json& type) {
  if (!type.is_string()) return false;
  std::string lower = type.get<std::string>();
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "video" || lower == "frames" || lower == "video_detection";
}

std::string require_text(const Json& object, const char* key) {
  const Json* value = find_key(object, key);
  if (value == nullptr || !value->is_string()) {
    throw ValueError(std::string(key) + " must be a string");
  }
  return value->get<std::string>();
}

// The number that ends a frame file's stem, without leading zeros
// ("000012.jpg" -> "12", "000000.jpg" -> "0"); the whole stem otherwise.
std::string frame_key(const std::string& filename) {
  const std::string stem = path_stem(filename);
  std::size_t digits = stem.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1]))) --digits;
  // A stem with no trailing digits, such as "img", is returned whole.
  if (digits == stem.size()) return stem;
  const std::size_t first = stem.find_first_not_of('0', digits);
  return first == std::string::npos ? "0" : stem.substr(first);
}

// The versionInfo entry of `version`, made when the item has none.
Json& version_entry(Json& item, const std::string& version) {
  // operator[] creates versionInfo when it is missing; a non-array value is replaced by an empty
  // list.
  Json& infos = item["versionInfo"];
  if (!infos.is_array()) infos = Json::array();
  for (Json& info : infos) {
    if (info.is_object() && info.value("version", Json()) == version) return info;
  }
  // A new entry starts unassigned with no annotations, matching what new_image_item writes.
  infos.push_back(
      Json{{"version", version}, {"itemSetType", "unassigned"}, {"annotation", Json::array()}});
  return infos.back();
}

// Fields of an update: the split and annotations belong to the version,
// image sizes become the item's own size fields, the rest merge as given.
void merge_fields(Json& item, const Json& entry, const std::string& version,
                  std::initializer_list<const char*> skipped) {
  for (const auto& [key, value] : entry.items()) {
    // Skipped keys are those naming the item, such as its id, which must not be overwritten.
    if (std::find(skipped.begin(), skipped.end(), key) != skipped.end()) continue;
    if (key == "splitType") {
      // Example: {"splitType": "train"} sets itemSetType of this version's entry, creating that
      // entry first if it is missing.
      version_entry(item, version)["itemSetType"] = value;
    } else if (key == "annotations") {
      version_entry(item, version)["annotation"] = value;
    } else if (key == "image_height") {
      item["height"] = value;
    } else if (key == "image_width") {
      item["width"] = value;
    } else if (key == "image_area") {
      item["area"] = value;
    } else {
      // Any other key replaces the item's field of that name.
      item[key] = value;
    }
  }
}

void write_atomically(const fs::path& path, const Json& value) {
  fs::create_directories(path.parent_path());
  // The random suffix keeps concurrent writers off each other's temporary file; the rename then
  // replaces the target in one step, so readers see either the old file or the new one.
  const fs::path partial = path.string() + ".partial-" + random_hex(8);
  write_json_file(partial.string(), value);
  fs::rename(partial, path);
}

}  // namespace

// sign_ turns a cloud path into the fileLocation given out with items.
ImportStore::ImportStore(std::string root, std::function<std::string(const std::string&)> sign)
    : root_(std::move(root)), sign_(std::move(sign)) {}

ImportStore::~ImportStore() {
  try {
    // A destructor must not throw, so a failed write-back is only logged.
    flush_all();
  } catch (const std::exception& error) {
    log_error("Local platform: items not written back: %s", error.what());
  }
}

std::string ImportStore::record_path(const std::string& dataset_id) const {
  return safe_join(root_, {"responses", "GET", "v2", "dataset", dataset_id + ".json"});
}

Json ImportStore::read_record(const std::string& dataset_id) const {
  // The id must be a safe path component before it becomes part of a file path; a missing record
  // raises KeyError.
  if (!is_safe_component(dataset_id)) throw ValueError("unusable dataset id");
  const std::string path = record_path(dataset_id);
  if (!fs::is_regular_file(path)) throw KeyError(dataset_id);
  return read_json_file(path);
}

void ImportStore::write_record(const std::string& dataset_id, const Json& record) const {
  write_atomically(record_path(dataset_id), record);
}

std::string ImportStore::create_dataset(const Json& request, const std::string& project_id) {
  // Ids are 24 random hex characters, the same form used for actions and items.
  const std::string id = random_hex(24);
  Json data = Json::object();
  data["_id"] = id;
  for (const auto& [key, value] : request.items()) {
    // partitionsInfo is not copied as a whole; only its partitionStats list is kept below.
    if (key != "partitionsInfo") data[key] = value;
  }
  // A _idProject in the body wins over the projectId query value.
  if (!data.contains("_idProject")) data["_idProject"] = project_id;
  if (!data.value("newDatasetVersion", Json()).is_string())
    data["newDatasetVersion"] = kDefaultVersion;
  const Json* info = find_key(request, "partitionsInfo");
  const Json* stats = info != nullptr ? find_key(*info, "partitionStats") : nullptr;
  // Without a partitionStats list the dataset has no partitions, so unprocessed_partitions returns
  // nothing for it.
  data["partitionStats"] = stats != nullptr && stats->is_array() ? *stats : Json::array();
  data["annotationPaths"] = Json::array();
  data["processedPartitions"] = Json::object();
  std::lock_guard lock(mutex_);
  // The record keeps the backend's answer shape, so the stored file holds success, data and
  // message.
  write_record(id, Json{{"success", true}, {"data", std::move(data)}, {"message", ""}});
  return id;
}

std::optional<Json> ImportStore::dataset(const std::string& dataset_id) {
  std::lock_guard lock(mutex_);
  try {
    // Errors of the Error type, such as a bad id or a missing record, become nullopt.
    return read_record(dataset_id)["data"];
  } catch (const Error&) {
    return std::nullopt;
  }
}

void ImportStore::update_dataset(const std::string& dataset_id,
                                 const std::function<void(Json& data)>& change) {
  std::lock_guard lock(mutex_);
  // Read, change and write happen under one lock, so two updates cannot lose each other's changes.
  Json record = read_record(dataset_id);
  change(record["data"]);
  write_record(dataset_id, record);
}

std::string ImportStore::create_import_action(const std::string& dataset_id,
                                              const std::string& source,
                                              const std::string& source_url,
                                              const std::string& source_version,
                                              const std::string& target_version) {
  const std::string action_id = random_hex(24);
  std::lock_guard lock(mutex_);
  Json record = read_record(dataset_id);
  Json& data = record["data"];
  Json params = Json::object();
  params["dataset_id"] = dataset_id;
  params["source"] = source;
  params["source_URL"] = source_url;
  // The job's input type comes from the record's inputType, empty when it has none.
  params["input_type"] = data.value("inputType", Json(""));
  params["source_version"] = source_version;
  params["target_version"] = target_version;
  Json action = Json::object();
  action["action"] = "data_import";
  action["serviceName"] = kServiceName;
  action["_idProject"] = data.value("_idProject", Json(""));
  action["actionDetails"] =
      Json{{"datasetId", dataset_id}, {"datasetName", data.value("name", Json(""))}};
  action["account_number"] = data.value("accountNumber", Json(""));
  action["jobParams"] = std::move(params);
  // The action file is written before the record names it in importActionId.
  write_atomically(safe_join(root_, {"actions", action_id + ".json"}), action);
  data["importActionId"] = action_id;
  write_record(dataset_id, record);
  return action_id;
}

std::pair<std::string, bool> ImportStore::import_target(const std::string& dataset_id) const {
  const Json data = read_record(dataset_id)["data"];
  // A non-string version falls back to the default; datasetType decides whether the video or the
  // image item list is used.
  const Json version = data.value("newDatasetVersion", Json(kDefaultVersion));
  return {version.is_string() ? version.get<std::string>() : kDefaultVersion,
          is_video_dataset_type(data.value("datasetType", Json()))};
}

ImportStore::ItemSet& ImportStore::item_set(const std::string& dataset_id,
                                            const std::string& version, bool video) {
  if (!is_safe_component(dataset_id) || !is_safe_component(version)) {
    throw ValueError("unusable dataset id or version");
  }
  // Keys look like "<id>/<version>/video"; flush matches on "<id>/", so the dataset "abc" never
  // takes in the sets of "abcd".
  const std::string key = dataset_id + "/" + version + (video ? "/video" : "/image");
  // The first use creates an empty set and loads it from its file.
  auto [found, added] = sets_.try_emplace(key);
  ItemSet& set = found->second;
  if (added) {
    set.file = safe_join(
        root_, {"datasets", dataset_id, version, video ? "video_items.json" : "items.json"});
    load(set);
    return set;
  }
  // Someone else rewrote the file since it was read or written here.
  std::error_code error;
  // Only a clean set is reloaded, so changes not yet written are never dropped; the error_code
  // overloads keep a missing file from throwing.
  if (!set.dirty && fs::is_regular_file(set.file, error) &&
      (fs::last_write_time(set.file, error) != set.synced_time ||
       fs::file_size(set.file, error) != set.synced_size)) {
    load(set);
  }
  return set;
}

void ImportStore::load(ItemSet& set) {
  // A missing file leaves an empty list; a file holding something other than a list raises Error.
  set.items = Json::array();
  set.by_id.clear();
  set.by_partition.clear();
  std::error_code error;
  if (fs::is_regular_file(set.file, error)) {
    set.items = read_json_file(set.file.string());
    if (!set.items.is_array())
      throw Error("the items file " + set.file.string() + " holds no list");
    // The file's time and size are recorded so item_set can tell later whether someone else
    // changed it.
    set.synced_time = fs::last_write_time(set.file);
    set.synced_size = fs::file_size(set.file);
  }
  for (std::size_t position = 0; position < set.items.size(); ++position) index(set, position);
  set.dirty = false;
}

void ImportStore::index(ItemSet& set, std::size_t position) {
  const Json& item = set.items[position];
  const Json* id = find_key(item, "_id");
  // Items without a string _id cannot be found for updates, and items without an integer
  // partitionNum never appear in pages.
  if (id != nullptr && id->is_string()) set.by_id[id->get<std::string>()] = position;
  const Json* partition = find_key(item, "partitionNum");
  if (partition != nullptr && partition->is_number_integer()) {
    // Positions are appended in list order, so pages follow the file's order.
    set.by_partition[partition->get<std::int64_t>()].push_back(position);
  }
}

void ImportStore::write(ItemSet& set) {
  if (!set.dirty) return;
  write_atomically(set.file, set.items);
  // The new time and size are recorded so the store's own write does not trigger a reload.
  set.synced_time = fs::last_write_time(set.file);
  set.synced_size = fs::file_size(set.file);
  set.dirty = false;
}

void ImportStore::flush(const std::string& dataset_id) {
  std::lock_guard lock(mutex_);
  const std::string prefix = dataset_id + "/";
  for (auto& [key, set] : sets_) {
    if (key.rfind(prefix, 0) == 0) write(set);
  }
}

void ImportStore::flush_all() {
  std::lock_guard lock(mutex_);
  for (auto& entry : sets_) write(entry.second);
}

ImportStore::Page ImportStore::partition_page(const std::string& dataset_id, std::int64_t partition,
                                              std::int64_t page_number, std::int64_t page_size) {
  std::lock_guard lock(mutex_);
  // The page comes from the dataset's import version and type, not from any version named in the
  // request.
  const auto [version, video] = import_target(dataset_id);
  ItemSet& set = item_set(dataset_id, version, video);
  Page page;
  const auto found = set.by_partition.find(partition);
  if (found == set.by_partition.end()) return page;
  const std::vector<std::size_t>& positions = found->second;
  page.total = static_cast<std::int64_t>(positions.size());
  // Pages past the end are empty; the check also keeps the product below in range.
  if (page_number >= (page.total + page_size - 1) / page_size) return page;
  // Example: 5 items with page size 2 make 3 pages; page 2 starts at index 4 and holds one item.
  const std::int64_t first = page_number * page_size;
  for (std::int64_t index = first; index < std::min(page.total, first + page_size); ++index) {
    page.items.push_back(set.items[positions[static_cast<std::size_t>(index)]]);
  }
  return page;
}

std::vector<std::int64_t> ImportStore::unprocessed_partitions(const std::string& dataset_id,
                                                              const std::string& version) {
  std::lock_guard lock(mutex_);
  const Json data = read_record(dataset_id)["data"];
  std::set<std::int64_t> done;
  // A version with no entry in processedPartitions counts as having none processed.
  const Json processed =
      data.value("processedPartitions", Json::object()).value(version, Json::array());
  for (const Json& number : processed) {
    if (number.is_number_integer()) done.insert(number.get<std::int64_t>());
  }
  std::set<std::int64_t> open;
  for (const Json& stats : data.value("partitionStats", Json::array())) {
    const Json* number = find_key(stats, "partitionNum");
    // Only stats of type "samples" with an integer partitionNum are listed; the std::set makes the
    // result sorted and free of duplicates.
    if (stats.value("type", Json()) == "samples" && number != nullptr &&
        number->is_number_integer() && !done.contains(number->get<std::int64_t>())) {
      open.insert(number->get<std::int64_t>());
    }
  }
  return {open.begin(), open.end()};
}

void ImportStore::mark_processed(const std::string& dataset_id, const std::string& version,
                                 const std::vector<std::int64_t>& partitions) {
  update_dataset(dataset_id, [&](Json& data) {
    Json& processed = data["processedPartitions"];
    if (!processed.is_object()) processed = Json::object();
    Json& list = processed[version];
    if (!list.is_array()) list = Json::array();
    for (std::int64_t partition : partitions) {
      // A partition already listed for this version is not added again.
      if (std::find(list.begin(), list.end(), Json(partition)) == list.end())
        list.push_back(partition);
    }
  });
  // Also writes every dirty item set of the dataset, including blank video items still held only
  // in memory.
  flush(dataset_id);
}

Json ImportStore::file_entry(const Json& entry) const {
  const std::string cloud_path = require_text(entry, "cloudPath");
  // The object path must stay inside the object store.
  safe_join_relative(path_join({root_, "objects"}), cloud_path);
  Json file = Json::object();
  file["filename"] = require_text(entry, "filename");
  // fileLocation is whatever sign_ returns for the cloud path.
  file["fileLocation"] = sign_(cloud_path);
  file["cloudPath"] = cloud_path;
  return file;
}

std::vector<AnnotatedVideo> ImportStore::annotated_videos(const Json& data) const {
  std::vector<std::string> files;
  const Json* paths = find_key(data, "annotationPaths");
  if (paths == nullptr || !paths->is_array()) return {};
  const std::string objects = path_join({root_, "objects"});
  for (const Json& path : *paths) {
    if (!path.is_string()) continue;
    // An object URL of this platform, or a path inside its object store.
    std::string relative = path.get<std::string>();
    // Example: "<base>/objects/ann/a%20b.json?x=1" becomes "ann/a b.json"; the offset 9 is the
    // length of "/objects/".
    const std::size_t marker = relative.find("/objects/");
    if (marker != std::string::npos) relative = relative.substr(marker + 9);
    relative = percent_decoded(relative.substr(0, relative.find_first_of("?#")));
    try {
      safe_join_relative(objects, relative);  // must stay inside the store
      files.push_back(relative);
    } catch (const ValueError&) {
      log_warning("Annotation path outside the object store ignored: %s",
                  redact_url(path.get<std::string>()));
    }
  }
  return read_annotated_videos(objects, files);
}

Json ImportStore::new_image_item(const std::string& dataset_id, const std::string& version,
                                 std::int64_t partition, const Json& entry) const {
  const Json file = file_entry(entry);
  Json item = Json::object();
  // Each image item gets a fresh id and one versionInfo entry for this version, unassigned.
  item["_id"] = random_hex(24);
  item["_idDataset"] = dataset_id;
  item["filename"] = file["filename"];
  item["fileLocation"] = file["fileLocation"];
  item["cloudPath"] = file["cloudPath"];
  item["partitionNum"] = partition;
  item["versionInfo"] = Json::array(
      {{{"version", version}, {"itemSetType", "unassigned"}, {"annotation", Json::array()}}});
  return item;
}

std::int64_t ImportStore::add_image_items(const std::string& dataset_id, const std::string& version,
                                          std::int64_t partition, const Json& entries) {
  std::lock_guard lock(mutex_);
  // Raises if the dataset record is missing, before any item is built.
  read_record(dataset_id);  // the dataset must exist
  std::vector<Json> items;
  // All entries are converted before any is added, so an entry lacking filename or cloudPath adds
  // nothing.
  for (const Json& entry : entries)
    items.push_back(new_image_item(dataset_id, version, partition, entry));
  ItemSet& set = item_set(dataset_id, version, false);
  for (Json& item : items) {
    set.items.push_back(std::move(item));
    index(set, set.items.size() - 1);
  }
  // Written only if items were added or the set was already dirty.
  set.dirty = !items.empty() || set.dirty;
  write(set);
  return static_cast<std::int64_t>(items.size());
}

Json ImportStore::add_blank_video_items(const std::string& dataset_id, const std::string& version,
                                        std::int64_t partition, std::int64_t count) {
  std::lock_guard lock(mutex_);
  // Raises if the dataset record is missing.
  read_record(dataset_id);
  ItemSet& set = item_set(dataset_id, version, true);
  Json ids = Json::array();
  for (std::int64_t n = 0; n < count; ++n) {
    Json item = Json::object();
    item["_id"] = random_hex(24);
    item["_idDataset"] = dataset_id;
    item["partitionNum"] = partition;
    item["fileInfoResponse"] = Json::array();
    ids.push_back(item["_id"]);
    set.items.push_back(std::move(item));
    index(set, set.items.size() - 1);
    // Blank items stay in memory until a later write of the set, such as fill_video_items or a
    // flush; being dirty also keeps them from being dropped by a reload.
    set.dirty = true;
  }
  return ids;
}

std::int64_t ImportStore::fill_video_items(const std::string& dataset_id,
                                           const std::string& version, const Json& entries) {
  std::lock_guard lock(mutex_);
  Json record = read_record(dataset_id);
  ItemSet& set = item_set(dataset_id, version, true);
  std::string layout;
  std::int64_t filled = 0;
  std::optional<std::vector<AnnotatedVideo>> annotated;
  for (const Json& entry : entries) {
    // An unknown id raises ValueError; entries handled before it stay changed in memory and the
    // set stays dirty.
    const auto found = set.by_id.find(require_text(entry, "datasetItemId"));
    if (found == set.by_id.end())
      throw ValueError("no blank item " + require_text(entry, "datasetItemId"));
    Json response = Json::object();
    if (const Json* video = find_key(entry, "video")) {
      response["video"] = file_entry(*video);
      // The layout comes from the first entry processed in this call.
      if (layout.empty()) layout = "videos";
      // A whole video is served with a frame entry per frame id that the
      // dataset's annotation files give it, as its importer matches them.
      if (!annotated) annotated = annotated_videos(record["data"]);
      Json frames =
          annotated_video_frames(*annotated, response["video"]["filename"].get<std::string>(),
                                 response["video"]["cloudPath"].get<std::string>());
      // A video that no annotation file lists is served with an empty frames object.
      response["frames"] = frames.is_null() ? Json::object() : std::move(frames);
    } else if (const Json* frames = find_key(entry, "frames");
               frames != nullptr && frames->is_array()) {
      Json keyed = Json::object();
      for (const Json& frame : *frames)
        keyed[frame_key(require_text(frame, "filename"))] = file_entry(frame);
      response["frames"] = std::move(keyed);
      if (layout.empty()) layout = "frames";
    } else {
      throw ValueError("a video entry needs a video or a list of frames");
    }
    // Any earlier fileInfoResponse is replaced by a one-element list.
    set.items[found->second]["fileInfoResponse"] = Json::array({std::move(response)});
    set.dirty = true;
    ++filled;
  }
  write(set);
  Json& data = record["data"];
  // mediaLayout is set only once; a string already in the record is kept, and the record is
  // written only when it changes.
  if (!layout.empty() && !data.value("mediaLayout", Json()).is_string()) {
    data["mediaLayout"] = layout;
    write_record(dataset_id, record);
  }
  return filled;
}

std::int64_t ImportStore::update_image_items(const std::string& dataset_id,
                                             const std::string& version, const Json& entries) {
  std::lock_guard lock(mutex_);
  ItemSet& set = item_set(dataset_id, version, false);
  std::int64_t updated = 0;
  for (const Json& entry : entries) {
    const Json* id = find_key(entry, "_id");
    if (id == nullptr || !id->is_string()) continue;
    const auto found = set.by_id.find(id->get<std::string>());
    if (found == set.by_id.end()) continue;
    // The item's _id is not merged; the set is left dirty and is written by a later flush.
    merge_fields(set.items[found->second], entry, version, {"_id"});
    set.dirty = true;
    ++updated;
  }
  return updated;
}

std::int64_t ImportStore::update_video_items(const std::string& dataset_id, const Json& entries) {
  std::lock_guard lock(mutex_);
  // The import version is used for entries that give no version or a non-string one.
  const std::string import_version = import_target(dataset_id).first;
  std::int64_t updated = 0;
  for (const Json& entry : entries) {
    const Json* id = find_key(entry, "datasetItemId");
    if (id == nullptr || !id->is_string()) continue;
    const Json version_value = entry.value("version", Json(import_version));
    const std::string version =
        version_value.is_string() ? version_value.get<std::string>() : import_version;
    // Each entry may name its own version, so one call can touch several item sets.
    ItemSet& set = item_set(dataset_id, version, true);
    const auto found = set.by_id.find(id->get<std::string>());
    if (found == set.by_id.end()) continue;
    // The lookup keys are not merged, so the item's id and versions stay as they were.
    merge_fields(set.items[found->second], entry, version, {"datasetItemId", "version"});
    set.dirty = true;
    ++updated;
  }
  return updated;
}

}  // namespace orvane_data_processing::platform
