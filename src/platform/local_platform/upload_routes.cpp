/*
 * Computes the answers for the upload calls that fixed files cannot serve. Each handler reads its
 * body as a JSON object, and guarded_route answers the ValueError raised by parse_body or id_text
 * with 400. Presigned URLs point back at this platform's object store. Partition entries are added
 * to the file that GET /v2/dataset/<id> serves. Blank video items get fresh ids.
 */
#include "platform/local_platform/upload_routes.hpp"

#include <filesystem>
#include <mutex>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/local_platform/route_answers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

constexpr std::int64_t kMaxBlankItems = 100000;

RouteResponse answer(int status, bool success, Json data, const std::string& message) {
  return backend_answer(status, success, std::move(data), message);
}

RouteResponse refuse(const std::string& message) {
  return backend_refusal(400, message);
}

Json parse_body(const RouteRequest& request) {
  return object_body(request);
}

// A numeric id becomes its decimal text, so 42 and "42" use the same record file. Any other kind
// raises ValueError.
std::string id_text(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return id.dump();
  throw odp::ValueError("datasetId must be a string or an integer");
}

RouteResponse presigned_urls(const LocalPlatform& platform, const RouteRequest& request,
                             const std::string& root) {
  const Json body = parse_body(request);
  const Json* names = odp::find_key(body, "fileNames");
  if (names == nullptr || !names->is_array()) return refuse("fileNames must be a list");
  const std::string objects = odp::path_join({root, "objects"});
  Json urls = Json::object();
  // Each name must join safely under <root>/objects. The joined path is discarded, since only the
  // check matters. The first bad name refuses the whole request, and a repeated name becomes one
  // key of the answer.
  for (const Json& name : *names) {
    if (!name.is_string()) return refuse("fileNames must hold strings");
    const std::string& text = name.get_ref<const std::string&>();
    try {
      odp::safe_join_relative(objects, text);
    } catch (const odp::ValueError&) {
      return refuse("unusable file name: " + odp::to_repr(name));
    }
    urls[text] = platform.object_url(text);
  }
  return answer(200, true, std::move(urls), "");
}

// Partition entries accumulate in the answer file of GET /v2/dataset/<id>.
RouteResponse create_partition(const RouteRequest& request, const std::string& root) {
  // Serialises the read-modify-write of record files across this process's request threads, so two
  // concurrent calls for one dataset both land in the file.
  static std::mutex record_mutex;
  const Json body = parse_body(request);
  const Json* dataset_id = odp::find_key(body, "datasetId");
  const Json* stats = odp::find_key(body, "partitionStats");
  if (dataset_id == nullptr || stats == nullptr || !stats->is_array()) {
    return refuse("datasetId and a list partitionStats are required");
  }
  const std::string id = id_text(*dataset_id);
  if (!odp::is_safe_component(id))
    return refuse("unusable datasetId: " + odp::to_repr(*dataset_id));
  const std::string folder = odp::path_join({root, "responses", "GET", "v2", "dataset"});
  const std::string record_path = odp::path_join({folder, id + ".json"});

  std::lock_guard lock(record_mutex);
  Json record;
  if (std::filesystem::exists(record_path)) {
    record = odp::read_json_file(record_path);
  } else {
    Json data = Json::object();
    // A new record keeps datasetId in its original JSON form as _id, and starts as a full success
    // envelope, so the GET route can serve the file unchanged.
    data["_id"] = *dataset_id;
    data["partitionStats"] = Json::array();
    record = Json::object();
    record["success"] = true;
    record["data"] = std::move(data);
    record["message"] = "";
  }
  Json& known = record["data"]["partitionStats"];
  for (const Json& entry : *stats) known.push_back(entry);
  std::filesystem::create_directories(folder);
  // The record is written under a random suffix and renamed over the record, so a concurrent GET
  // sees either the old file or the new one, never a partial one.
  const std::string partial = record_path + ".partial-" + odp::random_hex(8);
  odp::write_json_file(partial, record);
  std::filesystem::rename(partial, record_path);
  return answer(200, true, Json::object(), "");
}

RouteResponse blank_video_items(const RouteRequest& request) {
  const Json body = parse_body(request);
  const Json* count = odp::find_key(body, "itemsCount");
  // 0 gives an empty list. kMaxBlankItems caps how many uuid4 ids one answer generates.
  if (count == nullptr || !count->is_number_integer() || count->get<std::int64_t>() < 0 ||
      count->get<std::int64_t>() > kMaxBlankItems) {
    return refuse("itemsCount must be a whole number from 0 to " + std::to_string(kMaxBlankItems));
  }
  Json ids = Json::array();
  for (std::int64_t i = 0; i < count->get<std::int64_t>(); ++i) ids.push_back(odp::uuid4());
  return answer(200, true, std::move(ids), "");
}

}  // namespace

void add_upload_routes(LocalPlatform& platform) {
  platform.add_route(
      "POST", "/v2/dataset/get_batch_pre_signed_upload_urls",
      guarded_route([&platform](const RouteRequest& request, const std::string& root) {
        return presigned_urls(platform, request, root);
      }));
  platform.add_route("POST", "/v2/dataset/create-partition", guarded_route(create_partition));
  platform.add_route("POST", "/v2/dataset/add_blank_video_dataset_items",
                     guarded_route([](const RouteRequest& request, const std::string&) {
                       return blank_video_items(request);
                     }));
}

}  // namespace orvane_data_processing::platform
