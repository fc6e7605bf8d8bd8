// POST "/augment" of the second version, through HTTP on loopback.

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "augment_api_v2/augment_api_v2.hpp"
#include "service_harness.hpp"
#include "support/log_capture.hpp"
#include "support/test_media.hpp"
#include "upload_stand_in.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::testing;

namespace {

// Cuts text into pieces of at most 76 characters, each ended by CRLF, the last one included. For
// example, 100 characters give 76 + CRLF + 24 + CRLF. Empty text gives an empty string.
std::string line_broken(const std::string& text) {
  std::string broken;
  for (std::size_t at = 0; at < text.size(); at += 76) broken += text.substr(at, 76) + "\r\n";
  return broken;
}

// Each test gets its own harness, upload server and augmentation service, so recorded logs and
// uploaded bodies never carry over between tests.
class SecondVersionRequests : public ::testing::Test {
 protected:
  // The same 64 x 48 JPEG is made reachable two ways: as a platform object (image_url_) and as a
  // file under the harness image folder. The server starts only after both exist.
  SecondVersionRequests() {
    jpeg_ = make_test_jpeg(64, 48);
    image_url_ = harness_.platform.put_object("in/picture.jpg", jpeg_);
    write_file(harness_.images.file("local/picture.jpg"), jpeg_);
    server_.start_server();
  }

  // Starts from a body that succeeds: the platform image, an upload URL answered with 200, one box
  // and a flip config. Each key in `fields` then replaces the default, or "<absent>" removes it. A
  // null value stays in the body as JSON null.
  Json request(Json fields) const {
    Json body = {{"image_url", image_url_},
                 {"upload_url", store_.url(200)},
                 {"image_bboxes", Json::array({Json::array({4, 6, 10, 12})})},
                 {"augmentation_configs", {{"flip", Json::object()}}}};
    for (auto& [key, value] : fields.items()) {
      if (value == "<absent>") {
        body.erase(key);
      } else {
        body[key] = value;
      }
    }
    return body;
  }

  odp::HttpResponse post(const Json& body) {
    return post_json(service_url(server_, "/augment"), body);
  }

  // First, so the service's threads start after it and stop before it: they
  // log through it.
  LogCapture logs_;
  ServiceHarness harness_;
  UploadStandIn store_;
  std::string jpeg_;
  std::string image_url_;
  // Declared after harness_ and store_, so it is built after them and destroyed before them.
  odp::augment_api_v2::AugmentationServer server_{harness_.session, kActionId, 0, "127.0.0.1",
                                                  harness_.options()};
};

// A horizontal flip of box [4, 6, 10, 12] in a 64-pixel-wide image moves x to 64 - 4 - 10 = 50 and
// keeps y, width and height. The answer's URL is the upload URL with everything from '?' removed.
TEST_F(SecondVersionRequests, FlipAnswersMovedRealBoxesAndTheUrlWithoutItsQuery) {
  const odp::HttpResponse response = post(request({}));
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body,
            R"({"success":true,"message":"Augmentation completed and image uploaded successfully",)"
            R"("augmented_image_url":")" +
                store_.url(200).substr(0, store_.url(200).find('?')) +
                R"(","augmented_bboxes":[[50.0,6.0,10.0,12.0]]})");
  // imdecode reads the bytes the upload server last received. The image must come back at the
  // input's 64 x 48 size with three channels.
  const cv::Mat stored =
      cv::imdecode(cv::Mat(1, static_cast<int>(store_.last_body().size()), CV_8UC1,
                           const_cast<char*>(store_.last_body().data())),
                   cv::IMREAD_UNCHANGED);
  EXPECT_EQ(stored.cols, 64);
  EXPECT_EQ(stored.rows, 48);
  EXPECT_EQ(stored.channels(), 3);
}

