#pragma once
// What the producer and the stages of one streaming run share besides the
// probability manager: how many draws are in the stages, which sources can
// no longer give a new image, and when an image was last published.
//
// The producer queues a draw only while the published images and the draws
// still in the stages stay below the target, so exactly the target is
// published and no work is done for images that cannot count. Draws whose
// stage is waiting for an upload address do not hold a place: answers are
// not tied to requests, so a lost answer is made up for by the next draw's
// request instead of stalling the run. Every draw ends exactly once: dropped
// by a stage, or once its new image is published (confirmed) or given up
// (released).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace orvane_data_processing::augment_stream {

class DynamicProbabilityDistributionManager;

class StreamRunControl {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Turn { draw, target_reached, waiting };

  explicit StreamRunControl(DynamicProbabilityDistributionManager& manager);
  StreamRunControl(const StreamRunControl&) = delete;
  StreamRunControl& operator=(const StreamRunControl&) = delete;

  // The producer's side.
  // Waits until a draw may be queued or the target is confirmed, at most
  // until `until` (then `waiting`).
  Turn wait_for_turn(Clock::time_point until);
  void draw_queued();
  // Every usable source had an absent selection since the last successful
  // one (selections can no longer give a new image).
  bool selections_exhausted(const std::unordered_set<std::string>& usable_sources) const;
  bool is_unusable(const std::string& source_id) const;
  // When the last image was published, or the run started.
  Clock::time_point last_publication() const;
  std::int64_t draws_in_stages() const;
  // Waits for any change reported by the stages, at most until `until`.
  void wait_for_change(Clock::time_point until);

  // The stages' side.
  void selection_made(const std::string& source_id, bool absent);
  // A source whose image cannot be had (refused with a 4xx status, not a
  // picture, too large): it is drawn no more.
  void mark_unusable(const std::string& source_id);
  // The draw ends without a new image.
  void draw_dropped();
  void address_wait_started();
  void address_wait_ended();
  // The draw's new image was published: it counts against the target.
  void image_published();
  // The draw's reserved new image will not be published; its place is free.
  void image_not_published();

 private:
  void end_draw();

  DynamicProbabilityDistributionManager& manager_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::int64_t draws_in_stages_ = 0;
  std::int64_t waiting_for_address_ = 0;
  std::unordered_set<std::string> absent_since_success_;
  std::unordered_set<std::string> unusable_;
  Clock::time_point last_publication_ = Clock::now();
};

}  // namespace orvane_data_processing::augment_stream
