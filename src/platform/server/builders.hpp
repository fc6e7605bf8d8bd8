#pragma once
// The thirteen server processing pipeline builders, one per input type, each
// defined in its own file under builders/ so that importers are added
// without touching one another. Each takes the seven arguments by position
// and returns a pipeline that is not started.

#include "platform/server/server_pipeline.hpp"

namespace orvane_data_processing::platform::server {

#define ODP_SERVER_PIPELINE_BUILDER(name)                                           \
  ServerPipeline name([[maybe_unused]] std::shared_ptr<RpcClient> rpc,              \
                      [[maybe_unused]] const std::string& dataset_id,               \
                      [[maybe_unused]] const std::string& target_version,           \
                      [[maybe_unused]] const std::string& action_record_id,         \
                      [[maybe_unused]] const std::string& destination_bucket_alias, \
                      [[maybe_unused]] const std::string& account_number,           \
                      [[maybe_unused]] const std::string& project_id)

// Inside a builder: its seven arguments as one ServerPipelineArgs.
#define ODP_SERVER_PIPELINE_ARGS                                                                   \
  (ServerPipelineArgs{rpc, dataset_id, target_version, action_record_id, destination_bucket_alias, \
                      account_number, project_id})

// Images.
ODP_SERVER_PIPELINE_BUILDER(get_mscoco_server_processing_pipeline);            // "mscoco"
ODP_SERVER_PIPELINE_BUILDER(get_imagenet_server_processing_pipeline);          // "imagenet"
ODP_SERVER_PIPELINE_BUILDER(get_pascalvoc_server_processing_pipeline);         // "pascalvoc"
ODP_SERVER_PIPELINE_BUILDER(get_labelbox_server_processing_pipeline);          // "labelbox"
ODP_SERVER_PIPELINE_BUILDER(get_labelbox_classes_server_processing_pipeline);  // "labelbox_classes"
ODP_SERVER_PIPELINE_BUILDER(get_yolo_server_processing_pipeline);              // "yolo"
ODP_SERVER_PIPELINE_BUILDER(get_unlabelled_server_processing_pipeline);        // "unlabeled"
// Videos.
ODP_SERVER_PIPELINE_BUILDER(get_ytbb_track_import_server_processing_pipeline);  // "youtube_bb"
ODP_SERVER_PIPELINE_BUILDER(get_mot_track_import_server_processing_pipeline);   // "mot"
ODP_SERVER_PIPELINE_BUILDER(get_davis_mask_import_server_processing_pipeline);  // "davis"
ODP_SERVER_PIPELINE_BUILDER(get_clip_class_import_server_processing_pipeline);  // "video_imagenet"
ODP_SERVER_PIPELINE_BUILDER(get_kinetics_server_processing_pipeline);           // "kinetics"
ODP_SERVER_PIPELINE_BUILDER(get_video_mscoco_server_processing_pipeline);       // "mscoco_video"

}  // namespace orvane_data_processing::platform::server
