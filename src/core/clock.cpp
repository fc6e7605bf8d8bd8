#include "core/clock.hpp"

#include <thread>

namespace orvane_data_processing {

double SystemClock::now() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_for(Seconds span) {
  std::this_thread::sleep_for(span);
}

bool SystemClock::wait_until(double deadline, const std::function<bool()>& done) {
  // The wait runs on the steady clock, so a wall-clock step does not stretch it.
  const auto steady_deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(deadline - now()));
  std::unique_lock lock(mutex_);
  return wake_.wait_until(lock, steady_deadline, done);
}

void SystemClock::notify_all() {
  // Taking the lock orders the notify after a waiter's check of its condition.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

}  // namespace orvane_data_processing
