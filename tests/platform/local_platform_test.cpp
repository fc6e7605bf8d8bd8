/*
 * Exercises the local platform's HTTP server through LocalPlatformFixture, which runs it on a
 * temporary root and exposes what it records. Status updates on PUT /v1/actions land verbatim in
 * status_updates.jsonl. Objects are stored and served under /objects through signed URLs. Other
 * backend paths are answered from scripted faults, custom routes, response files or a plain
 * success, and those calls are kept in requests(). An optional bearer token guards backend paths
 * but not objects. Item pages are read from datasets/<id>/<version>/items.json, whose parsed copy
 * is kept or reread according to the file's age and write time.
 */
#include "platform/local_platform/local_platform.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/http_client.hpp"
#include "core/json_writer.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::platform::RouteRequest;
using odp::platform::RouteResponse;
using odp::testing::LocalPlatformFixture;

TEST(LocalPlatform, RecordsStatusUpdatesAsReceivedWithTheirKeyOrder) {
  LocalPlatformFixture platform;
  const std::string update =
      R"({"_id": "a1", "action": "export", "serviceName": "svc", "stepCode": "DCKR_ACK", )"
      R"("status": "ACK", "statusDescription": "Caf\u00e9", "jobParams": {"z": 1, "a": 2.0}})";
  const auto response = odp::http_request("PUT", platform.base_url() + "/v1/actions", update,
                                          {{"Content-Type", "application/json"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(odp::parse_json(response.body)["success"], true);

  const std::string recorded = odp::testing::read_file(platform.root() + "/status_updates.jsonl");
  EXPECT_EQ(recorded, update + "\n");
  // Status updates are not added to requests().
  EXPECT_TRUE(platform.requests().empty());
}

TEST(LocalPlatform, StoresAndServesObjects) {
  LocalPlatformFixture platform;
  // The explicit length 9 is needed because the literal starts with a NUL byte.
  const std::string bytes("\x00\xff binary", 9);
  const std::string url = platform.object_url("ds 1/frames/0001.jpg");
  // The space in ds 1 is percent-encoded in the URL, while read_object and uploads() use the plain
  // path.
  EXPECT_NE(url.find("/objects/ds%201/frames/0001.jpg?X-Signature="), std::string::npos) << url;

  EXPECT_EQ(odp::http_put_bytes(url, bytes).status, 200);
  EXPECT_EQ(platform.read_object("ds 1/frames/0001.jpg"), bytes);
  const auto fetched = odp::http_get(url);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, bytes);
  // The bytes are no image, so the type follows the .jpg name.
  EXPECT_EQ(fetched.headers.at("content-type"), "image/jpeg");
  ASSERT_EQ(platform.uploads().size(), 1u);
  EXPECT_EQ(platform.uploads()[0], (Json{{"path", "ds 1/frames/0001.jpg"}, {"bytes", 9}}));

  EXPECT_EQ(odp::http_get(platform.object_url("absent.jpg")).status, 404);
}

TEST(LocalPlatform, RefusesObjectPathsThatLeaveTheStore) {
  LocalPlatformFixture platform;
  odp::testing::write_file(platform.root() + "/actions/secret.json", "{}");
  // Each path decodes, through %2e or %2f, to one that climbs out of objects/. Each must get 400
  // for both PUT and GET. secret.json exists so that a GET that did get out would find a file to
  // serve.
  for (const char* path : {"/objects/%2e%2e/escape.txt", "/objects/a/%2e%2e/%2e%2e/escape.txt",
                           "/objects/..%2factions%2fsecret.json"}) {
    const std::string url = platform.base_url() + path;
    EXPECT_EQ(odp::http_put_bytes(url, "x").status, 400) << path;
    EXPECT_EQ(odp::http_get(url).status, 400) << path;
  }
  EXPECT_FALSE(fs::exists(platform.root() + "/escape.txt"));
  EXPECT_TRUE(platform.uploads().empty());
}

TEST(LocalPlatform, TokenGuardsBackendPathsButNotObjects) {
  // With a token, objects stay open but backend paths need the matching bearer. A 404 for the
  // right token means the check passed and only action a1 was missing.
  LocalPlatformFixture platform("t0ken");
  const std::string url = platform.put_object("a.txt", "hello");
  EXPECT_EQ(odp::http_get(url).status, 200);

  const std::string details = platform.base_url() + "/v1/project/action/a1/details";
  EXPECT_EQ(odp::http_get(details).status, 401);
  EXPECT_EQ(odp::http_request("GET", details, "", {{"Authorization", "Bearer wrong"}}).status, 401);
  EXPECT_EQ(odp::http_request("GET", details, "", {{"Authorization", "Bearer t0ken"}}).status, 404);
  EXPECT_EQ(odp::http_request("PUT", platform.base_url() + "/v1/actions", "{}").status, 401);
  EXPECT_TRUE(platform.status_updates().empty());
}

TEST(LocalPlatform, FaultsAreAnsweredInOrderThenServiceResumes) {
  LocalPlatformFixture platform;
  const std::string url = platform.put_object("a.txt", "hello");
  // Faults are keyed by method and path without the query. Each listed status is answered once, in
  // order, and after that the object is served again.
  platform.set_faults(Json{{"GET /objects/a.txt", {503, 404}}});
  std::vector<long> statuses;
  for (int n = 0; n < 3; ++n) statuses.push_back(odp::http_get(url).status);
  EXPECT_EQ(statuses, (std::vector<long>{503, 404, 200}));
}

TEST(LocalPlatform, AnswersOtherBackendPathsFromFilesOrWithPlainSuccess) {
  LocalPlatformFixture platform;
  platform.write_response("POST", "/v2/dataset",
                          Json::parse(R"({"success": true, "data": {"_id": "d9"}})"));
  const std::string base = platform.base_url();

  // The response file for POST /v2/dataset also answers a call that carries a query string.
  auto created = odp::http_request("POST", base + "/v2/dataset?projectId=p1", R"({"name": "x"})");
  EXPECT_EQ(odp::parse_json(created.body)["data"]["_id"], "d9");
  auto plain = odp::http_request("PATCH", base + "/v2/dataset/item/update", "not json");
  EXPECT_EQ(odp::parse_json(plain.body),
            Json::parse(R"({"success": true, "data": {}, "message": ""})"));
  // Of these three calls, only the first two are recorded, not the GET that got 404.
  EXPECT_EQ(odp::http_get(base + "/v2/unknown").status, 404);

  const auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(
      requests[0],
      Json::parse(
          R"({"method": "POST", "path": "/v2/dataset?projectId=p1", "body": {"name": "x"}})"));
  // A body that does not parse is recorded as a string. A JSON body is recorded parsed, with the
  // path kept together with its query.
  EXPECT_EQ(requests[1]["body"], "not json");
}

TEST(LocalPlatform, CustomRoutesSeeTheRequestAndComeFirst) {
  LocalPlatformFixture platform;
  // The route was added for /v2/upload/presigned yet answers /v2/upload/presigned/batch. Its
  // handler gets the parsed query and the store's root.
  platform.server().add_route(
      "POST", "/v2/upload/presigned", [](const RouteRequest& request, const std::string& root) {
        Json data = Json::object();
        data["count"] = odp::parse_json(request.body)["count"];
        data["kind"] = request.query.at("kind");
        data["root_known"] = !root.empty();
        return RouteResponse{201, odp::dump_json(Json{{"success", true}, {"data", data}})};
      });
  const auto answer = odp::http_request(
      "POST", platform.base_url() + "/v2/upload/presigned/batch?kind=image", R"({"count": 3})");
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(odp::parse_json(answer.body)["data"],
            Json::parse(R"({"count": 3, "kind": "image", "root_known": true})"));
  // A request answered by a custom route is still recorded.
  EXPECT_EQ(platform.requests().size(), 1u);
}

TEST(LocalPlatform, PagesItemsAndSeesTheItemFileChange) {
  LocalPlatformFixture platform;
  const std::string base = platform.base_url() + "/v2/dataset/item/";
  const std::string dataset = "datasetId=ds1&datasetVersion=v1.0";
  const std::string items_file = platform.root() + "/datasets/ds1/v1.0/items.json";
  // Item files are kept parsed once they are older than a second: date them
  // back so that the kept copy is what gets served.
  const auto write_items_dated = [&](const Json& items, std::chrono::hours age) {
    platform.write_items("ds1", "v1.0", items);
    fs::last_write_time(items_file, fs::file_time_type::clock::now() - age);
  };
  const auto data_of = [](const std::string& url) {
    const auto answer = odp::http_get(url);
    EXPECT_EQ(answer.status, 200) << url;
    return odp::parse_json(answer.body)["data"];
  };
  const auto page = [&](const std::string& number, const std::string& size) {
    return data_of(base + "page?" + dataset + "&pageNumber=" + number + "&pageSize=" + size);
  };

  write_items_dated(Json{{{"n", 0}}, {{"n", 1}}, {{"n", 2}}}, std::chrono::hours(2));
  EXPECT_EQ(data_of(base + "count?" + dataset)["count"], 3);
  // Page 1 of size 2 starts at offset 2, leaving only n:2.
  EXPECT_EQ(page("1", "2")["items"], Json::parse(R"([{"n": 2}])"));
  EXPECT_EQ(page("2", "2")["items"], Json::array());
  // The largest 64-bit page number times a page size of 4 would overflow. The answer must still be
  // 200, with no items.
  EXPECT_EQ(page("9223372036854775807", "4")["items"], Json::array());
  // A page served twice is whole both times: the kept items stay intact.
  EXPECT_EQ(page("0", "2")["items"], Json::parse(R"([{"n": 0}, {"n": 1}])"));
  EXPECT_EQ(page("0", "2")["items"], Json::parse(R"([{"n": 0}, {"n": 1}])"));

  // Same size, another time: the rewrite is served.
  write_items_dated(Json{{{"n", 7}}, {{"n", 8}}, {{"n", 9}}}, std::chrono::hours(1));
  // The rewrite has the same size, but its one-hour date differs from the earlier two-hour one,
  // and that is enough for it to be served.
  EXPECT_EQ(page("0", "2")["items"], Json::parse(R"([{"n": 7}, {"n": 8}])"));
  // Written just now: served as written, and again after a same-size rewrite.
  platform.write_items("ds1", "v1.0", Json{{{"n", 5}}});
  EXPECT_EQ(data_of(base + "count?" + dataset)["count"], 1);
  // This file is under a second old, so it is read again even though its size has not changed.
  platform.write_items("ds1", "v1.0", Json{{{"n", 6}}});
  EXPECT_EQ(page("0", "2")["items"], Json::parse(R"([{"n": 6}])"));

  fs::remove(items_file);
  // Once the item file is gone, count answers 404.
  EXPECT_EQ(odp::http_get(base + "count?" + dataset).status, 404);
}
