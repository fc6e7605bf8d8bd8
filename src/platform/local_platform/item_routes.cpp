/*
 * Registers the route that appends new items to the item files of dataset versions. insert_items
 * first parses and checks the whole body, giving each item a fresh `_id`, its dataset id and an
 * object URL, and groups a copy of it under every version its `versionInfo` lists. Only after
 * every item has passed does it touch disk: each version's items.json is read, extended and
 * replaced through a temporary file, under a mutex shared by all calls. A ValueError from any
 * check becomes a 400 answer with null data.
 */
#include "platform/local_platform/item_routes.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

constexpr std::size_t kItemIdLength = 24;

// Every answer of these routes has the same envelope, {"success", "data", "message"}, sent as a
// JSON body with the given status.
RouteResponse answer(int status, bool success, Json data, const std::string& message) {
  Json body = Json::object();
  body["success"] = success;
  body["data"] = std::move(data);
  body["message"] = message;
  return RouteResponse{status, odp::dump_json(body), "application/json"};
}

// Returns a reference into `object`, so the caller must keep that object alive while using it; a
// missing or non-string value throws a ValueError naming the key.
const std::string& required_text(const Json& object, const char* key) {
  const Json* value = odp::find_key(object, key);
  if (value == nullptr || !value->is_string()) {
    throw odp::ValueError(std::string(key) + " must be a string");
  }
  return value->get_ref<const std::string&>();
}

// The versions an item belongs to, each a safe folder name.
std::vector<std::string> item_versions(const Json& item) {
  // A missing or empty list is refused, so every item lands in at least one version; each version
  // passes through safe_component before it is used as a folder name.
  const Json* entries = odp::find_key(item, "versionInfo");
  if (entries == nullptr || !entries->is_array() || entries->empty()) {
    throw odp::ValueError("every item needs a versionInfo list");
  }
  std::vector<std::string> versions;
  for (const Json& entry : *entries) {
    if (!entry.is_object()) throw odp::ValueError("versionInfo entries must be objects");
    versions.push_back(odp::safe_component(required_text(entry, "version")));
  }
  return versions;
}

RouteResponse insert_items(const LocalPlatform& platform, const RouteRequest& request,
                           const std::string& root) {
  // Shared by all calls of this route, so two concurrent requests cannot both read the same old
  // list and lose one set of additions.
  static std::mutex files_mutex;
  const Json body = odp::parse_json(request.body);
  if (!body.is_object()) throw odp::ValueError("the request body must be a JSON object");
  const std::string dataset_id = odp::safe_component(required_text(body, "datasetId"));
  const Json* items = odp::find_key(body, "datasetItems");
  if (items == nullptr || !items->is_array()) throw odp::ValueError("datasetItems must be a list");

  const std::string objects = odp::path_join({root, "objects"});
  std::map<std::string, Json> added;  // version -> new items
  Json ids = Json::array();
  for (const Json& item : *items) {
    if (!item.is_object()) throw odp::ValueError("datasetItems must hold objects");
    const std::string& cloud_path = required_text(item, "cloud_file_path");
    // The returned path is discarded; the call is kept for the check it makes of cloud_path
    // against the objects folder.
    odp::safe_join_relative(objects, cloud_path);
    Json record = item;
    record["_id"] = odp::random_hex(kItemIdLength);
    record["_idDataset"] = dataset_id;
    record["fileLocation"] = platform.object_url(cloud_path);
    // One id per item, in request order, even when the item goes into several versions.
    ids.push_back(record["_id"]);
    // The same record, with the same `_id`, is copied into each version; a version named twice in
    // versionInfo adds the item twice to that version.
    for (const std::string& version : item_versions(item)) {
      auto [slot, fresh] = added.try_emplace(version, Json::array());
      slot->second.push_back(record);
    }
  }

  std::lock_guard lock(files_mutex);
  for (auto& [version, records] : added) {
    const std::string folder = odp::path_join({root, "datasets", dataset_id, version});
    const std::string path = odp::path_join({folder, "items.json"});
    // A version with no items.json yet starts from an empty list.
    Json known = std::filesystem::exists(path) ? odp::read_json_file(path) : Json::array();
    if (!known.is_array()) throw odp::ValueError(version + "/items.json holds no list");
    for (Json& record : records) known.push_back(std::move(record));
    std::filesystem::create_directories(folder);
    // Writing to a randomly named sibling and renaming it over the file means a reader sees either
    // the old list or the whole new one.
    const std::string partial = path + ".partial-" + odp::random_hex(8);
    odp::write_json_file(partial, known);
    std::filesystem::rename(partial, path);
  }
  return answer(200, true, std::move(ids), "");
}

}  // namespace

void add_item_routes(LocalPlatform& platform) {
  platform.add_route("POST", "/v2/dataset/insert_dataset_items",
                     [&platform](const RouteRequest& request, const std::string& root) {
                       // Only ValueError is turned into a 400; other exceptions, such as file
                       // system errors, leave this handler.
                       try {
                         return insert_items(platform, request, root);
                       } catch (const odp::ValueError& error) {
                         return answer(400, false, nullptr, error.what());
                       }
                     });
}

}  // namespace orvane_data_processing::platform
