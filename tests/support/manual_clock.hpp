#pragma once
// A Clock that moves only when told: sleep_for() advances it at once, and
// waits end when advance() reaches their deadline or notify_all() finds
// their condition true. Tests step a monitor by waiting for it to wait:
//
//   ManualClock clock(1'000'000.0);
//   ASSERT_TRUE(clock.await_waits(1));   // the monitor's first wait began
//   clock.advance(60);                   // one tick

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "core/clock.hpp"

namespace orvane_data_processing::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start_seconds = 1'700'000'000.0) : now_(start_seconds) {}

  double now() const override;
  void sleep_for(Seconds span) override;
  bool wait_until(double deadline, const std::function<bool()>& done) override;
  void notify_all() override;

  void advance(double seconds);
  // Blocks until wait_until has been entered at least `count` times in all
  // (false after `limit` of real time).
  bool await_waits(std::size_t count,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  std::size_t waits_begun() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  double now_;
  std::size_t waits_begun_ = 0;
};

}  // namespace orvane_data_processing::testing
