// "mscoco_video": one video per item, assembled from its downloaded frames.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "core/thread_pool.hpp"
#include "train_export/item_fields.hpp"
#include "train_export/video/frame_arrivals.hpp"
#include "train_export/video/frame_download.hpp"
#include "train_export/video/json_values.hpp"
#include "train_export/video/path_lock.hpp"
#include "train_export/video/video_assembly.hpp"
#include "train_export/video/video_export.hpp"
#include "train_export/video/video_file_writer.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

constexpr std::size_t kFramesPerWorker = 20;
constexpr std::size_t kMaxFrameWorkers = 50;

struct SavePaths {
  std::string video_name;
  std::string video_path;
  std::string temp_dir;
};

// Removes the item's temporary frame folder however the assembly ends.
class TempDirRemover {
 public:
  explicit TempDirRemover(std::string path) : path_(std::move(path)) {}
  // Failures are logged, not thrown, because a destructor that throws during unwinding would end
  // the program.
  ~TempDirRemover() {
    try {
      if (fs::exists(path_)) fs::remove_all(path_);
    } catch (const std::exception& error) {
      odp::log_warning("Failed to remove temporary directory %s: %s", path_, error.what());
    }
  }
  // Copying is deleted so that one folder is never removed by two owners.
  TempDirRemover(const TempDirRemover&) = delete;
  TempDirRemover& operator=(const TempDirRemover&) = delete;

 private:
  std::string path_;
};

// When get_video_item_set_type yields nothing, the item has no split folder to go into, so the
// whole item fails with TypeError.
std::string item_split(const Json& dataset_item, const std::string& dataset_version) {
  const std::optional<std::string> split = get_video_item_set_type(dataset_item, dataset_version);
  if (!split) throw odp::TypeError("itemSetType must be text, not None");
  return *split;
}

// The names come from the item, so each must stay one path component.
SavePaths save_paths(const FramesInfo& frames_info, const Json& dataset_item,
                     const std::string& base_dataset_path, const std::string& dataset_version) {
  // The first frame's address names the video, so frames_info must not be empty; the caller
  // returns before this when it is.
  const std::string video_stem =
      odp::safe_component(extract_video_name_from_url(frames_info.front().second.cloud_path));
  const std::string split = odp::safe_component(item_split(dataset_item, dataset_version));
  SavePaths paths;
  paths.video_name = video_stem + ".mp4";
  // The video and its temporary frames share the split and stem, for example
  // base/videos/train/clip.mp4 and base/temp_frames/train/clip.
  paths.video_path = odp::safe_join(base_dataset_path, {"videos", split, paths.video_name});
  paths.temp_dir = odp::safe_join(
      base_dataset_path, {"temp_frames", split, odp::path_splitext(paths.video_name).first});
  return paths;
}

// Starts one download per frame on a pool of its own; each outcome goes to
// `arrivals` as it finishes, so the writer can start on the first frames.
void start_frame_downloads(odp::ThreadPool& pool, const FramesInfo& frames_info,
                           const std::string& temp_dir, FrameArrivals& arrivals) {
  odp::log_info("Starting download of %d frames with %d workers", frames_info.size(), pool.size());
  for (const auto& [number, source] : frames_info) {
    // Captured by a name of its own: clang 14 (the fuzz build) cannot
    // capture a structured binding.
    pool.submit([&arrivals, frame_num = number, cloud_path = source.cloud_path,
                 local_path = odp::path_join({temp_dir, frame_file_name(number)})] {
      // Any std::exception is caught below, so a failed frame still reaches deliver, with nullopt
      // as its path. Values are captured by copy but arrivals by reference, so arrivals must
      // outlive the pool.
      std::optional<std::string> path;
      cv::Mat image;
      try {
        if (auto frame = download_and_decode_frame(cloud_path, local_path, frame_num);
            frame && !frame->path.empty()) {
          path = std::move(frame->path);
          image = std::move(frame->image);
        }
      } catch (const std::exception& error) {
        odp::log_error("Failed to process frame %d: %s", frame_num, error.what());
      }
      arrivals.deliver(frame_num, std::move(path), std::move(image));
    });
  }
}

}  // namespace

// Integer division rounds down before the clamp: 10 frames give 0, raised to 1; 100 give 5; 2000
// give 100, capped at 50.
std::size_t frame_pool_size(std::size_t frame_count) {
  return std::clamp<std::size_t>(frame_count / kFramesPerWorker, 1, kMaxFrameWorkers);
}

// fmt pads to six characters and never truncates: 42 gives 000042.jpg and 1234567 gives
// 1234567.jpg.
std::string frame_file_name(std::int64_t frame_num) {
  return fmt::format("{:06d}.jpg", frame_num);
}

