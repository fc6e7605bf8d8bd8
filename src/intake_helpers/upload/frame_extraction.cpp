/*
 * Turns the videos of a COCO-style dataset into frame folders. classify sorts the input paths into
 * one annotation JSON and a video list per split. video_entries_by_name indexes a JSON's "videos"
 * entries by file name, and write_frames decodes one capture into numbered JPEGs.
 * extract_frames_from_videos runs the splits in the order train, val, test, checks each video's
 * annotated fps and frame count against what was decoded, and deletes the video only when
 * extraction looks complete. A set of normalised paths, shared across the splits, stops a video
 * from being handled twice.
 */
#include "intake_helpers/upload/frame_extraction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/text_case.hpp"
#include "intake_helpers/upload/backend_answers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::intake_helpers {
namespace {

constexpr std::array<const char*, 3> kSplits{"train", "val", "test"};

void print_line(const std::string& line) {
  // The flush after every line makes progress visible at once, even when output goes to a pipe.
  std::cout << line << '\n' << std::flush;
}

double number_of(const Json& value, std::string_view key) {
  // Integers and floats are both accepted; anything else is a TypeError naming the key.
  if (!value.is_number()) {
    throw odp::TypeError(fmt::format("'{}' must be a number, not {}", key, odp::to_repr(value)));
  }
  return value.get<double>();
}

struct SplitInputs {
  std::optional<std::string> annotation_json;
  std::vector<std::string> videos;
};

std::map<std::string, SplitInputs> classify(const std::vector<std::string>& file_paths) {
  std::map<std::string, SplitInputs> splits;
  // All three splits are inserted first, so the caller's lookups by split find an entry even when
  // no file matches.
  for (const char* split : kSplits) splits[split];
  for (const std::string& path : file_paths) {
    if (path.ends_with(".json")) {
      const std::string name = ascii_lower(odp::path_basename(path));
      for (const char* split : kSplits) {
        // A JSON joins every split whose name occurs in its lower-cased base name, so
        // "train_val.json" serves both train and val. Within one split, a later JSON in the list
        // replaces an earlier one.
        if (name.find(split) != std::string::npos) splits[split].annotation_json = path;
      }
    } else if (path.ends_with(".mp4")) {
      std::string slashed = path;
      // Backslashes become slashes only for matching; the original path is what gets stored.
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      for (const char* split : kSplits) {
        // Only a split name enclosed by slashes counts, so "training/" or a file named "train.mp4"
        // does not match.
        if (slashed.find(std::string("/") + split + "/") != std::string::npos) {
          splits[split].videos.push_back(path);
        }
      }
    }
  }
  return splits;
}

std::unordered_map<std::string, Json> video_entries_by_name(const std::string& json_path) {
  Json document = odp::read_json_file(json_path);
  if (!document.is_object()) {
    throw odp::TypeError("annotation file '" + json_path + "' does not hold a JSON object");
  }
  std::unordered_map<std::string, Json> entries;
  const auto videos = document.find("videos");
  // With no "videos" key the map is empty, and every video of the split then gets a "not found"
  // warning.
  if (videos == document.end()) return entries;
  if (!videos->is_array()) throw odp::TypeError("'videos' must be a list in '" + json_path + "'");
  for (Json& entry : *videos) {
    const Json& file_name = required_member(entry, "file_name");
    if (!file_name.is_string()) throw odp::TypeError("'file_name' must be a string");
    // A repeated file_name keeps its last entry; entries are moved out of the local document.
    entries.insert_or_assign(file_name.get<std::string>(), std::move(entry));
  }
  return entries;
}

std::string frame_file_name(long long index) {
  // Six-digit zero padding: index 42 gives "000042.jpg"; past 999999 the name just grows longer.
  return fmt::format("{:06d}.jpg", index);
}

// Decodes every frame into `output_dir`; returns (frames read, all written).
std::pair<long long, bool> write_frames(cv::VideoCapture& capture, const std::string& output_dir,
                                        const std::string& video_filename) {
  long long frame_index = 0;
  cv::Mat frame;
  // The loop ends when read fails, either at the end of the stream or, for a capture that never
  // opened, at once with zero frames.
  while (capture.read(frame)) {
    const std::string frame_path = odp::path_join({output_dir, frame_file_name(frame_index)});
    bool written = false;
    try {
      // A frame counts as written only if imwrite succeeds and the file is non-empty; a throw from
      // file_size also counts as a failure.
      written = cv::imwrite(frame_path, frame) && fs::file_size(frame_path) > 0;
    } catch (const std::exception&) {
      written = false;
    }
    if (!written) {
      print_line("Warning: could not write frame " + std::to_string(frame_index) + " of " +
                 video_filename + " to " + frame_path + ".");
      // The index of the first failed frame equals the number of frames written before it.
      return {frame_index, false};
    }
    ++frame_index;
  }
  return {frame_index, true};
}

}  // namespace

