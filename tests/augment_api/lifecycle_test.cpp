// Start, stop, signals, the exit handler and the idle monitor.

#include <gtest/gtest.h>

#include <thread>

#include "augment_api/augment_api.hpp"
#include "augment_api_core/shutdown_registry.hpp"
#include "augment_api_v2/augment_api_v2.hpp"
#include "core/errors.hpp"
#include "core/http_server.hpp"
#include "service_harness.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_api_v2::AugmentationServer;
using namespace odp::testing;

namespace {

// Builds the [step, status, text] form that status_triples returns.
Json triple(const char* step, const char* status, const std::string& text) {
  return Json::array({step, status, text});
}

// Keeps only the step codes, so a test can check their order.
std::vector<Json> step_codes(const LocalPlatformFixture& platform) {
  std::vector<Json> codes;
  for (const Json& triple : status_triples(platform)) codes.push_back(triple[0]);
  return codes;
}

// Port 0 asks for any free port. The bound port is read back and must appear both in the SUCCESS
// text and in the address registration.
TEST(ServiceStart, ReportsStartRegistersTheBoundPortThenSuccess) {
  ServiceHarness harness;
  {
    AugmentationServer server(harness.session, kActionId, 0, "127.0.0.1", harness.options());
    server.start_server();
    const int port = server.port();
    ASSERT_GT(port, 0);
    const auto triples = status_triples(harness.platform);
    // Start must send exactly two reports: DCKR_PROC, then SUCCESS.
    ASSERT_EQ(triples.size(), 2u);
    EXPECT_EQ(triples[0], triple("DCKR_PROC", "OK", "Starting augmentation server"));
    EXPECT_EQ(triples[1], triple("SUCCESS", "SUCCESS",
                                 "Augmentation server started successfully on 127.0.0.1:" +
                                     std::to_string(port)));
    const auto addresses = address_updates(harness.platform);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].dump(), R"({"id":"srv-1","host":"127.0.0.1","port":)" +
                                       std::to_string(port) +
                                       R"(,"status":"running","isShared":true})");
    server.stop_server();
    // Waits for shutdown after the stop, before the end of the scope destroys the server.
    server.wait_for_shutdown();
  }
  const auto addresses = address_updates(harness.platform);
  ASSERT_EQ(addresses.size(), 2u);
  // The withdrawal sends an empty host and port 0, with status stopped.
  EXPECT_EQ(addresses[1].dump(),
            R"({"id":"srv-1","host":"","port":0,"status":"stopped","isShared":true})");
  // STOPPED must appear exactly once, even though the server is stopped and then destroyed.
  EXPECT_EQ(step_codes(harness.platform), (std::vector<Json>{"DCKR_PROC", "SUCCESS", "STOPPED"}));
}

// Binding a port that occupant already holds makes start_server throw odp::Error.
TEST(ServiceStart, APortInUseIsAnErrorAndNeverASuccess) {
  ServiceHarness harness;
  odp::HttpServer occupant;
  const int taken = occupant.bind();
  AugmentationServer server(harness.session, kActionId, taken, "127.0.0.1", harness.options());
  EXPECT_THROW(server.start_server(), odp::Error);
  const auto triples = status_triples(harness.platform);
  ASSERT_EQ(triples.size(), 2u);
  // The second report is ERROR, no SUCCESS follows, and no address is registered.
  EXPECT_EQ(triples[1][0], "ERROR");
  EXPECT_TRUE(
      triples[1][2].get<std::string>().starts_with("Failed to start augmentation server: "));
  EXPECT_TRUE(address_updates(harness.platform).empty());
  server.wait_for_shutdown();  // no server thread: returns at once
}

// Two threads call stop_server at the same time, but only one of them does the work.
TEST(ServiceStop, TwoConcurrentStopsStopOnce) {
  ServiceHarness harness;
  LogCapture logs;
  {
    AugmentationServer server(harness.session, kActionId, 0, "127.0.0.1", harness.options());
    server.start_server();
    std::thread other([&] { server.stop_server(); });
    server.stop_server();
    other.join();
    server.wait_for_shutdown();
    EXPECT_TRUE(server.is_stopped());
  }
  // One stop log, one STOPPED report and one withdrawal show that the second stop did nothing.
  EXPECT_EQ(logs.count(spdlog::level::info, "Stopping augmentation server..."), 1u);
  EXPECT_EQ(step_codes(harness.platform), (std::vector<Json>{"DCKR_PROC", "SUCCESS", "STOPPED"}));
  EXPECT_EQ(address_updates(harness.platform).size(), 2u);  // running, then stopped
}

// A stop before start leaves only STOPPED. The later start neither reports nor serves.
TEST(ServiceStop, AStopBeforeTheStartMakesTheStartDecline) {
  ServiceHarness harness;
  AugmentationServer server(harness.session, kActionId, 0, "127.0.0.1", harness.options());
  server.stop_server();
  server.start_server();
  server.wait_for_shutdown();
  EXPECT_EQ(step_codes(harness.platform), (std::vector<Json>{"STOPPED"}));
}

// The start pause is 2 s on the test clock, and await_waits(1) returns once start_server is inside
// it. Stopping at that point ends serving without a SUCCESS report.
TEST(ServiceStop, AStopDuringTheStartPauseEndsServingWithoutSuccess) {
  ServiceHarness harness;
  auto options = harness.options();
  options.start_pause_seconds = 2;
  odp::augment_api::AugmentationServer server(harness.session, kActionId, 0, "127.0.0.1", options);
  std::thread starter([&] { server.start_server(); });
  ASSERT_TRUE(harness.clock->await_waits(1));  // bound, serving, pausing
  server.stop_server();
  starter.join();
  server.wait_for_shutdown();
  EXPECT_EQ(step_codes(harness.platform), (std::vector<Json>{"DCKR_PROC", "STOPPED"}));
}

