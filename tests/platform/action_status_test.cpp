/*
 * Tests JobAction, which fetches an action document from the backend when constructed and sends
 * status updates as PUTs to /v1/actions, along with the redacted_text and masked_text helpers. A
 * ScriptedRpc fakes the backend: backend_serving answers the details GET with a successful
 * wrapping of a document, and each test reads back the recorded calls. LogCapture collects log
 * lines, so tests can check what was logged and that secrets were not.
 */
#include "platform/action_status.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::LogCapture;
using odp::testing::ScriptedRpc;

namespace {

// The smallest usable document has the action name, the service name and the job parameters that
// updates add to.
Json action_document() {
  return Json{{"action", "augment"},
              {"serviceName", "data-processing"},
              {"jobParams", {{"dataset_id", "ds1"}}}};
}

std::shared_ptr<ScriptedRpc> backend_serving(const Json& document) {
  auto rpc = std::make_shared<ScriptedRpc>();
  // The answer is registered under a path prefix; the real request path adds the encoded action id
  // and /details, as the first test checks.
  rpc->answer("GET", "/v1/project/action/", backend_ok(document));
  return rpc;
}

TEST(JobAction, SendsSixKeysAndJobParamsOnlyWithAdditions) {
  LogCapture logs;
  auto rpc = backend_serving(action_document());
  odp::platform::JobAction action(rpc, "a/1");
  // The id "a/1" reaches the path as a%2F1, so a slash in an id cannot add a path segment.
  EXPECT_EQ(rpc->calls().front().path, "/v1/project/action/a%2F1/details");

  // The three updates carry no additions, non-empty additions and empty additions, in that order.
  action.update_status("DCKR_ACK", "ACK", "acknowledged");
  action.update_status("DCKR_PROC", "OK", "started", Json{{"sample_count", 5}});
  action.update_status("SUCCESS", "SUCCESS", "done", Json::object());

  const auto puts = rpc->calls_to("PUT", "/v1/actions");
  ASSERT_EQ(puts.size(), 3u);
  // Without additions, the payload holds exactly six keys in this order: _id, action and
  // serviceName from the document, then stepCode, status and statusDescription.
  EXPECT_EQ(odp::dump_json(puts[0].payload),
            R"({"_id": "a/1", "action": "augment", "serviceName": "data-processing", )"
            R"("stepCode": "DCKR_ACK", "status": "ACK", "statusDescription": "acknowledged"})");
  // Additions are merged into the document's jobParams after its own keys, and the merged object
  // is sent.
  EXPECT_EQ(odp::dump_json(puts[1].payload["jobParams"]),
            R"({"dataset_id": "ds1", "sample_count": 5})");
  // An empty additions object counts as none, so jobParams is left out.
  EXPECT_FALSE(puts[2].payload.contains("jobParams"));
  // The addition stays in the document: a later update with parameters sends it again.
  EXPECT_EQ(action.job_params()["sample_count"], 5);
  // The description of an update is logged at info level.
  EXPECT_TRUE(logs.contains(spdlog::level::info, "started"));
}

TEST(JobAction, FailuresOfAnUpdateAreLoggedRedactedAndSwallowed) {
  struct Case {
    const char* name;
    Json document;
    Json additions;
    const char* logged;
  };
  // Each case either removes a key the update needs or makes the PUT throw; update_status must log
  // the error at err level and return normally.
  Json no_service = action_document();
  no_service.erase("serviceName");
  Json no_params = action_document();
  no_params.erase("jobParams");
  const Case cases[] = {
      {"no service name", no_service, nullptr, "Exception in update_status: 'serviceName'"},
      {"no job parameters to add to", no_params, Json{{"sample_count", 1}},
       "Exception in update_status: 'jobParams'"},
      {"transport failure", action_document(), nullptr,
       "Exception in update_status: refused http://backend/v1/actions"},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    auto rpc = backend_serving(c.document);
    rpc->on("PUT", "/v1/actions", [](const odp::testing::RpcCall&) -> Json {
      // The exception text carries a query with a token; the expected log line ends at
      // /v1/actions, and "secret" must appear in no log line.
      throw odp::HttpError(0, "refused http://backend/v1/actions?token=secret");
    });
    odp::platform::JobAction action(rpc, "a1");
    // A null additions value means none. In the second case the additions need jobParams, which
    // the document lacks.
    EXPECT_NO_THROW(action.update_status("S", "S", "d", c.additions)) << c.name;
    EXPECT_TRUE(logs.contains(spdlog::level::err, c.logged)) << c.name;
    EXPECT_FALSE(logs.contains("secret")) << c.name;
  }
}

TEST(JobAction, ADocumentWithoutDataOrActionFailsConstruction) {
  // Each failed answer says what was wrong, never a bare missing key.
  const std::pair<Json, const char*> refused[] = {
      {Json{{"success", false}}, "action details request failed: no message"},
      {Json{{"success", false}, {"data", nullptr}, {"message", "HTTP 404: not found"}},
       "action details request failed: HTTP 404: not found"},
      {Json{{"success", false}, {"data", nullptr}, {"message", "HTTP 200: <html>"}},
       "action details request failed: HTTP 200: <html>"},
      {Json{{"success", true}, {"data", "text"}}, "action details must be an object"},
  };
  // Construction throws odp::Error built from the answer's message field, with "no message" when
  // it is absent; success with non-object data fails with its own text.
  for (const auto& [answer, text] : refused) {
    auto rpc = std::make_shared<ScriptedRpc>();
    rpc->answer("GET", "/v1/project/action/", answer);
    try {
      odp::platform::JobAction action(rpc, "a1");
      // Reaching this line means construction accepted a bad answer.
      ADD_FAILURE() << answer;
    } catch (const odp::Error& error) {
      EXPECT_STREQ(error.what(), text);
    }
  }
  Json no_action = action_document();
  no_action.erase("action");
  // Under the default key rule, a document without action fails construction with KeyError.
  EXPECT_THROW(odp::platform::JobAction(backend_serving(no_action), "a1"), odp::KeyError);
}

TEST(JobAction, AnOptionalActionIsSentAsNull) {
  Json no_action = action_document();
  no_action.erase("action");
  auto rpc = backend_serving(no_action);
  // With ActionKey::optional, the same document is accepted and its missing action is sent as JSON
  // null.
  odp::platform::JobAction action(rpc, "a1", odp::platform::ActionKey::optional);
  action.update_status("DCKR_PROC", "OK", "started");
  const auto calls = rpc->calls();
  ASSERT_EQ(calls.back().method, "PUT");
  EXPECT_TRUE(calls.back().payload["action"].is_null());
  EXPECT_EQ(calls.back().payload["serviceName"], "data-processing");
}

TEST(RedactedText, DropsQueriesAndUserInfoOfEveryUrl) {
  // Both URLs carry query strings, and the first also carries user info.
  const Json document = {{"jobParams",
                          {{"source_URL", "https://user:pw@host/data.zip?sig=abc"},
                           {"other", "http://h/x?X-Signature=1"}}}};
  const std::string text = odp::platform::redacted_text(document);
  EXPECT_EQ(text.find("sig=abc"), std::string::npos) << text;
  EXPECT_EQ(text.find("pw@"), std::string::npos) << text;
  EXPECT_EQ(text.find("X-Signature"), std::string::npos) << text;
  // Scheme, host and path survive: only the user info and the query are removed.
  EXPECT_NE(text.find("https://host/data.zip"), std::string::npos) << text;
}

TEST(MaskedText, HidesSecretValuesAtAnyDepthAndKeepsTheRest) {
  // Secrets sit nested in an object, at the top level under a mixed-case key, inside an array, and
  // in a signed URL's query.
  const Json params = Json::parse(R"({"kafka_config": {"sasl_plain_password": "pw1",
      "ssl_key_password": "pw2", "bootstrap_servers": "k:9092"}, "API_Token": "t0k",
      "chains": [{"secret": "s3"}], "url": "http://h/x?X-Signature=sig", "password": null})");
  const std::string text = odp::platform::masked_text(params);
  for (const char* hidden : {"pw1", "pw2", "t0k", "s3", "sig"}) {
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;
  }
  // The text writes strings in single quotes and null as None, so the expected fragments use that
  // form.
  EXPECT_NE(text.find("'bootstrap_servers': 'k:9092'"), std::string::npos) << text;
  // A secret-named key whose value is null is still shown, as None.
  EXPECT_NE(text.find("'password': None"), std::string::npos) << text;
}

}  // namespace