FramesInfo get_frames_info(const Json& file_info_list) {
  odp::require_type(file_info_list.is_array(), "fileInfo", "a list");
  FramesInfo frames_info;
  std::unordered_map<std::int64_t, std::size_t> position_of;
  for (const Json& element : file_info_list) {
    odp::require_type(element.is_object(), "fileInfo element", "an object");
    const Json* frames = odp::find_key(element, "frames");
    if (frames == nullptr) continue;
    // Frames here must be a mapping; a list raises TypeError.
    odp::require_type(frames->is_object(), "frames", "an object");
    for (const auto& [frame_key, entry] : frames->items()) {
      odp::require_type(entry.is_object(), "frame entry", "an object");
      const std::optional<std::string> filename = optional_text(entry, "filename");
      const std::optional<std::string> location = optional_text(entry, "fileLocation");
      if (!filename || !location) continue;
      std::int64_t frame_num = 0;
      try {
        // The frame number is parsed from the file name's stem, the part before the extension, not
        // from the mapping key.
        frame_num = odp::parse_int(odp::path_splitext(*filename).first);
      } catch (const odp::ValueError&) {
        odp::log_warning("Invalid frame number in filename: %s",
                         odp::escape_unprintable(*filename));
        continue;
      }
      FrameSource source{*location, *filename};
      if (const auto found = position_of.find(frame_num); found != position_of.end()) {
        frames_info[found->second].second = std::move(source);
      } else {
        position_of.emplace(frame_num, frames_info.size());
        frames_info.emplace_back(frame_num, std::move(source));
      }
    }
  }
  if (frames_info.empty()) odp::log_warning("No valid frames found in dataset_item");
  return frames_info;
}

// Returns true when the video already exists or was written, and false when the item had no
// frames, its path was claimed, no frame arrived or the writer failed.
bool create_video_from_frames_mscoco(const Json& dataset_item, const std::string& base_dataset_path,
                                     const std::string& dataset_version,
                                     ClaimedPaths* claimed_paths) {
  odp::require_type(dataset_item.is_object(), "dataset_item", "a mapping");
  const Json* file_info = odp::find_key(dataset_item, "fileInfo");
  // A missing fileInfo is read as an empty list, so the item is skipped with a warning rather than
  // a TypeError.
  const FramesInfo frames_info = get_frames_info(file_info ? *file_info : Json::array());
  if (frames_info.empty()) {
    odp::log_warning("No frames found for dataset item");
    return false;
  }

  const SavePaths paths = save_paths(frames_info, dataset_item, base_dataset_path, dataset_version);
  if (claimed_paths != nullptr && !claimed_paths->claim(paths.video_path)) {
    odp::log_warning("Skipping video %s - %s is already taken by another item",
                     odp::escape_unprintable(paths.video_name),
                     odp::escape_unprintable(paths.video_path));
    return false;
  }
  // Items whose videos land on the same path run one after the other: the
  // later one finds the video and skips.
  const PathLock video_lock(paths.video_path);
  fs::create_directories(odp::path_dirname(paths.video_path));
  if (fs::exists(paths.video_path)) {
    odp::log_info("Video already exists at: %s, skipping",
                  odp::escape_unprintable(paths.video_path));
    return true;
  }
  // Created before the downloads start, because each worker writes its frame file into it.
  fs::create_directories(paths.temp_dir);
  // Declared after the lock, so the remover runs before the lock is released and the next item on
  // this path never meets a half-removed frame folder.
  const TempDirRemover remove_temp_dir(paths.temp_dir);

  std::vector<std::int64_t> frame_numbers;
  frame_numbers.reserve(frames_info.size());
  for (const auto& [frame_num, source] : frames_info) frame_numbers.push_back(frame_num);
  // arrivals is told every expected frame number before any worker can deliver.
  FrameArrivals arrivals(frame_numbers);
  // Declared last: its workers are joined before the frames and the
  // temporary folder go.
  odp::ThreadPool downloads(frame_pool_size(frames_info.size()));
  start_frame_downloads(downloads, frames_info, paths.temp_dir, arrivals);

  // A false result ends the item before the writer is called; the pool is still joined and the
  // temporary folder removed on the way out.
  if (!arrivals.wait_for_obtained(0)) {
    odp::log_warning("No frames were downloaded for video in temp directory: %s", paths.temp_dir);
    odp::log_error("Failed to download frames for video %s", paths.video_name);
    return false;
  }
  // The writer receives arrivals rather than a finished list, so encoding can begin while later
  // frames are still downloading.
  const bool written = create_video_file(arrivals, paths.video_path, paths.temp_dir, dataset_item);
  // wait_for_all is called after the writer, so the count covers every download that finished.
  odp::log_info("Successfully downloaded %d out of %d frames", arrivals.wait_for_all().size(),
                frames_info.size());
  if (!written) {
    odp::log_error("Failed to create video %s", paths.video_name);
    return false;
  }
  return true;
}

}  // namespace orvane_data_processing::train_export