void extract_frames_from_videos(const std::vector<std::string>& file_paths) {
  std::map<std::string, SplitInputs> splits = classify(file_paths);
  std::set<std::string> handled_videos;
  for (const char* split : kSplits) {
    const SplitInputs& inputs = splits[split];
    // A split is skipped when it has no JSON or the JSON is no longer on disk.
    if (!inputs.annotation_json || !fs::exists(*inputs.annotation_json)) {
      print_line(std::string("Skipping ") + split + ": no JSON found.");
      continue;
    }
    const std::unordered_map<std::string, Json> video_meta =
        video_entries_by_name(*inputs.annotation_json);

    for (const std::string& video_path : inputs.videos) {
      const std::string video_filename = odp::path_basename(video_path);
      const auto found = video_meta.find(video_filename);
      if (found == video_meta.end()) {
        print_line("Warning: " + video_filename + " not found in " + split + " annotation JSON.");
        continue;
      }
      // One video under two split folders is listed for both splits.
      if (!handled_videos.insert(odp::path_normalize(video_path)).second) continue;

      const Json& entry = found->second;
      // "id" must be present, although its value is not used.
      required_member(entry, "id");
      const Json& expected_frames = required_member(entry, "frames");
      const Json& annotation_fps = required_member(entry, "fps");
      const double expected_count = number_of(expected_frames, "frames");
      const double expected_fps = number_of(annotation_fps, "fps");

      // "data/train/a.mp4" is decoded into the folder "data/train/a".
      const std::string output_dir = odp::path_splitext(video_path).first;
      fs::create_directories(output_dir);

      cv::VideoCapture capture(video_path);
      const double actual_fps = capture.get(cv::CAP_PROP_FPS);
      // The fps check only prints a note; extraction goes on regardless.
      if (std::fabs(actual_fps - expected_fps) > 1.0) {
        print_line("Note: FPS mismatch for " + video_filename +
                   ": Annotation FPS = " + odp::to_text(annotation_fps) +
                   ", Actual FPS = " + odp::to_text(Json(actual_fps)));
      }
      const auto [frame_count, all_written] = write_frames(capture, output_dir, video_filename);
      capture.release();

      print_line("Extracted " + std::to_string(frame_count) + " frames for " + video_filename +
                 " (expected: " + odp::to_text(expected_frames) + ")");
      // The tolerance is ten frames: with 300 expected, 289 extracted differs (11 > 10) but 291
      // does not.
      const bool count_differs =
          std::fabs(static_cast<double>(frame_count) - expected_count) > 10.0;
      if (count_differs) {
        print_line("WARNING: Extracted frame count differs significantly from expected for " +
                   video_filename);
      }
      // A cut or damaged video yields fewer frames than it holds: it stays,
      // so the user keeps what the frames lack.
      if (frame_count == 0 || !all_written || count_differs) {
        print_line("Warning: " + video_filename + " kept, its frames are incomplete.");
        continue;
      }
      // remove returning false means the video vanished meanwhile.
      if (!fs::remove(video_path)) throw odp::FileNotFoundError(video_path);
    }
  }
}

}  // namespace orvane_data_processing::intake_helpers
