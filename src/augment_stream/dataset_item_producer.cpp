#include "augment_stream/dataset_item_producer.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait of the loop lasts before the stop and stall tests.
constexpr std::chrono::milliseconds kSlice{200};

struct Source {
  ItemRecord record;
  std::string id;
};

class Producer {
 public:
  explicit Producer(const ProducerBindings& run) : run_(run) {}

  void run() {
    const DynamicPipelineConfig& config = run_.pipeline_config;
    log_info("Starting dataset items consumer for dynamic pipeline");
    log_info("Target images: %d", config.total_new_images);
    const std::int64_t page_size =
        std::max<std::int64_t>(1, std::min(config.total_new_images * 2, run_.configured_page_size));
    run_.data_manager.set_page_size(page_size);
    request(0);
    while (true) {
      // Asked to stop, or the pipeline is being torn down (its queues close).
      if (run_.stop_requested() || run_.dataset_items_queue.closed()) {
        log_info("Stop requested: the dataset items consumer ends");
        break;
      }
      if (run_.probability_manager.is_complete()) break;
      take_pages();
      if (!can_draw()) continue;
      const StreamRunControl::Turn turn = run_.control.wait_for_turn(Clock::now() + kSlice);
      if (turn == StreamRunControl::Turn::draw) {
        draw();
      } else if (turn != StreamRunControl::Turn::waiting) {
        break;
      }
    }
    log_info("Dataset items consumption complete. Signaling pipeline termination.");
  }

 private:
  void request(std::int64_t page) {
    const DynamicPipelineConfig& config = run_.pipeline_config;
    last_request_ = Clock::now();
    last_request_failed_ = !run_.data_manager.request_page(
        page, config.dataset_id, config.augmentation_id, config.source_version);
    if (!last_request_failed_) next_page_ = std::max(next_page_, page + 1);
  }

  // Takes what answers have come (waiting for one while no source is there:
  // that wait paces the loop) and asks for the next page once the last one
  // is answered.
  void take_pages() {
    const std::int64_t page_size = run_.data_manager.page_size();
    const auto total = run_.data_manager.total_items();
    const bool pending = !run_.data_manager.pending_requests().empty();
    if (pending || !total || sources_.empty()) {
      const auto wait = sources_.empty() ? kSlice : std::chrono::milliseconds(0);
      for (ItemRecord& record :
           run_.data_manager.check_for_responses(run_.pipeline_config.augmentation_id, wait)) {
        Source source{record, ImageDataItem(record).id()};
        run_.probability_manager.add_available_image(source.id);
        usable_ids_.insert(source.id);
        sources_.push_back(std::move(source));
        ++received_;
      }
    }
    const bool more_pages = total && next_page_ * page_size < *total;
    if (!pending && more_pages &&
        (!last_request_failed_ || Clock::now() - last_request_ > retry_pause())) {
      request(next_page_);
    }
  }

  // Whether a draw may be made now; throws when the run cannot reach its
  // target. Draws still in the stages may yet publish, so the run gives up
  // only once none is left (it draws no more meanwhile).
  bool can_draw() {
    const DynamicPipelineConfig& config = run_.pipeline_config;
    const auto total = run_.data_manager.total_items();
    const bool pending = !run_.data_manager.pending_requests().empty();
    // A request that failed to go out is asked for again after a pause.
    if (!pending && !total && Clock::now() - last_request_ > retry_pause()) request(0);
    check_stall();
    drop_unusable();
    const bool all_pages_in =
        total && !pending && next_page_ * run_.data_manager.page_size() >= *total;
    if (!all_pages_in) return !sources_.empty();  // the wait for an answer paced this pass
    std::string why;
    if (received_ == 0) {
      why = "The source version has no items: dataset " + config.dataset_id + ", version " +
            config.source_version;
    } else if (sources_.empty()) {
      why = "None of the " + std::to_string(received_) +
            " source images can be augmented (each was refused or is no picture); " + progress();
    } else if (run_.control.selections_exhausted(usable_ids_)) {
      why = "No augmentation can be selected for any of the " + std::to_string(usable_ids_.size()) +
            " source images any more; " + progress();
    } else {
      return true;
    }
    if (run_.control.draws_in_stages() > 0) {
      run_.control.wait_for_change(Clock::now() + kSlice);
      return false;
    }
    // The last draws may have reached the target since the loop looked: a
    // publication is counted before its draw leaves the stages.
    if (run_.probability_manager.is_complete()) return false;
    throw Error(why);
  }

  void check_stall() const {
    if (Clock::now() - run_.control.last_publication() > run_.stall_timeout) {
      throw Error("No new image was published for " + std::to_string(run_.stall_timeout.count()) +
                  " seconds; " + progress());
    }
  }

  void drop_unusable() {
    const auto unusable = [this](const Source& source) {
      return run_.control.is_unusable(source.id);
    };
    if (std::none_of(sources_.begin(), sources_.end(), unusable)) return;
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(), unusable), sources_.end());
    usable_ids_.clear();
    for (const Source& source : sources_) usable_ids_.insert(source.id);
  }

  void draw() {
    const auto index = static_cast<std::size_t>(
        random_source().uniform_int(0, static_cast<std::int64_t>(sources_.size()) - 1));
    const Source& source = sources_[index];
    run_.control.draw_queued();
    try {
      run_.dataset_items_queue.put(ImageDataItem(source.record));
    } catch (...) {
      run_.control.draw_dropped();
      throw;
    }
    log_debug("Queued item %s", source.id);
    run_.probability_manager.add_available_image(source.id);
  }

  std::chrono::seconds retry_pause() const {
    return std::chrono::seconds(std::max<std::int64_t>(1, run_.data_manager.retry_delay()));
  }

  std::string progress() const {
    return std::to_string(run_.probability_manager.total_generated()) + " of " +
           std::to_string(run_.probability_manager.target_images()) + " images published";
  }

  const ProducerBindings& run_;
  std::vector<Source> sources_;  // usable ones; an item received twice is held twice
  std::unordered_set<std::string> usable_ids_;
  std::size_t received_ = 0;
  std::int64_t next_page_ = 0;
  Clock::time_point last_request_;
  bool last_request_failed_ = false;
};

}  // namespace

void consume_dataset_items(const ProducerBindings& run) {
  // However the producer ends, no stage may go on waiting for an address.
  struct WakeGetters {
    UploadURLManager& manager;
    ~WakeGetters() { manager.stop_waiting(); }
  } wake{run.upload_url_manager};
  Producer(run).run();
}

}  // namespace orvane_data_processing::augment_stream
