#pragma once
// The model deployment service of the local platform, on the platform's
// own port (the deployment service's base URL defaults to the backend's):
//
//   POST   /deployments                 {"project_id", "deployment_name", "model_id",
//          "model_type", "deployment_type", "checkpoint_type", "checkpoint_value",
//          "suggested_classes", "model_output", "runtime_framework", "compute_alias",
//          "model_family", "model_key", "shutdown_threshold"}
//                                       -> {"deployment_id", "action_id"}
//   POST   /deployments/<id>/auth-keys  {"count": n} -> [{"key"}, ...]
//   POST   /deployments/<id>/predict    "Authorization: Bearer <key or token>", a
//          multipart part `file` or {"input_url"} -> the model's prediction result
//   DELETE /deployments/<id>            -> {}
//
// Answers are BackendResponse envelopes. Creation, keys and deletion need
// the platform's token (when it has one); a prediction needs one of the
// deployment's keys or that token. Creation and deletion are recorded in
// requests.jsonl; key requests and predictions are not (keys are secrets,
// predictions bulky). Deployments live in memory for the platform's life.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/image_header.hpp"
#include "core/json.hpp"
#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::platform {

struct PredictionCall {
  enum class Form { path, url };

  std::string deployment_id;
  Json deployment;  // the creation request as received
  Form form = Form::url;
  std::string input;                 // the uploaded file's name, or the input URL
  std::string file_bytes;            // the uploaded bytes (path form)
  std::string authorization;         // the header as received
  bool with_deployment_key = false;  // else authorised by the platform's token

  // The deployment's `model_output` ("" when it is not text).
  std::string model_output() const;
};

// A model: the whole answer of one prediction call. `root` is the
// platform's root folder. Called from many server threads at once.
using ModelFunction =
    std::function<RouteResponse(const PredictionCall& call, const std::string& root)>;

// {"success": true, "data": result, "message": ""}, status 200.
RouteResponse prediction_answer(const Json& result);
// {"success": false, "data": null, "message": message} with `status`.
RouteResponse prediction_failure(int status, const std::string& message);

// One centred box of half the image's size, category "object", confidence
// 0.9, in the form `model_output` names ("classification": one object;
// "detection", "instance_segmentation": a list with one prediction, the
// latter with the box's polygon as `masks` and `segmentation`). Raises
// ValueError for another form.
Json centred_box_prediction(const std::string& model_output, ImageSize size);

// The local platform's model: centred_box_prediction for the uploaded image,
// or for an input URL that names an object of this platform's store (the
// platform fetches nothing from elsewhere). 422 when the image's size cannot
// be read.
RouteResponse trivial_model(const PredictionCall& call, const std::string& root);

// What the service holds; the routes share it.
class ModelDeployments {
 public:
  struct Record {
    std::string deployment_id;
    std::string action_id;
    Json request;
    std::vector<std::string> keys;
  };

  // Live deployments, in creation order.
  std::vector<Record> deployments() const;

  Record create(Json request);
  // nullopt when the deployment does not exist (never created, or deleted).
  std::optional<Record> find(const std::string& deployment_id) const;
  std::optional<std::vector<std::string>> add_keys(const std::string& deployment_id, int count);
  bool remove(const std::string& deployment_id);

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

// Serves the deployment protocol on `platform` with `model` (trivial_model
// when empty). The returned state stays valid as long as anyone holds it;
// the routes hold it for the platform's life.
std::shared_ptr<ModelDeployments> add_model_routes(LocalPlatform& platform,
                                                   ModelFunction model = {});

}  // namespace orvane_data_processing::platform
