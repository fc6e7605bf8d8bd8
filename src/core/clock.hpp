#pragma once
// Time as the services see it, so tests can drive pauses, ticks and limits
// without waiting: wall-clock seconds, a plain sleep, and a wait for a
// deadline that notify_all() cuts short once its condition holds.
//
//   while (!clock.wait_until(clock.now() + 60, [&] { return stopping; })) { ... }
//
// SystemClock is the real one; tests use testing::ManualClock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvane_data_processing {

class Clock {
 public:
  using Seconds = std::chrono::duration<double>;

  virtual ~Clock() = default;

  // Wall-clock seconds since the epoch, with fractions.
  virtual double now() const = 0;
  virtual void sleep_for(Seconds span) = 0;
  // Returns true as soon as `done()` holds (checked on entry and at every
  // notify_all()), false once now() has reached `deadline`.
  virtual bool wait_until(double deadline, const std::function<bool()>& done) = 0;
  // Wakes every wait to check its condition again.
  virtual void notify_all() = 0;
};

class SystemClock final : public Clock {
 public:
  double now() const override;
  void sleep_for(Seconds span) override;
  bool wait_until(double deadline, const std::function<bool()>& done) override;
  void notify_all() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace orvane_data_processing
