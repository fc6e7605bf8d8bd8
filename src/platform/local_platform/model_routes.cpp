/*
 * Serves an in-memory model deployment protocol for the local platform. One ModelService checks
 * each request, keeps deployments in a shared ModelDeployments store and passes prediction calls
 * to a ModelFunction, which is trivial_model unless another is given. add_model_routes registers
 * three routes that hold the service by shared pointer, and returns the store. ModelDeployments
 * guards its records with one mutex and hands out copies, so handlers on many server threads never
 * hold the lock while they work on a record.
 */
#include "platform/local_platform/model_routes.hpp"

#include <algorithm>
#include <fstream>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

constexpr std::string_view kDeployments = "/deployments";
constexpr std::string_view kObjectPrefix = "/objects/";
constexpr int kMaxKeysPerRequest = 100;

// The request values and the kind each must have.
enum class Kind { text, text_list, integer };
// Built once on first use. request_problem walks the fields in this order, so the first missing or
// mistyped field in this list is the one reported.
const std::vector<std::pair<const char*, Kind>>& request_fields() {
  static const std::vector<std::pair<const char*, Kind>> fields = {
      {"project_id", Kind::text},       {"deployment_name", Kind::text},
      {"model_id", Kind::text},         {"model_type", Kind::text},
      {"deployment_type", Kind::text},  {"checkpoint_type", Kind::text},
      {"checkpoint_value", Kind::text}, {"suggested_classes", Kind::text_list},
      {"model_output", Kind::text},     {"runtime_framework", Kind::text},
      {"compute_alias", Kind::text},    {"model_family", Kind::text},
      {"model_key", Kind::text},        {"shutdown_threshold", Kind::integer}};
  return fields;
}

// A text list must be an array whose elements are all strings. An empty array passes, because
// all_of over no elements is true.
bool has_kind(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      return value.is_string();
    case Kind::integer:
      return value.is_number_integer();
    case Kind::text_list:
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
  }
  return false;
}

// Why a creation request is refused, or "" when it is sound.
std::string request_problem(const Json& request) {
  // A body that is not an object is refused before any field is looked at. Fields beyond the list
  // are accepted and kept in the stored request.
  if (!request.is_object()) return "the request body must be a JSON object";
  for (const auto& [key, kind] : request_fields()) {
    const Json* value = find_key(request, key);
    if (value == nullptr) return std::string("missing ") + key;
    if (!has_kind(*value, kind)) return std::string("wrong kind of value for ") + key;
  }
  return {};
}

RouteResponse envelope(int status, bool success, Json data, const std::string& message) {
  Json body = Json::object();
  body["success"] = success;
  body["data"] = std::move(data);
  body["message"] = message;
  return RouteResponse{status, dump_json(body), "application/json"};
}