TEST_F(SecondVersionRequests, AnswersEachRequestAsTheTableSays) {
  // A JPEG in a folder outside the image folder, for the cases that must not reach it by absolute
  // or relative path.
  TempDir elsewhere;
  const std::string outside = elsewhere.file("picture.jpg");
  write_file(outside, jpeg_);
  // Each case pairs a body with an expected status and a prefix of the "detail" text. The first
  // case has every source and the upload_url empty, yet it is answered with the image-source
  // message, so that check comes first. An upload answered 201 or 204 still succeeds; 202 gives
  // 500 with the upload server's body in the message. A data-URL prefix, an upper-case scheme and
  // paths outside the folder all fail as image loads.
  const std::vector<std::pair<std::string, std::pair<Json, std::pair<int, std::string>>>> cases = {
      {"both image sources empty, upload_url empty too",
       {request({{"image_url", ""}, {"image_base64", nullptr}, {"upload_url", ""}}),
        {400, "Either image_url or image_base64 must be provided"}}},
      {"upload_url empty",
       {request({{"upload_url", ""}, {"augmentation_configs", Json::object()}}),
        {400, "An upload_url must be provided"}}},
      {"augmentation_configs empty",
       {request({{"augmentation_configs", Json::object()}}),
        {400, "No augmentation configs provided"}}},
      {"augmentation_configs absent",
       {request({{"augmentation_configs", "<absent>"}}),
        {400, "No augmentation configs provided"}}},
      {"a name with a hyphen",
       {request({{"augmentation_configs", {{"dim-light", Json::object()}}}}),
        {400, "Error applying dim-light: Unknown augmentation strategy: dim-light"}}},
      {"a keyword the strategy does not take",
       {request({{"augmentation_configs", {{"blur", {{"radius", 3}}}}}}),
        {400, "Error applying blur: "}}},
      {"an image answered 404",
       {request({{"image_url", harness_.platform.object_url("in/missing.jpg")}}),
        {400, "Failed to load image: "}}},
      {"an upload answered 202",
       {request({{"upload_url", store_.url(202)}}),
        {500, "Failed to upload image. Status: 202. Response: answer 202"}}},
      {"an upload answered 201", {request({{"upload_url", store_.url(201)}}), {200, ""}}},
      {"an upload answered 204", {request({{"upload_url", store_.url(204)}}), {200, ""}}},
      {"a link-local upload",
       {request({{"upload_url", "http://169.254.169.254/x"}}),
        {400, "The upload_url names a link-local address"}}},
      {"Base64 with line breaks and no image_url",
       {request({{"image_url", ""}, {"image_base64", line_broken(base64_of(jpeg_))}}), {200, ""}}},
      {"Base64 with a data-URL prefix",
       {request({{"image_url", nullptr},
                 {"image_base64", "data:image/jpeg;base64," + base64_of(jpeg_)}}),
        {400, "Failed to load image: "}}},
      {"a local path inside the image folder",
       {request({{"image_url", harness_.images.file("local/picture.jpg")}}), {200, ""}}},
      {"a relative escape from the image folder",
       {request({{"image_url", harness_.images.file("local/../..") + outside}}),
        {400, "Failed to load image: "}}},
      {"a local path outside the image folder",
       {request({{"image_url", outside}}), {400, "Failed to load image: "}}},
      {"an upper-case scheme is a path",
       {request({{"image_url", "HTTP://127.0.0.1/picture.jpg"}}),
        {400, "Failed to load image: [Errno 2] No such file or directory"}}},
      {"a GIF",
       {request({{"image_url", nullptr}, {"image_base64", base64_of("GIF89a\x01\x00")}}),
        {400, "Failed to load image: GIF images cannot be decoded"}}},
      {"no boxes", {request({{"image_bboxes", "<absent>"}}), {200, ""}}},
  };
  // Structured bindings take the case name for the trace and the body with its expected outcome.
  for (const auto& [name, expectation] : cases) {
    SCOPED_TRACE(name);
    const auto& [body, outcome] = expectation;
    const odp::HttpResponse response = post(body);
    EXPECT_EQ(response.status, outcome.first) << response.body;
    // For a 200 only "success" is checked; the empty expected text of those cases is never used.
    if (outcome.first == 200) {
      EXPECT_EQ(answer_json(response)["success"], true);
    } else {
      // The detail only has to start with the expected text, so messages whose tail comes from the
      // failure itself, such as "Error applying blur: ", still match.
      EXPECT_TRUE(answer_detail(response).get<std::string>().starts_with(outcome.second))
          << response.body;
    }
  }
}

