// Stage two: the rows merged into the video items, with each item's size.

#include <exception>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/video_frames.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"

namespace orvane_data_processing::format_readers::ytbb_track_import {
namespace {

// Keeps the column's number form: a cell from an integer column is cast back to a whole BoxNumber
// (the cast drops any fraction), so 12 is written as 12, not 12.0. Other columns keep the double
// as it is.
BoxNumber corner(double value, CellKind kind) {
  if (kind == CellKind::integer) return BoxNumber::integer(static_cast<std::int64_t>(value));
  return BoxNumber(value);
}

// An empty cell becomes JSON null. Integer and real columns parse the text into a number, and a
// text column breaks out of the switch and returns the text unchanged.
Json presence_json(const std::string& text, CellKind kind) {
  if (text.empty()) return nullptr;
  switch (kind) {
    case CellKind::integer:
      return parse_int(text);
    case CellKind::real:
      return parse_float(text);
    case CellKind::text:
      break;
  }
  return text;
}

bool is_web_address(const std::string& text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// The address to measure an item by: the frame under the greatest key of
// its last file-info entry.
std::optional<std::string> size_probe_address(const Json& item) {
  // Any missing or empty link in the chain gives nullopt, which the caller reads as nothing to
  // measure: no fileInfoResponse list, or no frames object in its last entry.
  const auto responses = item.find("fileInfoResponse");
  if (responses == item.end() || !responses->is_array() || responses->empty()) {
    return std::nullopt;
  }
  const Json& last = responses->back();
  const auto frames = last.find("frames");
  if (frames == last.end() || !frames->is_object() || frames->empty()) return std::nullopt;
  const Json* chosen = nullptr;
  const std::string* greatest = nullptr;
  // Keys are compared as text, not as numbers: with keys "9" and "10", the frame under "9" is
  // chosen.
  for (const auto& [key, frame] : frames->items()) {
    if (greatest == nullptr || key > *greatest) {
      greatest = &key;
      chosen = &frame;
    }
  }
  // A cloudPath is used only when it is an http(s) address; otherwise fileLocation is tried. With
  // neither, the empty string comes back, and the size fetch rejects it with a logged error.
  if (const std::string* cloud_path = frame_text(*chosen, "cloudPath");
      cloud_path != nullptr && is_web_address(*cloud_path)) {
    return *cloud_path;
  }
  if (const std::string* location = frame_text(*chosen, "fileLocation")) return *location;
  return std::string();
}

// Both bounds are inclusive, and anything that is not a JSON number fails, so a box holding a
// string is never treated as fractional.
bool in_unit_range(const Json& value) {
  return value.is_number() && value.get<double>() >= 0.0 && value.get<double>() <= 1.0;
}

}  // namespace

// Cutting at the last underscore keeps ids that contain underscores themselves: "a_b_17.jpg" gives
// "a_b". A name with no underscore is returned whole, extension included.
std::string extract_video_identifier(std::string_view file_name) {
  const std::size_t underscore = file_name.rfind('_');
  return std::string(underscore == std::string_view::npos ? file_name
                                                          : file_name.substr(0, underscore));
}

Json YtbbVideo::fields_json() const {
  return video_details_fields(youtube_id, split_type, total_frames, kFrameRate, duration_seconds());
}

// position is written only on success, so on nullptr the caller's value is untouched. A number
// outside [0, total_frames) counts as no match, which keeps frame_annotations inside the video's
// own rows.
const YtbbVideo* YtbbDetails::find_frame(std::string_view file_name, std::string_view frame_key,
                                         std::size_t& position) const {
  const YtbbVideo* video = videos.find(extract_video_identifier(file_name));
  if (video == nullptr) return nullptr;
  const std::optional<std::int64_t> number = canonical_frame_number(frame_key);
  if (!number || *number < 0 || *number >= video->total_frames) return nullptr;
  position = static_cast<std::size_t>(*number);
  return video;
}

Json YtbbDetails::frame_annotations(const YtbbVideo& video, std::size_t position) const {
  const BoxRow& row = rows[video.first_row + position];
  const auto& kinds = video.corner_kinds;
  // Corners are stored as xmin, xmax, ymin, ymax, so x and y come from slots 0 and 2 and each size
  // is max minus min. For example, xmin 0.2 and xmax 0.6 give x 0.2, width 0.4 and centre x 0.4.
  const BoxNumber x = corner(row.corners[0], kinds[0]);
  const BoxNumber y = corner(row.corners[2], kinds[2]);
  const BoxNumber width = corner(row.corners[1], kinds[1]) - x;
  const BoxNumber height = corner(row.corners[3], kinds[3]) - y;
  const std::string file_name = video.youtube_id + "_" + std::to_string(position) + ".jpg";
  // This one presence value feeds both confidence and visibility below.
  const Json presence = presence_json(texts[row.presence], video.presence_kind);

  Json record = Json::object();
  record["id"] = std::string(row.id.data(), row.id.size());
  record["order"] = position;
  record["file_name"] = file_name;
  record["file_location"] = path_join({video.folder, video.youtube_id, file_name});
  record["bbox"] = Json::array({x.to_json(), y.to_json(), width.to_json(), height.to_json()});
  record["height"] = height.to_json();
  record["width"] = width.to_json();
  record["center"] = Json::array({(x + width.half()).to_double(), (y + height.half()).to_double()});
  record["area"] = (width * height).to_json();
  record["confidence"] = presence;
  record["category"] = texts[row.category];
  record["visibility"] = presence;
  record["segmentation"] = Json::array();
  record["isCrowd"] = Json::array();
  record["masks"] = Json::array();
  return Json::array({std::move(record)});
}

// Each video's annotation map is keyed by position in decimal, "0" to total_frames - 1. Each entry
// holds the same one-record list a matched frame receives.
Json YtbbDetails::videos_json() const {
  Json all = Json::object();
  for (const auto& [id, video] : videos) {
    Json record = video.fields_json();
    Json& annotation = record["annotation"] = Json::object();
    for (std::size_t position = 0; position < static_cast<std::size_t>(video.total_frames);
         ++position) {
      annotation[std::to_string(position)] = frame_annotations(video, position);
    }
    all[id] = std::move(record);
  }
  return all;
}

// Every failure ends in the catch: an empty address, an image with no size, or any std::exception
// thrown by the fetch. The message is logged with addresses redacted, and both sizes come back
// empty; the pair is height first.
std::pair<std::optional<int>, std::optional<int>> get_image_dimensions_from_url(
    const std::string& presigned_url, const ImageSizeFetch& fetch) {
  try {
    if (presigned_url.empty()) throw ValueError("no address to fetch");
    const std::optional<ImageSize> size = fetch(presigned_url);
    if (!size) throw ValueError("cannot identify image file " + redact_url(presigned_url));
    return {size->height, size->width};
  } catch (const std::exception& error) {
    log_error("Error getting image dimensions: %s", redact_urls_in_text(error.what()));
    return {std::nullopt, std::nullopt};
  }
}

// Each item is moved from the by-value batch into its output entry. Every frame found in the
// details gets its annotations replaced, while unmatched frames are logged and left as they are;
// matched ends as the video of the last matched frame. Sizing runs whether or not anything
// matched, and an item is complete only when both height and width were measured.
Json add_youtube_bb_dataset_items_details(Json batch_dataset_items,
                                          const YtbbDetails& frames_details,
                                          const ImageSizeFetch& fetch_image_size) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  log_info("Adding YouTube BB dataset items details for %d items", batch_dataset_items.size());
  Json processed = Json::array();
  for (Json& item : batch_dataset_items) {
    log_debug("Processing YTBB dataset item: %s", redact_urls_in_text(to_text(item)));
    const YtbbVideo* matched = nullptr;
    for_each_item_frame(item, [&](const std::string& frame_key, Json& frame) {
      const auto filename = frame.find("filename");
      require_type(filename != frame.end() && filename->is_string(), "frame filename", "a str");
      const std::string& name = filename->get_ref<const std::string&>();
      std::size_t position = 0;
      const YtbbVideo* video = frames_details.find_frame(name, frame_key, position);
      if (video == nullptr) {
        log_warning("'%s' not found in frames_details", escape_unprintable(name));
        return;
      }
      frame["annotations"] = frames_details.frame_annotations(*video, position);
      matched = video;
      log_debug("File info updated");
    });
    std::optional<int> height;
    std::optional<int> width;
    // nullopt skips the fetch entirely, but an empty address still goes through it and is logged
    // as an error.
    if (const std::optional<std::string> address = size_probe_address(item)) {
      std::tie(height, width) = get_image_dimensions_from_url(*address, fetch_image_size);
    }
    if (matched != nullptr) merge_fields(item, matched->fields_json());
    item["video_height"] = height ? Json(*height) : Json();
    item["video_width"] = width ? Json(*width) : Json();
    processed.push_back(processed_item_entry(std::move(item), height && width));
  }
  return processed;
}

// Boxes are [x, y, width, height], so x and width scale by the item's width and y and height by
// its height. For example, [0.25, 0.5, 0.5, 0.25] at 640 x 480 becomes [160, 240, 320, 120]. A box
// of the wrong length, or with any value outside [0, 1], is taken as already in pixels and
// skipped.
void convert_item_boxes_to_pixels(Json& item) {
  const Json* height = find_key(item, "video_height");
  const Json* width = find_key(item, "video_width");
  const bool sized =
      height != nullptr && width != nullptr && height->is_number() && width->is_number();
  for_each_item_frame(item, [&](const std::string&, Json& frame) {
    const auto annotations = frame.find("annotations");
    if (annotations == frame.end() || !annotations->is_array()) return;
    for (Json& annotation : *annotations) {
      const auto box = annotation.find("bbox");
      if (box == annotation.end() || !box->is_array() || box->size() != 4 ||
          !std::all_of(box->begin(), box->end(), in_unit_range)) {
        continue;
      }
      // The check runs per fractional box, so when it throws, earlier boxes of the same item have
      // already been converted.
      if (!sized) throw ValueError("its frame size is unknown, its boxes are fractions");
      const double w = width->get<double>();
      const double h = height->get<double>();
      const std::array<double, 4> pixels = {
          (*box)[0].get<double>() * w, (*box)[1].get<double>() * h, (*box)[2].get<double>() * w,
          (*box)[3].get<double>() * h};
      // Height, width, centre and area are recomputed from the pixel box and overwrite the
      // fractional values.
      const BoxProperties properties = calculate_bbox_properties(pixels);
      *box = Json::array({pixels[0], pixels[1], pixels[2], pixels[3]});
      annotation["height"] = properties.height;
      annotation["width"] = properties.width;
      annotation["center"] = Json::array({properties.center[0], properties.center[1]});
      annotation["area"] = properties.area;
    }
  });
}

}  // namespace orvane_data_processing::format_readers::ytbb_track_import
