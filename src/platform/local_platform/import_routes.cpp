/*
 * Registers the import routes of the local platform, all backed by one ImportStore created here
 * with the platform's object URL function as its signer. Each route wraps its handler in
 * guarded_route, which supplies the request and a root; the wrapper adds the shared store and the
 * route's own prefix. Handlers validate the JSON body or the query, call one store method and wrap
 * its result with ok. The annotation-path and complete-labelling routes take their dataset id from
 * the request path after the prefix.
 */
#include "platform/local_platform/import_routes.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/import_store.hpp"
#include "platform/local_platform/route_answers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform {
namespace {

using Store = std::shared_ptr<ImportStore>;

// Upper bound for one blank-video request; a larger or negative count is refused before any item
// is made.
constexpr std::int64_t kMaxBlankItems = 100000;
// Bytes in one MiB, used by url_size to round sizes up.
constexpr std::int64_t kBytesPerMib = 1048576;

// A missing or non-string field raises ValueError naming the key; otherwise the text is copied
// out.
std::string text_field(const Json& body, const char* key) {
  const Json* value = find_key(body, key);
  if (value == nullptr || !value->is_string())
    throw ValueError(std::string(key) + " must be a string");
  return value->get<std::string>();
}

// Only JSON integers pass, so 3.0 and "3" are both refused.
std::int64_t whole_field(const Json& body, const char* key) {
  const Json* value = find_key(body, key);
  if (value == nullptr || !value->is_number_integer()) {
    throw ValueError(std::string(key) + " must be a whole number");
  }
  return value->get<std::int64_t>();
}

// How missing or malformed query text is handled is left to parse_int.
std::int64_t whole_query(const RouteRequest& request, const char* key) {
  return parse_int(query_text(request, key));
}

// Returns a reference into `body`, so the body must outlive its use.
const Json& list_field(const Json& body, const char* key) {
  const Json* value = find_key(body, key);
  if (value == nullptr || !value->is_array())
    throw ValueError(std::string(key) + " must be a list");
  return *value;
}

RouteResponse ok(Json data) {
  return backend_answer(200, true, std::move(data), "");
}

RouteResponse create_dataset(ImportStore& store, const RouteRequest& request) {
  const Json body = object_body(request);
  // Called only to check the name; a missing name stops the request before any record is written.
  text_field(body, "name");
  const std::string id = store.create_dataset(body, query_text(request, "projectId"));
  // A URL or an archive is fetched by the import job: its action exists at once.
  const bool compressed = body.value("isCompressedFileProvided", Json(false)) == true;
  if (body.value("source", Json()) == "url" || compressed) {
    // The action takes the body's source, its sourceUrl (empty by default) and its
    // newDatasetVersion, with "v1.0" as the default.
    store.create_import_action(id, body.value("source", Json("")).get<std::string>(),
                               body.value("sourceUrl", Json("")).get<std::string>(), "",
                               body.value("newDatasetVersion", Json("v1.0")).get<std::string>());
  }
  return ok(Json{{"_id", id}});
}

RouteResponse complete_upload(ImportStore& store, const RouteRequest& request) {
  const Json body = object_body(request);
  const std::string id = text_field(body, "_id");
  // dataset() gives nullopt for a missing or unusable id, which is turned into KeyError here.
  const Json record = store.dataset(id).value_or(Json());
  if (record.is_null()) throw KeyError(id);
  // Item sets the store still holds in memory for this dataset are written to disk before the
  // action is created.
  store.flush(id);
  // A record without a source gets "lu"; a local upload carries no source URL.
  store.create_import_action(id, record.value("source", Json("lu")).get<std::string>(), "",
                             body.value("sourceVersion", Json("")).get<std::string>(),
                             body.value("targetVersion", Json("v1.0")).get<std::string>());
  return ok(Json::object());
}

RouteResponse annotation_path(ImportStore& store, const RouteRequest& request,
                              const std::string& prefix) {
  const Json body = object_body(request);
  const std::string path = text_field(body, "path");
  // The id is the percent-decoded path after the prefix; a path already listed is not added a
  // second time.
  store.update_dataset(percent_decoded(request.path.substr(prefix.size())), [&](Json& data) {
    Json& paths = data["annotationPaths"];
    if (!paths.is_array()) paths = Json::array();
    if (std::find(paths.begin(), paths.end(), Json(path)) == paths.end()) paths.push_back(path);
  });
  return ok(Json::object());
}

// Marking a version labelled ends a labelling run: the item updates it sent
// become visible to the item pages (an export reads those) from here on.
RouteResponse complete_labelling(ImportStore& store, const RouteRequest& request,
                                 const std::string& prefix) {
  const std::string tail = request.path.substr(prefix.size());
  // The tail is "<id>/<version>"; only the id is used, and every item set of that dataset is
  // flushed, whatever its version. With no slash, find gives npos and the whole tail is taken as
  // the id.
  store.flush(tail.substr(0, tail.find('/')));
  return ok(Json::object());
}

RouteResponse blank_video_items(ImportStore& store, const RouteRequest& request) {
  const Json body = object_body(request);
  const std::int64_t count = whole_field(body, "itemsCount");
  // The accepted range is 0 to kMaxBlankItems inclusive; 0 creates no items and returns an empty
  // id list.
  if (count < 0 || count > kMaxBlankItems) {
    throw ValueError("itemsCount must be a whole number from 0 to " +
                     std::to_string(kMaxBlankItems));
  }
  return ok(store.add_blank_video_items(text_field(body, "datasetId"), text_field(body, "version"),
                                        whole_field(body, "partitionNumber"), count));
}

RouteResponse partition_files(ImportStore& store, const RouteRequest& request) {
  const Json body = object_body(request);
  const std::string id = text_field(body, "datasetId");
  const std::string version = text_field(body, "version");
  const Json& entries = list_field(body, "items");
  // Only the first entry decides: if it is an object with datasetItemId, the whole list fills
  // video items; otherwise, including an empty list, the list is treated as new image items and
  // partitionNumber is required.
  const bool videos =
      !entries.empty() && entries.front().is_object() && entries.front().contains("datasetItemId");
  const std::int64_t count =
      videos ? store.fill_video_items(id, version, entries)
             : store.add_image_items(id, version, whole_field(body, "partitionNumber"), entries);
  return ok(Json{{"count", count}});
}

RouteResponse unprocessed(ImportStore& store, const RouteRequest& request) {
  Json partitions = Json::array();
  for (std::int64_t number : store.unprocessed_partitions(query_text(request, "datasetId"),
                                                          query_text(request, "datasetVersion"))) {
    partitions.push_back(number);
  }
  return ok(Json{{"partitions", std::move(partitions)}});
}

RouteResponse partition_items(ImportStore& store, const RouteRequest& request) {
  const std::int64_t page_number = whole_query(request, "pageNumber");
  const std::int64_t page_size = whole_query(request, "pageSize");
  // Pages count from 0 and must hold at least one item; the store turns a page past the end into
  // an empty list.
  if (page_number < 0 || page_size < 1) throw ValueError("bad page");
  ImportStore::Page page =
      store.partition_page(query_text(request, "datasetId"),
                           whole_query(request, "partitionNumber"), page_number, page_size);
  // totalCount is the size of the whole partition, not of this page.
  return ok(Json{{"items", std::move(page.items)}, {"totalCount", page.total}});
}

RouteResponse update_items(ImportStore& store, const RouteRequest& request, bool video) {
  const Json body = object_body(request);
  const std::string id = text_field(body, "datasetId");
  const Json& entries = list_field(body, "items");
  const std::int64_t updated =
      video ? store.update_video_items(id, entries)
            : store.update_image_items(id, text_field(body, "version"), entries);
  return ok(Json{{"updated", updated}});
}

RouteResponse partition_status(ImportStore& store, const RouteRequest& request) {
  const Json body = object_body(request);
  std::vector<std::int64_t> numbers;
  // Each partition must be an object with an integer partitionNum; one bad entry raises before any
  // partition is marked.
  for (const Json& partition : list_field(body, "partitions")) {
    numbers.push_back(whole_field(partition, "partitionNum"));
  }
  store.mark_processed(text_field(body, "datasetId"), text_field(body, "version"), numbers);
  return ok(Json::object());
}

RouteResponse url_size(const LocalPlatform& platform, const RouteRequest& request,
                       const std::string& root) {
  const std::string url = query_text(request, "url");
  // Only URLs under this platform's own "/objects/" prefix can be sized.
  const std::string own = platform.base_url() + "/objects/";
  if (url.rfind(own, 0) == 0) {
    std::string relative = url.substr(own.size());
    // The query and fragment are cut before decoding: "<base>/objects/a%20b.mp4?sig=1" becomes "a
    // b.mp4".
    relative = percent_decoded(relative.substr(0, relative.find_first_of("?#")));
    std::error_code error;
    const auto bytes =
        fs::file_size(safe_join_relative(path_join({root, "objects"}), relative), error);
    if (!error) {
      // Rounds up: 1 byte gives 1, 1048576 bytes give 1, 1048577 give 2, and an empty file gives
      // 0.
      return ok(
          Json{{"sizeMB", static_cast<std::int64_t>((bytes + kBytesPerMib - 1) / kBytesPerMib)}});
    }
  }
  // The refusal is still sent with status 200; only its body marks the failure.
  return backend_refusal(200, "the size of this URL is unknown");
}

}  // namespace

