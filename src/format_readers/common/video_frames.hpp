#pragma once
// The walk every video merger makes over an item's frames: each entry of
// `fileInfoResponse` (a list; absent counts as empty), each (frame key,
// frame entry) of the entry's `frames` map in its order. An entry whose
// `frames` is not a map is passed over; an item, entry or frame entry that
// is not a map fails with TypeError.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

// Calls visit(frame_key, frame_entry) for every frame of the item. Returns
// false, visiting nothing, when `fileInfoResponse` is no list or an empty
// one.
template <typename Visit>
bool for_each_item_frame(Json& item, Visit&& visit) {
  require_type(item.is_object(), "dataset item", "a mapping");
  const auto responses = item.find("fileInfoResponse");
  if (responses == item.end() || !responses->is_array() || responses->empty()) return false;
  for (Json& entry : *responses) {
    require_type(entry.is_object(), "fileInfoResponse entry", "a mapping");
    const auto frames = entry.find("frames");
    if (frames == entry.end() || !frames->is_object()) continue;
    for (auto& [frame_key, frame] : frames->items()) {
      require_type(frame.is_object(), "frame entry", "a mapping");
      visit(static_cast<const std::string&>(frame_key), frame);
    }
  }
  return true;
}

// The frame entry's text value under `key`, or nullptr when absent, null or
// not text.
inline const std::string* frame_text(const Json& frame, const char* key) {
  const auto found = frame.find(key);
  return found != frame.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                    : nullptr;
}

// The path part of a frame's location: for an http(s) URL its path (a
// signed query may hold "/"), else the text itself.
std::string location_path(std::string_view location);

// The frame number a frame key names when it is written the way the
// importers write frame numbers: decimal, without leading zeros ("0", "12";
// not "012", "+1" or "1.0").
std::optional<std::int64_t> canonical_frame_number(std::string_view key);

}  // namespace orvane_data_processing::format_readers
