// The address lookup when no address is given.

#include "augment_api_core/external_address.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "augment_api_v2/augment_api_v2.hpp"
#include "core/http_server.hpp"
#include "service_harness.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::augment_api_core::get_external_ip;
using namespace odp::testing;
using namespace std::chrono_literals;

namespace {

// Answers GET /<name> as the table needs; /slow holds its answer until the
// test ends.
class LookupStandIn {
 public:
  // Binds a free port and starts serving inside the constructor, so url() can be used at once.
  LookupStandIn() {
    // Builds a handler that captures the status and body by value, so each route keeps its own
    // answer.
    const auto answer = [](int status, std::string body) {
      return [status, body](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, "text/plain");
      };
    };
    server_.route("GET", "/plain", answer(200, "203.0.113.5\n"));
    server_.route("GET", "/v6", answer(200, " 2001:db8::1 "));
    // The body is a valid address, so only the 500 status can cause the fallback.
    server_.route("GET", "/error", answer(500, "203.0.113.5"));
    // The last byte is not valid UTF-8.
    server_.route("GET", "/binary", answer(200, "203.0.113.\xff"));
    server_.route("GET", "/html", answer(200, "<html><body>203.0.113.5</body></html>"));
    // Holds the answer for up to 5 s or until release_ is set, well past the 300 ms timeout the
    // table uses.
    server_.route("GET", "/slow", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 5s, [this] { return release_; });
      response.set_content("203.0.113.5", "text/plain");
    });
    server_.route("GET", "/count", [this](const httplib::Request&, httplib::Response& response) {
      // hits_ is atomic because handlers run on the server's threads while the test reads hits().
      ++hits_;
      response.set_content("198.51.100.9", "text/plain");
    });
    port_ = server_.bind();
    server_.start("LookupStandIn");
  }
  // Releases any held /slow answer first. server_ is destroyed after this body and before mutex_
  // and released_, which are declared earlier, so a waiting handler still finds them.
  ~LookupStandIn() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int hits() const { return hits_; }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::atomic<int> hits_{0};
  odp::HttpServer server_;
  int port_ = 0;
};

// Each case expects either the address, or "localhost" with exactly one warning that contains the
// given text.
TEST(ExternalAddress, TakesOnlyAnAddressAndFallsBackToLocalhost) {
  LookupStandIn lookup;
  const struct {
    std::string url;
    std::string expected;
    std::string warning;  // part of the warning, "" for none
  } cases[] = {
      {lookup.url("/plain"), "203.0.113.5", ""},
      {lookup.url("/v6"), "2001:db8::1", ""},
      {lookup.url("/error"), "localhost", "HTTP 500"},
      {lookup.url("/binary"), "localhost", "not valid UTF-8"},
      {lookup.url("/html"), "localhost", "not an IP address"},
      {lookup.url("/slow"), "localhost", "Failed to get external IP: "},
      {"http://192.0.2.1/ip", "localhost", "must be https"},
      {"ftp://127.0.0.1/ip", "localhost", "must be https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LogCapture logs;
    // 300 ms is the timeout passed to the lookup, so /slow ends in the "Failed to get external IP:
    // " warning.
    EXPECT_EQ(get_external_ip(c.url, 300ms), c.expected);
    const auto warnings = logs.messages(spdlog::level::warn);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
      // Every fallback warning must end with ", using localhost".
      EXPECT_TRUE(warnings[0].ends_with(", using localhost")) << warnings[0];
    }
  }
}

// A given address skips the lookup, while an empty one queries the lookup URL exactly once.
TEST(ExternalAddress, IsAskedOnlyWhenNoAddressIsGiven) {
  LookupStandIn lookup;
  ServiceHarness harness;
  auto options = harness.options();
  options.external_ip_url = lookup.url("/count");
  {
    odp::augment_api_v2::AugmentationServer given(harness.session, kActionId, 0, "10.1.2.3",
                                                  options);
    EXPECT_EQ(given.ip(), "10.1.2.3");
  }
  // The first server, destroyed at the closing brace, made no request.
  EXPECT_EQ(lookup.hits(), 0);
  odp::augment_api_v2::AugmentationServer looked_up(harness.session, kActionId, 0, "", options);
  EXPECT_EQ(looked_up.ip(), "198.51.100.9");
  EXPECT_EQ(lookup.hits(), 1);
}

}  // namespace
