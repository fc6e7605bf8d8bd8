/*
 * Tests RpcClient against a local platform fixture that serves HTTP, records requests and can
 * script faults, and also tests Session::from_settings. The checks cover a bearer token that is
 * sent but never logged, JSON payloads sent with their key order, and answers that are not JSON
 * objects turning into success-false responses. They also cover transport failures raised as
 * HttpError with status 0, and the backend URL taken from the argument before the environment
 * setting.
 */
#include "platform/rpc_client.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/errors.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "platform/session.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::platform::RpcClient;
using odp::testing::LocalPlatformFixture;
using odp::testing::LogCapture;

TEST(RpcClient, SendsTheBearerTokenWithoutLoggingIt) {
  LocalPlatformFixture platform("s3cret-token");
  platform.write_action("a1", Json{{"action", "export"}});
  LogCapture logs;

  RpcClient with_token(platform.base_url(), "s3cret-token");
  const Json answer = with_token.get("/v1/project/action/a1/details");
  EXPECT_EQ(answer,
            Json::parse(R"({"success": true, "data": {"action": "export"}, "message": ""})"));

  // With no token, the fixture answers with an object marked unauthorized, and the client returns
  // it rather than throwing.
  RpcClient without_token(platform.base_url(), "");
  const Json refused = without_token.get("/v1/project/action/a1/details");
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(refused["message"], "unauthorized");

  // Every captured log line is searched for the token text.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST(RpcClient, PostAndPutSendTheirPayloadAsJson) {
  LocalPlatformFixture platform;
  // A base URL ending in a slash, joined with a path starting with one, still reaches the same
  // path.
  RpcClient client(platform.base_url() + "/", "");  // a trailing slash is harmless
  const Json payload = Json::parse(R"({"zeta": 1, "alpha": "\u00e9"})");
  EXPECT_EQ(client.post("/v2/dataset?projectId=p1", payload,
                        {{"Content-Type", "application/json"}})["success"],
            true);
  client.put("/v1/actions", Json{{"_id", "a1"}, {"stepCode", "DCKR_ACK"}});

  const auto requests = platform.requests();
  // Only the POST appears in requests; the PUT to /v1/actions is recorded among status_updates
  // instead.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/v2/dataset?projectId=p1");
  EXPECT_EQ(requests[0]["body"].dump(), payload.dump());  // key order kept
  ASSERT_EQ(platform.status_updates().size(), 1u);
  EXPECT_EQ(platform.status_updates()[0]["stepCode"], "DCKR_ACK");
}

TEST(RpcClient, AnswersThatAreNotJsonObjectsBecomeFailedResponses) {
  LocalPlatformFixture platform;
  // The scripted 503 has no body, so its message only starts with the status, "HTTP 503".
  platform.set_faults(Json{{"GET /v1/broken", {503}}});
  platform.write_response("GET", "/v1/list", Json::array({1, 2}));
  RpcClient client(platform.base_url(), "");

  const Json empty_body = client.get("/v1/broken");
  EXPECT_EQ(empty_body["success"], false);
  EXPECT_TRUE(empty_body["data"].is_null());
  EXPECT_EQ(empty_body["message"].get<std::string>().rfind("HTTP 503", 0), 0u);

  const Json list_body = client.get("/v1/list");
  EXPECT_EQ(list_body["success"], false);
  // A 200 answer that is a JSON array still fails, with the message "HTTP <status>: <body>".
  EXPECT_EQ(list_body["message"], "HTTP 200: [1, 2]");

  // An object answer is returned as is, whatever the status.
  const Json missing = client.get("/v1/project/action/none/details");
  EXPECT_EQ(missing,
            Json::parse(R"({"success": false, "data": null, "message": "action not found"})"));
}

// The fixture is destroyed first, so its port is closed; status 0 marks that no HTTP answer came
// back.
TEST(RpcClient, TransportFailureThrows) {
  std::string closed_url;
  {
    LocalPlatformFixture platform;
    closed_url = platform.base_url();
  }
  RpcClient client(closed_url, "");
  try {
    client.get("/v1/project/action/a1/details");
    FAIL() << "no error for a closed port";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 0);
  }
}

TEST(Session, TakesTheBackendUrlFromTheArgumentOrTheSetting) {
  ::unsetenv(odp::platform::kBackendUrlSetting);
  // With neither the setting nor an argument, from_settings throws ValueError; when both are
  // given, the argument wins.
  EXPECT_THROW(odp::platform::Session::from_settings(), odp::ValueError);

  ::setenv(odp::platform::kBackendUrlSetting, "http://127.0.0.1:1", 1);
  EXPECT_EQ(odp::platform::Session::from_settings().rpc->base_url(), "http://127.0.0.1:1");
  EXPECT_EQ(odp::platform::Session::from_settings("http://127.0.0.1:2").rpc->base_url(),
            "http://127.0.0.1:2");
  ::unsetenv(odp::platform::kBackendUrlSetting);
}
