#pragma once
// The write-back of the video importers that keep a first frame per video
// ("video_imagenet", "kinetics"): each item's first frame is uploaded to a
// pre-signed address for its `bucket_upload_first_frame_path` and its local
// file removed, then the batch is written back as video items.

#include "core/json.hpp"
#include "platform/server/server_pipeline.hpp"

namespace orvane_data_processing::platform::server {

// `batch`: processed-item entries (or items). An item whose first frame
// cannot be uploaded is marked `status` "errored" and not written back, so
// the partition report counts it; the others get "processed" or "errored"
// from batch_update_video_dataset_items. Local first frames are removed
// whatever became of their upload.
Json upload_first_frames_and_update(Json batch, const ServerPipelineArgs& args);

}  // namespace orvane_data_processing::platform::server
