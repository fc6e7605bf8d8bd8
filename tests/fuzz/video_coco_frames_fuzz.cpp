// Frame-based COCO video files: any bytes give per-split video records that
// can be written and merged into items, or an error of the service's own
// family for the whole call (never a crash, never a hang).

#include <cstdlib>
#include <string>

#include "core/json_writer.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace frames = odp::framecoco_import;

namespace {

// An item with one frame of every recorded video, located where its frame
// images lie.
odp::Json items_of(const frames::VideoAnnotations& details) {
  odp::Json items = odp::Json::array();
  for (const frames::SplitVideos& videos : details.complete_videos) {
    for (const auto& [name, video] : videos) {
      if (video.annotation.empty()) continue;
      odp::Json frame_map = odp::Json::object();
      frame_map[video.annotation.begin()->first] = {
          {"fileLocation", "data/train/" + name + "/" + name + "_0.jpg"}};
      odp::Json entry = {{"frames", frame_map}};
      items.push_back({{"fileInfoResponse", odp::Json::array({entry})}});
    }
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  // The file's name gives its split; its folder holds the frame folders.
  const std::string path = odp::fuzzing::write_input_file("data/train.json", data, size);

  odp::fuzzing::guarded([&] {
    const frames::VideoAnnotations details = frames::get_video_mscoco_annotations({path});
    odp::fuzzing::require_consistent_totals(details.classwise_stats.to_json());
    if (details.video_count() != details.split("train")->size()) std::abort();
    (void)odp::dump_json(details.complete_videos_json());
    const odp::Json merged =
        frames::add_video_mscoco_dataset_items_details(items_of(details), details);
    (void)odp::dump_json(merged);
  });
  return 0;
}