// Each body breaks the model somewhere, and the answer must be 422 whose first error locates it. A
// missing or non-string upload_url, a box of three numbers, a string inside a box, a non-array
// image_bboxes and a non-object config each give their own path. A top-level array is located at
// "body" alone.
TEST_F(SecondVersionRequests, RefusesBodiesThatDoNotFitTheModelWith422) {
  const std::vector<std::pair<Json, Json>> cases = {
      {request({{"upload_url", "<absent>"}}), Json::array({"body", "upload_url"})},
      {request({{"upload_url", 5}}), Json::array({"body", "upload_url"})},
      {request({{"image_bboxes", Json::array({Json::array({1, 2, 3})})}}),
       Json::array({"body", "image_bboxes", 0})},
      {request({{"image_bboxes", Json::array({Json::array({1, 2, "3", 4})})}}),
       Json::array({"body", "image_bboxes", 0, 2})},
      {request({{"image_bboxes", "none"}}), Json::array({"body", "image_bboxes"})},
      {request({{"augmentation_configs", {{"flip", 1}}}}),
       Json::array({"body", "augmentation_configs", "flip"})},
      {Json::array(), Json::array({"body"})},
  };
  for (const auto& [body, location] : cases) {
    SCOPED_TRACE(body.dump());
    const odp::HttpResponse response = post(body);
    ASSERT_EQ(response.status, 422) << response.body;
    EXPECT_EQ(answer_detail(response)[0]["loc"], location);
  }
  // post_text sends raw text under a JSON content type, so text that is not JSON must also give
  // 422.
  EXPECT_EQ(post_text(service_url(server_, "/augment"), "{not json").status, 422);
}

// The request is sent with Base64 instead of image_url, and upload_url comes from store_ with its
// query holding "secret".
TEST_F(SecondVersionRequests, LogsTheRequestWithoutQueriesOrBase64Text) {
  const std::string base64 = base64_of(jpeg_);
  ASSERT_EQ(post(request({{"image_url", nullptr}, {"image_base64", base64}})).status, 200);
  // Only info-level messages are searched for the line that records the received request.
  const auto lines = logs_.messages(spdlog::level::info);
  const auto received = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Received augmentation request: ");
  });
  ASSERT_NE(received, lines.end());
  EXPECT_EQ(received->find("secret"), std::string::npos) << *received;
  // Neither the query value nor the start of the Base64 text may appear. The Base64 is logged only
  // as its length in the form "<N characters>".
  EXPECT_EQ(received->find(base64.substr(0, 40)), std::string::npos);
  EXPECT_NE(received->find("<" + std::to_string(base64.size()) + " characters>"),
            std::string::npos);
  EXPECT_TRUE(logs_.contains(spdlog::level::info, "Successfully applied augmentation: flip"));
}

// Besides /augment, the service answers fixed JSON on /health and /. An unknown path gets 404, and
// GET on /augment gets 405; both answers carry their reason under "detail".
TEST_F(SecondVersionRequests, ServesHealthRootAndJsonErrorsForOtherPaths) {
  const std::string base = service_url(server_, "");
  const odp::HttpResponse health = odp::http_get(base + "/health");
  EXPECT_EQ(health.body, R"({"status":"healthy","server":"augmentation_server"})");
  EXPECT_EQ(odp::http_get(base + "/").body,
            R"({"message":"Orvane Augmentation Server","version":"1.0.0"})");
  const odp::HttpResponse missing = odp::http_get(base + "/nothing");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(answer_detail(missing), "Not Found");
  const odp::HttpResponse wrong_method = odp::http_get(base + "/augment");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(answer_detail(wrong_method), "Method Not Allowed");
}

}  // namespace
