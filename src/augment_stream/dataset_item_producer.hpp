#pragma once
// The producer of the streaming pipeline: it asks for the source version's
// items page by page and queues random draws of the items received, each
// draw its own ImageDataItem over the shared record, until the target is
// published. A draw is queued only while the published images and the draws
// still in the stages stay below the target (StreamRunControl).
//
// Paging: page 0 first; once an answer tells the item count, the next pages
// are asked for one at a time while (page + 1) × page size < count, and
// draws come from every item received so far. The page size is the smaller
// of twice the target and the configured one, at least 1.
//
// The run ends with an error instead of spinning when it cannot get to its
// target: the source version has no items, none of its sources can be used
// (refused, not pictures), every usable source had an absent selection
// since the last successful one, or nothing was published within the stall
// time-out. Whatever the end, the upload-address getters are woken so the
// stages drain.

#include <chrono>
#include <functional>

#include "augment_stream/image_data_item.hpp"
#include "augment_stream/paginated_data_manager.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "augment_stream/probability_manager.hpp"
#include "augment_stream/run_control.hpp"
#include "augment_stream/upload_url_manager.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::augment_stream {

struct ProducerBindings {
  PaginatedDataManager& data_manager;
  platform::WorkQueue<ImageDataItem>& dataset_items_queue;
  std::int64_t configured_page_size;  // the KafkaConfig's "page_size"
  const DynamicPipelineConfig& pipeline_config;
  DynamicProbabilityDistributionManager& probability_manager;
  StreamRunControl& control;
  UploadURLManager& upload_url_manager;
  std::chrono::seconds stall_timeout;
  std::function<bool()> stop_requested;  // the pipeline was asked to stop
};

// Runs until the target is published or the run is stopped; throws Error
// when the run cannot get there (see above).
void consume_dataset_items(const ProducerBindings& run);

}  // namespace orvane_data_processing::augment_stream