// Malformed text (raised as Error) and valid JSON that is not an object both give nullopt, so
// callers only tell a usable object from anything else.
std::optional<Json> parse_object(const std::string& body) {
  try {
    Json parsed = parse_json(body);
    if (parsed.is_object()) return parsed;
  } catch (const Error&) {
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes of a URL path decoded; nullopt for a broken escape.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two characters after it. For "ab%4" (size 4) at i=2, i+2 is 4, so the text is
    // refused. "%41" decodes to "A", and i then skips both digits.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The first bytes of an object of this platform's store that `url` names.
std::optional<std::string> object_header(const std::string& url, const std::string& root) {
  // Only paths of the form /objects/<relative> are served. The rest is percent-decoded and joined
  // under <root>/objects by safe_join_relative. Any failure, including a file that cannot be
  // opened, gives nullopt.
  std::string path;
  try {
    path = url_path(url);
  } catch (const ValueError&) {
    return std::nullopt;
  }
  if (path.rfind(kObjectPrefix, 0) != 0) return std::nullopt;
  const auto relative = percent_decoded(std::string_view(path).substr(kObjectPrefix.size()));
  if (!relative) return std::nullopt;
  std::string file;
  try {
    file = safe_join_relative(path_join({root, "objects"}), *relative);
  } catch (const ValueError&) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads at most kImageHeaderBytes bytes and shrinks the buffer to what was read, so a short file
  // gives a short header with no trailing zeros.
  std::string bytes(kImageHeaderBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// "/deployments/<id><tail>" -> <id>, for one of the given tails.
std::optional<std::string> deployment_id_of(const std::string& path, std::string_view tail) {
  // With tail "/predict", the path "/deployments/abc/predict" (24 characters) gives the 3
  // characters after the 13-character prefix, "abc". With an empty tail the whole rest is the id.
  // An empty id, or one containing '/', is refused, so each route matches only its exact shape.
  const std::string prefix = std::string(kDeployments) + "/";
  if (path.rfind(prefix, 0) != 0 || path.size() < prefix.size() + tail.size()) return std::nullopt;
  if (path.compare(path.size() - tail.size(), tail.size(), tail) != 0) return std::nullopt;
  std::string id = path.substr(prefix.size(), path.size() - prefix.size() - tail.size());
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  return id;
}

std::string header_value(const RouteRequest& request, const std::string& name) {
  auto found = request.headers.find(name);
  return found != request.headers.end() ? found->second : std::string();
}

// Keeps a reference to the platform, which must outlive the service, for token checks. Its methods
// are const and keep no per-request state, so one instance serves every thread.
class ModelService {
 public:
  ModelService(LocalPlatform& platform, ModelFunction model)
      : platform_(platform),
        model_(model ? std::move(model) : ModelFunction(&trivial_model)),
        state_(std::make_shared<ModelDeployments>()) {}

  const std::shared_ptr<ModelDeployments>& state() const { return state_; }

  // Only the exact path /deployments creates a deployment. A body that cannot be parsed and a
  // failed field check both answer 400 with the reason, and nothing is stored until the request
  // passes.
  RouteResponse create(const RouteRequest& request) const {
    if (request.path != kDeployments) return prediction_failure(404, "not found");
    const auto body = parse_object(request.body);
    const std::string problem =
        body ? request_problem(*body) : "the request body must be a JSON object";
    if (!problem.empty()) return prediction_failure(400, problem);
    const auto record = state_->create(*body);
    return envelope(200, true,
                    Json{{"deployment_id", record.deployment_id}, {"action_id", record.action_id}},
                    "");
  }

  // POST /deployments/<id>/...: keys (the platform's token) and predictions.
  RouteResponse post(const RouteRequest& request, const std::string& root) const {
    // A prediction checks authorisation itself, because a deployment key also qualifies. An
    // auth-keys request needs the platform's token before anything else is done.
    if (auto id = deployment_id_of(request.path, "/predict")) return predict(*id, request, root);
    if (auto id = deployment_id_of(request.path, "/auth-keys")) {
      if (!platform_.authorised(request)) return prediction_failure(401, "unauthorized");
      return auth_keys(*id, request);
    }
    return prediction_failure(404, "not found");
  }

  RouteResponse remove(const RouteRequest& request) const {
    const auto id = deployment_id_of(request.path, "");
    if (!id) return prediction_failure(404, "not found");
    if (!state_->remove(*id)) return prediction_failure(404, "no such deployment");
    return envelope(200, true, Json::object(), "");
  }

 private:
  RouteResponse auth_keys(const std::string& id, const RouteRequest& request) const {
    const auto body = parse_object(request.body);
    const Json* count = body ? find_key(*body, "count") : nullptr;
    // The count is checked as a 64-bit integer before it is narrowed to int, so out-of-range
    // values never reach the conversion. 0, 101 and 2.5 all answer 400.
    if (count == nullptr || !count->is_number_integer() || count->get<std::int64_t>() < 1 ||
        count->get<std::int64_t>() > kMaxKeysPerRequest) {
      return prediction_failure(400, "count must be a whole number of 1 to 100");
    }
    const auto keys = state_->add_keys(id, count->get<int>());
    if (!keys) return prediction_failure(404, "no such deployment");
    Json answer = Json::array();
    for (const auto& key : *keys) answer.push_back(Json{{"key", key}});
    return envelope(200, true, std::move(answer), "");
  }

  RouteResponse predict(const std::string& id, const RouteRequest& request,
                        const std::string& root) const {
    auto record = state_->find(id);
    if (!record) return prediction_failure(404, "no such deployment");
    PredictionCall call;
    call.deployment_id = id;
    call.authorization = header_value(request, "authorization");
    // The header must equal "Bearer " followed by one of the deployment's keys exactly. Any other
    // value falls back to the platform's token check, and failing both answers 401.
    call.with_deployment_key =
        std::any_of(record->keys.begin(), record->keys.end(),
                    [&](const std::string& key) { return call.authorization == "Bearer " + key; });
    if (!call.with_deployment_key && !platform_.authorised(request)) {
      return prediction_failure(401, "unauthorized");
    }
    call.deployment = std::move(record->request);
    // A multipart part named "file" wins over the body. The body is read for a string input_url
    // only when no such part exists.
    const auto file = std::find_if(request.files.begin(), request.files.end(),
                                   [](const RouteFile& part) { return part.name == "file"; });
    if (file != request.files.end()) {
      call.form = PredictionCall::Form::path;
      call.input = file->filename;
      call.file_bytes = file->content;
    } else {
      const auto body = parse_object(request.body);
      const Json* url = body ? find_key(*body, "input_url") : nullptr;
      if (url == nullptr || !url->is_string()) {
        return prediction_failure(400, "send a multipart part 'file' or {\"input_url\"}");
      }
      call.form = PredictionCall::Form::url;
      call.input = url->get<std::string>();
    }
    return model_(call, root);
  }

  LocalPlatform& platform_;
  ModelFunction model_;
  std::shared_ptr<ModelDeployments> state_;
};

}  // namespace

std::string PredictionCall::model_output() const {
  const Json* output = find_key(deployment, "model_output");
  return output != nullptr && output->is_string() ? output->get<std::string>() : std::string();
}

RouteResponse prediction_answer(const Json& result) {
  return envelope(200, true, result, "");
}

RouteResponse prediction_failure(int status, const std::string& message) {
  return envelope(status, false, nullptr, message);
}

// For a 640x480 image the box runs from (160, 120) to (480, 360), a quarter of each side in from
// the edges. Classification ignores the size and returns one object, not a list.
Json centred_box_prediction(const std::string& model_output, ImageSize size) {
  if (model_output == "classification") return Json{{"category", "object"}, {"confidence", 0.9}};
  if (model_output != "detection" && model_output != "instance_segmentation") {
    throw ValueError("the model has no output form '" + model_output + "'");
  }
  const double xmin = size.width / 4.0;
  const double ymin = size.height / 4.0;
  const double xmax = size.width * 3.0 / 4.0;
  const double ymax = size.height * 3.0 / 4.0;
  Json prediction = Json::object();
  prediction["bounding_box"] = {{"xmin", xmin}, {"ymin", ymin}, {"xmax", xmax}, {"ymax", ymax}};
  prediction["confidence"] = 0.9;
  prediction["category"] = "object";
  if (model_output == "instance_segmentation") {
    const Json polygon =
        Json::array({Json::array({xmin, ymin, xmax, ymin, xmax, ymax, xmin, ymax})});
    prediction["masks"] = polygon;
    prediction["segmentation"] = polygon;
  }
  return Json::array({std::move(prediction)});
}

RouteResponse trivial_model(const PredictionCall& call, const std::string& root) {
  const std::string output = call.model_output();
  std::optional<ImageSize> size;
  // Classification needs no size, so a default ImageSize is used and no input is read. An upload
  // is measured from its bytes. A URL is measured only when it names a readable object of this
  // platform's store; otherwise size stays empty and the answer is 422.
  if (output == "classification") {
    size = ImageSize{};
  } else if (call.form == PredictionCall::Form::path) {
    size = read_image_size(call.file_bytes);
  } else if (auto header = object_header(call.input, root)) {
    size = read_image_size(*header);
  }
  if (!size) return prediction_failure(422, "cannot read the size of the input image");
  try {
    return prediction_answer(centred_box_prediction(output, *size));
  } catch (const ValueError& error) {
    return prediction_failure(422, error.what());
  }
}

std::vector<ModelDeployments::Record> ModelDeployments::deployments() const {
  std::lock_guard lock(mutex_);
  return records_;
}

ModelDeployments::Record ModelDeployments::create(Json request) {
  Record record{random_hex(24), random_hex(24), std::move(request), {}};
  std::lock_guard lock(mutex_);
  records_.push_back(record);
  return record;
}

std::optional<ModelDeployments::Record> ModelDeployments::find(
    const std::string& deployment_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& record : records_) {
    if (record.deployment_id == deployment_id) return record;
  }
  return std::nullopt;
}

// Keys are generated before the lock is taken and are stored only if the deployment exists. New
// keys are appended, so earlier keys stay valid.
std::optional<std::vector<std::string>> ModelDeployments::add_keys(const std::string& deployment_id,
                                                                   int count) {
  std::vector<std::string> keys;
  for (int n = 0; n < count; ++n) keys.push_back(random_hex(40));
  std::lock_guard lock(mutex_);
  for (auto& record : records_) {
    if (record.deployment_id == deployment_id) {
      record.keys.insert(record.keys.end(), keys.begin(), keys.end());
      return keys;
    }
  }
  return std::nullopt;
}

// Removes the record with this id; false makes the route answer 404. The deployment's keys go with
// it, so later predictions fail at find.
bool ModelDeployments::remove(const std::string& deployment_id) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const Record& record) {
    return record.deployment_id == deployment_id;
  });
  if (found == records_.end()) return false;
  records_.erase(found);
  return true;
}

// The route lambdas share this service, which keeps it and its store alive for as long as the
// platform holds the routes.
std::shared_ptr<ModelDeployments> add_model_routes(LocalPlatform& platform, ModelFunction model) {
  auto service = std::make_shared<const ModelService>(platform, std::move(model));
  // Predictions and key requests check their own authorisation and stay out
  // of the records; "/deployments/" must be routed before "/deployments".
  platform.add_route(
      "POST", std::string(kDeployments) + "/",
      [service](const RouteRequest& request, const std::string& root) {
        return service->post(request, root);
      },
      RouteOptions{.own_authorisation = true, .recorded = false});
  // Creation and deletion keep the default route options, so the platform checks its token and
  // records these requests.
  platform.add_route("POST", std::string(kDeployments),
                     [service](const RouteRequest& request, const std::string&) {
                       return service->create(request);
                     });
  platform.add_route("DELETE", std::string(kDeployments) + "/",
                     [service](const RouteRequest& request, const std::string&) {
                       return service->remove(request);
                     });
  return service->state();
}

}  // namespace orvane_data_processing::platform