// Calling stop() right after bind() makes serve() return at once.
TEST(ServiceStop, HttpServerStoppedRightAfterTheBindNeverServesAndFreesThePort) {
  odp::HttpServer server;
  const int port = server.bind();
  server.stop();
  server.serve();  // returns at once
  // Binding the same port number again shows that the first server released it.
  odp::HttpServer again(odp::HttpServerOptions{.port = port});
  EXPECT_EQ(again.bind(), port);
}

// One signal stops only the newest started service. The exit handler then stops the remaining one.
TEST(ServiceSignals, ASignalStopsTheNewestServiceAndTheExitHandlerTheRest) {
  ServiceHarness harness;
  // Adds a second action so the two services have distinct ids.
  harness.write_action("srv-2", "srv-2");
  LogCapture logs;
  AugmentationServer older(harness.session, kActionId, 0, "127.0.0.1", harness.options());
  AugmentationServer newer(harness.session, "srv-2", 0, "127.0.0.1", harness.options());
  older.start_server();
  newer.start_server();
  // 15 is SIGTERM's number, which matches the expected log text.
  odp::augment_api_core::deliver_stop_signal(15);
  newer.wait_for_shutdown();
  EXPECT_TRUE(
      logs.contains(spdlog::level::info, "Received signal 15, shutting down gracefully..."));
  EXPECT_TRUE(newer.is_stopped());
  EXPECT_FALSE(older.is_stopped());
  odp::augment_api_core::stop_live_services_at_exit();
  EXPECT_TRUE(older.is_stopped());
  older.wait_for_shutdown();
  // Each of the two services logged its stop once.
  EXPECT_EQ(logs.count(spdlog::level::info, "Stopping augmentation server..."), 2u);
}

// The idle monitor, stepped one 60-second check at a time.
class IdleMonitor : public ::testing::Test {
 protected:
  // Lets the monitor pass `count` more checks and waits until it is waiting
  // for the next one (or has ended).
  void checks(int count) {
    // waits_ counts all the waits let through so far. Each pass waits until the monitor has begun
    // wait number waits_, then advances the clock 60 s to end it.
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(harness_.clock->await_waits(++waits_));
      harness_.clock->advance(60);
    }
  }
  // Returns false once the monitor begins another wait and true once the service is stopped. The
  // spin gives up after about 10 s.
  bool stopped_after_check() {
    // Either the monitor waits again or it has stopped the service.
    for (int spin = 0; spin < 10000 && !server_.is_stopped(); ++spin) {
      if (harness_.clock->waits_begun() > waits_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_.is_stopped()) return false;
    // The stop reports on the monitor's thread; the withdrawal comes last.
    for (int spin = 0; spin < 10000; ++spin) {
      // Waits until the last address update is the stopped one, so later checks can rely on it.
      const auto addresses = address_updates(harness_.platform);
      if (!addresses.empty() && addresses.back()["status"] == "stopped") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  LogCapture logs_;  // first: the platform's and the service's threads log through it
  ServiceHarness harness_;
  AugmentationServer server_{harness_.session, kActionId, 0, "127.0.0.1", harness_.options()};
  // The running count of waits let through, compared against waits_begun().
  std::size_t waits_ = 0;
};

// After 10 checks the idle time is exactly 600 s and the monitor keeps running. The 11th check, at
// 660 s, stops the service.
TEST_F(IdleMonitor, ExactlySixHundredSecondsKeepsRunningMoreStops) {
  server_.start_server();
  checks(10);
  EXPECT_FALSE(stopped_after_check());
  checks(1);
  EXPECT_TRUE(stopped_after_check());
  server_.wait_for_shutdown();
  EXPECT_TRUE(logs_.contains(spdlog::level::info,
                             "No requests received for 10 minutes. Stopping server due to "
                             "inactivity..."));
  EXPECT_EQ(address_updates(harness_.platform).back()["status"], "stopped");
}

// The /health call at 300 s restarts the idle time, but the 422 at 660 s does not. At 900 s the
// idle time is exactly 600 s and the service keeps running. At 960 s the idle time is 660 s and it
// stops.
TEST_F(IdleMonitor, HealthPostponesTheStopAnInvalidBodyDoesNot) {
  server_.start_server();
  checks(5);
  EXPECT_FALSE(stopped_after_check());
  ASSERT_EQ(odp::http_get(service_url(server_, "/health")).status, 200);  // at 300 s
  checks(6);  // 660 s since construction, 360 s since /health
  EXPECT_FALSE(stopped_after_check());
  ASSERT_EQ(post_text(service_url(server_, "/augment"), "[]").status, 422);  // at 660 s
  checks(5);                                                                 // 660 s since /health
  EXPECT_TRUE(stopped_after_check());
}

// The monitor runs from construction, so a service that was never started still stops after 660 s
// idle, reporting only STOPPED.
TEST_F(IdleMonitor, AServiceNeverStartedAlsoStops) {
  checks(11);
  EXPECT_TRUE(stopped_after_check());
  EXPECT_EQ(step_codes(harness_.platform), (std::vector<Json>{"STOPPED"}));
  server_.wait_for_shutdown();
}

}  // namespace
