/*
 * Counts the draws in the stages, and the ones waiting for an address, under one mutex. It reads
 * the manager's totals inside the same wait and wakes every waiter through one condition variable
 * whenever a stage reports a change.
 */
#include "augment_stream/run_control.hpp"

#include <algorithm>

#include "augment_stream/probability_manager.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

StreamRunControl::StreamRunControl(DynamicProbabilityDistributionManager& manager)
    : manager_(manager) {}

StreamRunControl::Turn StreamRunControl::wait_for_turn(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  Turn turn = Turn::waiting;
  // Example: target 100, 95 confirmed, and 6 draws in the stages of which 2 wait for an address
  // give 95 + 6 - 2 = 99, so one more draw may go. A timeout with neither case returns waiting.
  changed_.wait_until(lock, until, [&] {
    if (manager_.total_generated() >= manager_.target_images()) {
      turn = Turn::target_reached;
    } else if (manager_.total_generated() + draws_in_stages_ - waiting_for_address_ <
               manager_.target_images()) {
      turn = Turn::draw;
    } else {
      return false;
    }
    return true;
  });
  return turn;
}

void StreamRunControl::draw_queued() {
  std::lock_guard lock(mutex_);
  // No notify here: a new draw only narrows the producer's own turn.
  ++draws_in_stages_;
}

bool StreamRunControl::selections_exhausted(
    const std::unordered_set<std::string>& usable_sources) const {
  std::lock_guard lock(mutex_);
  // Fewer absent ids than usable sources cannot cover them all. The set may also hold ids outside
  // usable_sources, so each source is still checked.
  if (usable_sources.empty() || absent_since_success_.size() < usable_sources.size()) return false;
  return std::all_of(usable_sources.begin(), usable_sources.end(),
                     [this](const std::string& id) { return absent_since_success_.count(id) > 0; });
}

bool StreamRunControl::is_unusable(const std::string& source_id) const {
  std::lock_guard lock(mutex_);
  return unusable_.count(source_id) > 0;
}

StreamRunControl::Clock::time_point StreamRunControl::last_publication() const {
  std::lock_guard lock(mutex_);
  return last_publication_;
}

std::int64_t StreamRunControl::draws_in_stages() const {
  std::lock_guard lock(mutex_);
  return draws_in_stages_;
}

void StreamRunControl::wait_for_change(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, until);
}

void StreamRunControl::selection_made(const std::string& source_id, bool absent) {
  {
    std::lock_guard lock(mutex_);
    if (absent) {
      absent_since_success_.insert(source_id);
    } else {
      // One selection that was not absent starts the count over for every source.
      absent_since_success_.clear();
    }
  }
  changed_.notify_all();
}

void StreamRunControl::mark_unusable(const std::string& source_id) {
  {
    std::lock_guard lock(mutex_);
    unusable_.insert(source_id);
  }
  changed_.notify_all();
}

void StreamRunControl::draw_dropped() {
  end_draw();
}

void StreamRunControl::address_wait_started() {
  std::lock_guard lock(mutex_);
  ++waiting_for_address_;
}

void StreamRunControl::address_wait_ended() {
  {
    std::lock_guard lock(mutex_);
    --waiting_for_address_;
  }
  changed_.notify_all();
}

void StreamRunControl::image_published() {
  // Confirmed with the manager before the draw ends, so a producer woken by the notify already
  // sees the new total.
  manager_.confirm_generated();
  {
    std::lock_guard lock(mutex_);
    last_publication_ = Clock::now();
  }
  end_draw();
}

void StreamRunControl::image_not_published() {
  manager_.release_generated();
  end_draw();
}

void StreamRunControl::end_draw() {
  {
    std::lock_guard lock(mutex_);
    --draws_in_stages_;
  }
  changed_.notify_all();
}

}  // namespace orvane_data_processing::augment_stream
