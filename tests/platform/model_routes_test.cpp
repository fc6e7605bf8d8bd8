/*
 * Tests the model routes that add_model_routes registers on the local platform's server, together
 * with the shared ModelDeployments record it returns. A deployment is created with the platform
 * token, and auth keys are handed out for it. Predictions are then made with a key or the token,
 * on a stored object's URL or on an uploaded file. The trivial model answers with a box centred in
 * the image at half its width and height, in classification, detection or instance segmentation
 * form. The refusal test pairs each bad call with its status and a success of false.
 */
#include "platform/local_platform/model_routes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/json_writer.hpp"
#include "platform/sdk/deploy_api.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LocalPlatformFixture;

namespace {

// Built once and returned by reference. Callers copy it before changing a field.
const Json& deployment_request() {
  static const Json request = {{"project_id", "p1"},
                               {"deployment_name", "d1"},
                               {"model_id", ""},
                               {"model_type", "pretrained"},
                               {"deployment_type", "regular"},
                               {"checkpoint_type", "pretrained"},
                               {"checkpoint_value", ""},
                               {"suggested_classes", {"cat", "dog"}},
                               {"model_output", "detection"},
                               {"runtime_framework", "Pytorch"},
                               {"compute_alias", ""},
                               {"model_family", "yolo"},
                               {"model_key", "yolov8n"},
                               {"shutdown_threshold", 15}};
  return request;
}

struct Answer {
  long status = 0;
  Json body;
};

// Authorization is only added for a non-empty bearer, so an empty one tests a call without the
// header. The body is always parsed, so the routes under test must answer in JSON even when they
// refuse.
Answer call(const std::string& method, const std::string& url, const std::string& body,
            const std::string& bearer, const std::string& content_type = "application/json") {
  odp::HttpHeaders headers{{"Content-Type", content_type}};
  if (!bearer.empty()) headers["Authorization"] = "Bearer " + bearer;
  const auto response = odp::http_request(method, url, body, headers);
  return Answer{response.status, odp::parse_json(response.body)};
}

// A fixture with the trivial model, a token, and one detection deployment
// with one key.
struct ModelPlatform {
  LocalPlatformFixture platform{"tok"};
  // Declared after platform, so the server already exists when the routes are added to it.
  std::shared_ptr<odp::platform::ModelDeployments> deployments =
      odp::platform::add_model_routes(platform.server());
  std::string id;
  std::string key;

  // id must be set before url() is used for the key request, since every deployment path is built
  // from it.
  explicit ModelPlatform(const std::string& model_output = "detection") {
    Json request = deployment_request();
    request["model_output"] = model_output;
    const auto created =
        call("POST", platform.base_url() + "/deployments", odp::dump_json(request), "tok");
    id = created.body["data"]["deployment_id"];
    const auto keys = call("POST", url("/auth-keys"), R"({"count": 1})", "tok");
    key = keys.body["data"][0]["key"];
  }

  // An empty tail gives the deployment's own path, used below for DELETE.
  std::string url(const std::string& tail) const {
    return platform.base_url() + "/deployments/" + id + tail;
  }
  Answer predict_url(const std::string& input_url, const std::string& bearer) const {
    return call("POST", url("/predict"), odp::dump_json(Json{{"input_url", input_url}}), bearer);
  }
};

Json box(double xmin, double ymin, double xmax, double ymax) {
  return {{"xmin", xmin}, {"ymin", ymin}, {"xmax", xmax}, {"ymax", ymax}};
}

}  // namespace

TEST(ModelRoutes, DeploysHandsOutKeysAndAnswersWithACentredBox) {
  ModelPlatform model;
  ASSERT_FALSE(model.id.empty());
  ASSERT_FALSE(model.key.empty());
  const auto records = model.deployments->deployments();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].request, deployment_request());

  const std::string image =
      model.platform.put_object("ds/a b.png", odp::testing::make_test_png(200, 100));
  // A 200 by 100 image gives the box 50,25 to 150,75: a quarter of each side in from the edges, so
  // half the width and half the height.
  const Json expected = Json::array({{{"bounding_box", box(50.0, 25.0, 150.0, 75.0)},
                                      {"confidence", 0.9},
                                      {"category", "object"}}});
  // The deployment's key and the platform's token both authorise a prediction.
  for (const std::string& bearer : {model.key, std::string("tok")}) {
    const auto answer = model.predict_url(image, bearer);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body["data"], expected);
  }

  odp::testing::TempDir folder;
  odp::testing::write_file(folder.file("upload.png"), odp::testing::make_test_png(40, 20));
  std::string content_type;
  // multipart_file_body fills content_type, and that value must go out as the header for the
  // upload to be read.
  const std::string body =
      odp::platform::sdk::multipart_file_body("file", folder.file("upload.png"), content_type);
  const auto uploaded = call("POST", model.url("/predict"), body, model.key, content_type);
  EXPECT_EQ(uploaded.status, 200) << uploaded.body;
  // The 40 by 20 upload gives 10,5 to 30,15 by the same rule.
  EXPECT_EQ(uploaded.body["data"][0]["bounding_box"], box(10.0, 5.0, 30.0, 15.0));

  // Creation is recorded; keys and predictions are not.
  const auto requests = model.platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/deployments");

  // After deletion the key no longer finds the deployment, and the DELETE is recorded.
  EXPECT_EQ(call("DELETE", model.url(""), "", "tok").status, 200);
  EXPECT_EQ(model.predict_url(image, model.key).status, 404);
  EXPECT_EQ(model.platform.requests().back()["method"], "DELETE");
}

