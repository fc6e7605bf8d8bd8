/*
 * Keeps virtual time under one mutex and one condition variable. Every change of time, wait count
 * or outside condition wakes all waiters on it.
 */
#include "support/manual_clock.hpp"

namespace orvane_data_processing::testing {

double ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep_for(Seconds span) {
  advance(span.count());
}

bool ManualClock::wait_until(double deadline, const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  ++waits_begun_;
  // Wakes await_waits, which waits on the same condition variable for the new count.
  changed_.notify_all();
  changed_.wait(lock, [&] { return done() || now_ >= deadline; });
  return done();
}

void ManualClock::notify_all() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void ManualClock::advance(double seconds) {
  {
    std::lock_guard lock(mutex_);
    now_ += seconds;
  }
  changed_.notify_all();
}

bool ManualClock::await_waits(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waits_begun_ >= count; });
}

std::size_t ManualClock::waits_begun() const {
  std::lock_guard lock(mutex_);
  return waits_begun_;
}

}  // namespace orvane_data_processing::testing
