// The files of the tracking importers: any bytes read as a sequence
// information file, a ground-truth file and a box table give records that
// hold together, or an error of the service's own family (never a crash).

#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "format_readers/common/ini_file.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace mot = odp::format_readers::mot_track_import;
namespace ytbb = odp::format_readers::ytbb_track_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  const std::string_view bytes = odp::fuzzing::as_text(data, size);
  try {
    (void)odp::format_readers::IniFile::parse(bytes);
  } catch (const odp::Error&) {
  }

  // Never raises; every record is whole.
  const mot::GroundTruth truth =
      mot::parse_gt(odp::fuzzing::write_input_file("gt.txt", data, size), "img1");
  for (const auto& [frame, annotations] : truth.frames()) {
    if (annotations.empty()) std::abort();
    for (const mot::MotAnnotation& annotation : annotations) {
      if (annotation.frame != frame) std::abort();
      (void)annotation.to_json(truth.img_dir());
    }
  }

  try {
    const ytbb::YtbbDetails details = ytbb::get_youtube_bb_video_frame_details(
        {odp::fuzzing::write_input_file("boxes_train.csv", data, size)});
    std::int64_t frames = 0;
    for (const auto& [id, video] : details.videos) {
      if (id.empty()) std::abort();
      frames += video.total_frames;
      for (std::int64_t position = 0; position < video.total_frames; ++position) {
        (void)details.frame_annotations(video, static_cast<std::size_t>(position));
      }
    }
    if (frames != static_cast<std::int64_t>(details.rows.size())) std::abort();
  } catch (const odp::Error&) {
  }
  return 0;
}