TEST(ModelRoutes, RefusesWhatItCannotAuthoriseOrRead) {
  ModelPlatform model;
  const std::string image = model.platform.put_object("a.png", odp::testing::make_test_png(8, 8));
  const std::string deployments = model.platform.base_url() + "/deployments";
  Json missing = deployment_request();
  missing.erase("model_output");
  Json wrong_kind = deployment_request();
  wrong_kind["suggested_classes"] = {"cat", 3};

  struct Case {
    const char* what;
    Answer answer;
    long status;
  };
  // Each call runs while the array is built, in this order, before any check. Images outside the
  // platform's object store, or absent from it, give 422, while 404 is kept for an unknown
  // deployment.
  const Case cases[] = {
      {"prediction without a bearer", model.predict_url(image, ""), 401},
      {"prediction with a foreign key", model.predict_url(image, "other"), 401},
      {"keys without the token",
       call("POST", model.url("/auth-keys"), R"({"count": 1})", model.key), 401},
      {"creation without the token",
       call("POST", deployments, odp::dump_json(deployment_request()), model.key), 401},
      {"creation missing a value", call("POST", deployments, odp::dump_json(missing), "tok"), 400},
      {"creation with a wrong kind", call("POST", deployments, odp::dump_json(wrong_kind), "tok"),
       400},
      {"a key count out of range", call("POST", model.url("/auth-keys"), R"({"count": 0})", "tok"),
       400},
      {"prediction of nothing", call("POST", model.url("/predict"), "{}", model.key), 400},
      {"an unknown deployment",
       call("POST", deployments + "/nope/predict", R"({"input_url": "x"})", "tok"), 404},
      {"an image elsewhere", model.predict_url("http://127.0.0.1:9/a.png", model.key), 422},
      {"an object that is not there",
       model.predict_url(model.platform.object_url("none.png"), model.key), 422},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what << ": " << c.answer.body;
    EXPECT_EQ(c.answer.body["success"], false) << c.what;
  }
  // cases[4] is the creation missing model_output, so reordering the list breaks this check.
  EXPECT_EQ(cases[4].answer.body["message"], "missing model_output");
}

TEST(ModelRoutes, TheTrivialModelAnswersInEachOutputForm) {
  // The same 200 by 100 size as above, given directly with no image to measure.
  const odp::ImageSize size{200, 100};
  EXPECT_EQ(odp::platform::centred_box_prediction("classification", size),
            (Json{{"category", "object"}, {"confidence", 0.9}}));
  const Json detection = odp::platform::centred_box_prediction("detection", size);
  ASSERT_EQ(detection.size(), 1u);
  EXPECT_EQ(detection[0]["bounding_box"], box(50.0, 25.0, 150.0, 75.0));
  EXPECT_FALSE(detection[0].contains("masks"));
  const Json segmentation = odp::platform::centred_box_prediction("instance_segmentation", size);
  // The polygon lists the box's corners as x,y pairs: top-left, top-right, bottom-right,
  // bottom-left.
  const Json polygon =
      Json::array({Json::array({50.0, 25.0, 150.0, 25.0, 150.0, 75.0, 50.0, 75.0})});
  EXPECT_EQ(segmentation[0]["masks"], polygon);
  EXPECT_EQ(segmentation[0]["segmentation"], polygon);
  // An output form other than these three throws ValueError.
  EXPECT_THROW(odp::platform::centred_box_prediction("keypoints", size), odp::ValueError);

  // A classifier needs no image it can measure.
  ModelPlatform model("classification");
  // Classification needs no size, so even an address outside the store is answered with 200.
  const auto answer = model.predict_url("http://127.0.0.1:9/elsewhere.png", model.key);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body["data"]["category"], "object");
}
