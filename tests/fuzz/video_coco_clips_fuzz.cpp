// Clip-level COCO video files: any bytes give per-video records that can be
// written and looked up by their frames, or a logged refusal of the file;
// the reader never raises and never crashes.

#include <cstdlib>
#include <string>

#include "core/json_writer.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace clips = odp::coco_clip_import;

namespace {

// One item whose frames are every frame of the video, named as the backend
// serves them: merging it matches each frame that kept a record.
odp::Json item_of(const clips::ClipVideoDetails& video) {
  odp::Json frames = odp::Json::object();
  for (const auto& [key, records] : video.annotation) {
    frames[key] = {{"filename", video.file_name}, {"fileLocation", video.file_location}};
  }
  odp::Json entry = {{"frames", frames}};
  return {{"_id", "item"}, {"fileInfoResponse", odp::Json::array({entry})}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  // The file's folder names its split, as a dataset's annotations folder does.
  const std::string path =
      odp::fuzzing::write_input_file("annotations/instances_train.json", data, size);

  const clips::ClipVideosResult result = clips::get_msococo_videos_details({path});
  odp::fuzzing::require_consistent_totals(result.classwise_stats.to_json());
  const clips::ClipFrameLookup lookup(result.videos_details);
  for (const auto& [key, video] : result.videos_details) {
    if (key != video.split_type + "/" + video.file_name_text) std::abort();
    (void)odp::dump_json(video.to_json());
    for (const auto& [frame_key, records] : video.annotation) {
      const auto match = lookup.find(video.file_name, frame_key, video.split_type);
      // A frame whose boxes were all skipped is not found; any other is.
      if (match.has_value() == records.empty()) std::abort();
      if (match && match->video != &video) std::abort();
    }
    const odp::Json merged =
        clips::add_mscoco_dataset_items_details(odp::Json::array({item_of(video)}), lookup);
    if (merged.size() != 1) std::abort();
    (void)odp::dump_json(clips::matched_frame_annotations(merged[0]["sample_details"], lookup));
  }
  return 0;
}
