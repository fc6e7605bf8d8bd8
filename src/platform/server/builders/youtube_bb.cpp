// The "youtube_bb" import pipeline: the box tables are read once; each batch
// of video items is merged with its videos' rows and measured from one
// frame's image header, then written back with its boxes in pixels. The
// tables may hold fractions of the frame or pixels; items store pixels, so
// a box whose four values lie in [0, 1] is scaled by the measured size, and
// an item with such boxes but no size is errored, never written in fractions.

#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"
#include "platform/server/sample_properties.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

namespace ytbb = format_readers::ytbb_track_import;

Json write_back_in_pixels(Json batch, RpcClient& rpc, const std::string& dataset_id,
                          const std::string& version) {
  return write_back_converted(
      std::move(batch), [](Json& item) { ytbb::convert_item_boxes_to_pixels(item); },
      [&](Json convertible) {
        return batch_update_video_items(std::move(convertible), rpc, dataset_id, version);
      });
}

}  // namespace

ODP_SERVER_PIPELINE_BUILDER(get_ytbb_track_import_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(args, [](const ServerPipelineArgs& args,
                                        const std::vector<std::string>& annotation_files) {
    auto details = std::make_shared<const ytbb::YtbbDetails>(
        ytbb::get_youtube_bb_video_frame_details(annotation_files));
    ImportPlan plan;
    plan.batch_size = kVideoBatchSize;
    // Frame sizes as the image files hold them (the Exif orientation is
    // not applied to the boxes either).
    const ytbb::ImageSizeFetch measure = [](const std::string& url) {
      return fetch_image_size(url, ImageOrientation::stored);
    };
    plan.stages.push_back(ImportStage{
        "Add Dataset Items Details", 5, [details, measure](Json batch) {
          return ytbb::add_youtube_bb_dataset_items_details(std::move(batch), *details, measure);
        }});
    plan.update = [rpc = args.rpc, dataset_id = args.dataset_id,
                   version = args.target_version](Json batch) {
      return write_back_in_pixels(std::move(batch), *rpc, dataset_id, version);
    };
    return plan;
  });
}

}  // namespace orvane_data_processing::platform::server
