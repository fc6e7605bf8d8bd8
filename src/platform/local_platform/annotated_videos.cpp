/*
 * Reads COCO-style annotation files, either plain JSON or the ".json" members of archives opened
 * with libarchive, and collects each listed video's split, file name and distinct annotated frame
 * ids. read_annotated_videos walks the given paths and hands each document's text to add_videos.
 * add_videos appends to one shared list and then drops those videos of that document that gained
 * no frames. annotated_video_frames later picks one video from that list by base name and turns
 * its frame ids into an object keyed by frame id text.
 */
#include "platform/local_platform/annotated_videos.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::platform {
namespace {

bool ends_with_json(std::string_view name) {
  // The size test comes first so substr never starts past the end; a name that is just ".json"
  // also matches.
  return name.size() >= 5 && name.substr(name.size() - 5) == ".json";
}

// The JSON members of an archive, with their names.
std::vector<std::pair<std::string, std::string>> archive_json_members(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> members;
  // The unique_ptr frees the reader on every return, including the early one when opening fails.
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                &archive_read_free);
  // Every format and compression filter libarchive knows is enabled, so zip, tar and compressed
  // tars all go through this same path.
  archive_read_support_format_all(reader.get());
  archive_read_support_filter_all(reader.get());
  // An archive that cannot be opened yields an empty list rather than an error.
  if (archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK) return members;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    // Directories, links and non-JSON entries are skipped; their unread data is passed over by the
    // next header read.
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG || !ends_with_json(name)) {
      continue;
    }
    std::string bytes;
    char buffer[65536];
    la_ssize_t read = 0;
    // Reads the entry in 64 KiB chunks until libarchive returns 0 at the entry's end or a negative
    // value on error.
    while ((read = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(read));
    }
    // A read error ends the walk: members gathered so far are returned and the failing one is
    // dropped.
    if (read < 0) break;
    members.emplace_back(name, std::move(bytes));
  }
  return members;
}

// Frame ids compare as the importer groups them: 3, 3.0 and true == 1 by
// value, texts as texts.
bool same_frame(const Json& a, const Json& b) {
  // Booleans count as 1.0 and 0.0, so true matches 1.
  const auto number = [](const Json& value) {
    return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
  };
  const bool a_number = a.is_number() || a.is_boolean();
  const bool b_number = b.is_number() || b.is_boolean();
  // Example: 3 and 3.0 both become 3.0 and match; "3" against 3 falls through to plain equality
  // and does not.
  if (a_number && b_number) return number(a) == number(b);
  return a == b;
}

void add_videos(const std::string& name, const std::string& text,
                std::vector<AnnotatedVideo>& videos) {
  // Parsing runs without exceptions, so malformed text gives a non-object value and the document
  // is passed over.
  const Json document = Json::parse(text, nullptr, false);
  if (!document.is_object()) return;
  const Json* listed = find_key(document, "videos");
  const Json* annotations = find_key(document, "annotations");
  if (listed == nullptr || !listed->is_array() || annotations == nullptr ||
      !annotations->is_array()) {
    return;
  }
  const std::string split = get_corresponding_split_type(name);
  // Keys are the id's dump() text, so the ids 7 and "7" are distinct videos.
  std::unordered_map<std::string, std::size_t> by_id;  // video id's JSON text -> place
  // Marks where this document's videos begin, so the pruning below filters only them.
  const std::size_t first = videos.size();
  for (const Json& video : *listed) {
    const Json* id = find_key(video, "id");
    if (id == nullptr) continue;
    const Json* file_name = find_key(video, "file_name");
    // A repeated id points the map at the later entry; the earlier one gets no frames and is
    // pruned.
    by_id[id->dump()] = videos.size();
    // A video without file_name is kept under the name "unknown".
    videos.push_back(AnnotatedVideo{split, file_name ? *file_name : Json("unknown"), {}});
  }
  for (const Json& annotation : *annotations) {
    const Json* video_id = find_key(annotation, "video_id");
    const Json* frame_id = find_key(annotation, "frame_id");
    // Annotations lacking a video id or with a missing or null frame id add nothing.
    if (video_id == nullptr || frame_id == nullptr || frame_id->is_null()) continue;
    const auto found = by_id.find(video_id->dump());
    if (found == by_id.end()) continue;
    std::vector<Json>& frames = videos[found->second].frame_ids;
    // A linear search keeps the order of first mention; because same_frame is used, 2 and 2.0 are
    // stored once, in the form seen first.
    const bool seen = std::any_of(frames.begin(), frames.end(),
                                  [&](const Json& known) { return same_frame(known, *frame_id); });
    if (!seen) frames.push_back(*frame_id);
  }
  // Videos without annotations name no frames: they are not kept.
  std::vector<AnnotatedVideo> kept(videos.begin(), videos.begin() + first);
  // Videos from earlier documents were copied over unchanged; only this document's range is
  // filtered.
  for (std::size_t index = first; index < videos.size(); ++index) {
    if (!videos[index].frame_ids.empty()) kept.push_back(std::move(videos[index]));
  }
  videos = std::move(kept);
}

}  // namespace

// A path ending in ".json" is read as text and its split taken from that relative path; any other
// path is opened as an archive and the split comes from each member's name.
std::vector<AnnotatedVideo> read_annotated_videos(const std::string& root,
                                                  const std::vector<std::string>& relative_paths) {
  std::vector<AnnotatedVideo> videos;
  for (const std::string& relative : relative_paths) {
    const std::string path = path_join({root, relative});
    if (ends_with_json(relative)) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      add_videos(relative, text.str(), videos);
      continue;
    }
    for (const auto& [name, text] : archive_json_members(path)) add_videos(name, text, videos);
  }
  return videos;
}

Json annotated_video_frames(const std::vector<AnnotatedVideo>& videos, std::string_view filename,
                            std::string_view cloud_path) {
  // Matching uses base names only, so "train/a.mp4" and "val/a.mp4" are both candidates for
  // "a.mp4".
  const std::string base = path_basename(filename);
  const std::string split = get_corresponding_split_type(std::string(cloud_path));
  const AnnotatedVideo* chosen = nullptr;
  for (const AnnotatedVideo& video : videos) {
    if (!video.file_name.is_string() || path_basename(video.file_name.get<std::string>()) != base) {
      continue;
    }
    // The first match is kept unless a later match has the cloud path's split and the chosen one
    // does not. Example: matches in "val" then "train" for a train cloud path give the train
    // video.
    if (chosen == nullptr || (video.split == split && chosen->split != split)) chosen = &video;
  }
  if (chosen == nullptr) return nullptr;
  Json frames = Json::object();
  for (const Json& frame_id : chosen->frame_ids) {
    // Each frame id becomes a key through to_text, and its value records the annotation file's own
    // file_name.
    frames[to_text(frame_id)] = Json{{"filename", chosen->file_name}};
  }
  return frames;
}

}  // namespace orvane_data_processing::platform
