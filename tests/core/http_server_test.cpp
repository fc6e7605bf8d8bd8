// The shared HTTP server: error bodies, limits and stopping at any moment.

#include "core/http_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "core/errors.hpp"
#include "core/http_client.hpp"

namespace odp = orvane_data_processing;

namespace {

// Builds a loopback URL from the port the server reports, so it is only meaningful once bind() has
// run.
std::string url(const odp::HttpServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

TEST(HttpServer, FillsOnlyEmptyErrorBodiesAndTurnsExceptionsInto500) {
  odp::HttpServerOptions options;
  // The limit is inclusive: the 1024-byte POST below gets 200 and the 1025-byte one gets 413.
  options.max_payload_bytes = 1024;
  odp::HttpServer server(options);
  server.route("GET", "/throws", [](const httplib::Request&, httplib::Response&) {
    throw std::runtime_error("boom");
  });
  server.route("GET", "/teapot", [](const httplib::Request&, httplib::Response& response) {
    response.status = 418;
    response.set_content("short and stout", "text/plain");
  });
  // Sets a status but no body, so the server fills in a JSON detail from the status text; the
  // teapot route keeps its own body.
  server.route("GET", "/bare",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
  server.route("POST", "/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "text/plain");
  });
  server.bind();
  server.start("TestServer");

  // GET on /echo gives 405 rather than 404 because the path is routed, just not for that method.
  const struct {
    const char* method;
    const char* path;
    std::string body;
    long status;
    std::string answer;
  } cases[] = {
      {"GET", "/throws", "", 500, R"({"detail":"Internal server error: boom"})"},
      {"GET", "/teapot", "", 418, "short and stout"},
      {"GET", "/bare", "", 503, R"({"detail":"Service Unavailable"})"},
      {"GET", "/none", "", 404, R"({"detail":"Not Found"})"},
      {"GET", "/echo", "", 405, R"({"detail":"Method Not Allowed"})"},
      {"POST", "/echo", std::string(1024, 'x'), 200, std::string(1024, 'x')},
      {"POST", "/echo", std::string(1025, 'x'), 413, R"({"detail":"Request Entity Too Large"})"},
  };
  for (const auto& c : cases) {
    // Labels any failing expectation with the method and path of the case.
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const odp::HttpResponse response = odp::http_request(c.method, url(server, c.path), c.body);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.answer);
  }
}

TEST(HttpServer, StopsFromAnyThreadAtAnyMoment) {
  {
    odp::HttpServer never_bound;
    // stop() is allowed before any bind(), and a later bind() then throws Error.
    never_bound.stop();
    EXPECT_THROW(never_bound.bind(), odp::Error);
  }
  // Each round races stop() on another thread against serve(), so the stop lands sometimes before
  // and sometimes after the loop begins; serve() must return and stopped() must be true either
  // way.
  for (int round = 0; round < 20; ++round) {
    odp::HttpServer server;
    server.bind();
    std::thread stopper([&] { server.stop(); });
    server.serve();  // returns whether the stop came before or after the loop began
    stopper.join();
    EXPECT_TRUE(server.stopped());
  }
  odp::HttpServer serving;
  serving.route("GET", "/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("up", "text/plain");
  });
  serving.bind();
  // start() serves on a background thread so this thread can send the request; after stop(),
  // join() waits for that thread.
  serving.start("TestServer");
  EXPECT_EQ(odp::http_get(url(serving, "/")).body, "up");
  serving.stop();
  serving.join();
}

}  // namespace