void add_import_routes(LocalPlatform& platform) {
  // The store lives as long as the route closures that copy this shared_ptr; its signer holds the
  // platform by reference, so the platform must outlive them.
  const Store store = std::make_shared<ImportStore>(
      platform.root(), [&platform](const std::string& path) { return platform.object_url(path); });
  // Every handler gets the same four arguments, and most ignore the prefix and root; the prefix is
  // copied so path-tail routes can strip it.
  const auto route = [&platform, store](const char* method, std::string prefix, auto handler) {
    platform.add_route(method, prefix,
                       guarded_route([store, handler, prefix](const RouteRequest& request,
                                                              const std::string& root) {
                         return handler(*store, request, prefix, root);
                       }));
  };
  route("POST", "/v2/dataset/create/new",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return create_dataset(s, r); });
  route("POST", "/v2/dataset/complete_dataset_items_upload",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return complete_upload(s, r); });
  // The trailing slash makes this a prefix route whose remaining path is the dataset id.
  route("POST", "/v2/dataset/update_annotation_path/",
        [](ImportStore& s, const RouteRequest& r, const std::string& prefix, auto&) {
          return annotation_path(s, r, prefix);
        });
  route(
      "POST", "/v2/dataset/add_blank_video_dataset_items",
      [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return blank_video_items(s, r); });
  route("POST", "/v2/dataset/partition/files",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return partition_files(s, r); });
  route("POST", "/v2/dataset/partition/status",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return partition_status(s, r); });
  route("GET", "/v2/dataset/partition/unprocessed",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return unprocessed(s, r); });
  route("GET", "/v2/dataset/partition/items",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return partition_items(s, r); });
  // For both update routes the dataset and item ids come from the body; the path after the prefix
  // is not read.
  route("PUT", "/v2/dataset/update-dataset-items/",
        [](ImportStore& s, const RouteRequest& r, auto&, auto&) {
          return update_items(s, r, false);
        });
  route(
      "PUT", "/v2/dataset/update-video-dataset-items/",
      [](ImportStore& s, const RouteRequest& r, auto&, auto&) { return update_items(s, r, true); });
  // The path after this prefix is "<id>/<version>".
  route("PUT", "/v2/dataset/annotation/complete-labeling/",
        [](ImportStore& s, const RouteRequest& r, const std::string& prefix, auto&) {
          return complete_labelling(s, r, prefix);
        });
  route("GET", "/v2/dataset/url-size",
        [&platform](ImportStore&, const RouteRequest& r, auto&, const std::string& root) {
          return url_size(platform, r, root);
        });
}

}  // namespace orvane_data_processing::platform
