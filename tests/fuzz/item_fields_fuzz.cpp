// Dataset items as the backend might send them: every field reader and the
// frame split map end in a value or an error the export's stages catch.

#include <exception>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"
#include "train_export/item_fields.hpp"
#include "train_export/video/frame_split_map.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
using odp::fuzzing::guarded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data, size);
  if (!parsed) return 0;
  odp::Json item = std::move(*parsed);
  for (const char* version : {"v1.0", ""}) {
    guarded([&] { (void)te::get_item_set_type(item, version); });
    guarded([&] { (void)te::get_video_item_set_type(item, version); });
    guarded([&] { (void)te::get_image_annotations(item, version); });
    guarded([&] { (void)te::get_kinetics_annotations(item, version); });
    guarded([&] { (void)te::get_category_name(item, version); });
    guarded([&] { (void)te::get_kinetics_category_name(item, version); });
  }
  guarded([&] { (void)te::get_first_file_info(item); });
  guarded([&] { (void)te::map_frames_to_split(item); });
  if (const odp::Json* location = odp::find_key(item, "fileLocation");
      location != nullptr && location->is_string()) {
    guarded([&] { (void)te::extract_video_name_from_url(location->get<std::string>()); });
  }
  return 0;
}
