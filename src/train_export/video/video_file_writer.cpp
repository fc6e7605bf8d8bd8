/*
 * Builds one video from numbered frame images. frames_in_order turns the listed and delivered
 * frame numbers into one ascending list without repeats. write_and_check takes the video's size
 * from the first arrival that decodes and asks codec_probe for the writer's parameters. It then
 * encodes through OrderedFrameLoader, which decodes up to eight frames ahead on a small pool, and
 * FrameSequenceWriter, which stands the last good frame in for each unusable one. The result goes
 * to a temporary file, is reopened to confirm it holds frames, and is moved onto video_path
 * without replacing a file already there; both create_video_file overloads end in write_and_check
 * and turn any exception into a logged false.
 */
#include "train_export/video/video_file_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <filesystem>
#include <future>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/thread_pool.hpp"
#include "train_export/video/codec_probe.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

// Used when the item has no `fps`, or one that is neither a number, a boolean nor a parseable
// text.
constexpr double kDefaultFps = 30.0;
// With 250 frames written, progress is logged at 100 and 200.
constexpr std::int64_t kProgressEvery = 100;

// The first frame to arrive that decodes gives the video's size.
std::optional<cv::Mat> first_decodable_frame(FrameArrivals& arrivals) {
  // Walks the arrivals by position rather than by frame number until wait_for_obtained gives
  // nothing, which means no size can be found; a file that is gone or does not decode is passed
  // over.
  for (std::size_t index = 0;; ++index) {
    const auto frame = arrivals.wait_for_obtained(index);
    if (!frame) return std::nullopt;
    std::error_code error;
    if (!fs::exists(frame->second, error)) continue;
    cv::Mat image = cv::imread(frame->second);
    if (!image.empty()) return image;
  }
}

// A number is taken as it is, true gives 1.0 and false 0.0, and a text goes through parse_float; a
// text that fails, a null, an object or a list all fall through to the warning.
double requested_fps(const Json& dataset_item) {
  const Json* value = odp::find_key(dataset_item, "fps");
  if (value == nullptr) return kDefaultFps;
  if (value->is_number()) return value->get<double>();
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_string()) {
    try {
      return odp::parse_float(value->get<std::string>());
    } catch (const odp::ValueError&) {
    }
  }
  odp::log_warning("Invalid or missing fps, defaulting to 30.0");
  return kDefaultFps;
}

std::string size_text(const cv::Size& size) {
  return "(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")";
}

// A rename that never replaces a file already at `to`; falls back to copy
// and delete across file systems.
void move_without_replacing(const std::string& from, const std::string& to) {
  // std::filesystem::rename replaces an existing target on POSIX, so the test comes first to keep
  // a video that is already in place.
  if (fs::exists(to)) {
    throw odp::IoError("[Errno " + std::to_string(EEXIST) + "] File exists: '" + to + "'");
  }
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return;
  // Only a cross-device failure falls back to copying; any other failure is reported in errno
  // style with both paths.
  if (error != std::errc::cross_device_link) {
    throw odp::IoError("[Errno " + std::to_string(error.value()) + "] " + error.message() + ": '" +
                       from + "' -> '" + to + "'");
  }
  // copy_options::none makes copy_file throw if `to` appeared in the meantime, and the source is
  // removed only after the copy has succeeded.
  fs::copy_file(from, to, fs::copy_options::none);
  fs::remove(from);
}

// The error_code overloads swallow every failure, because this runs on cleanup paths where a
// second error must not hide the first.
void remove_if_present(const std::string& path) {
  std::error_code error;
  if (fs::exists(path, error)) fs::remove(path, error);
}

// Writes frames in order, repeating the last good frame in place of one that
// cannot be used so the frames after it keep their index.
class FrameSequenceWriter {
 public:
  // `out` is borrowed, so the VideoWriter must outlive this writer; `total` only feeds the
  // progress lines.
  FrameSequenceWriter(cv::VideoWriter& out, cv::Size frame_size, std::size_t total)
      : out_(out), frame_size_(frame_size), total_(total) {}

  // A frame of another size is scaled to the writer's size; a frame whose resize throws is treated
  // like a missing one.
  void write_frame(std::int64_t frame_num, cv::Mat image) {
    if (image.cols != frame_size_.width || image.rows != frame_size_.height) {
      try {
        cv::Mat resized;
        cv::resize(image, resized, frame_size_);
        image = std::move(resized);
      } catch (const std::exception& error) {
        odp::log_warning("Failed to resize frame %d: %s", frame_num, error.what());
        fill_gap(frame_num);
        return;
      }
    }
    // Once anything has been written, or when no leading gaps are pending, the frame goes out
    // exactly once.
    if (!last_written_.empty() || leading_gaps_ == 0) {
      append(frame_num, image);
      return;
    }
    // Frames 0 and 1 unusable and frame 2 decodes: leading_gaps_ is 2, frame 2 is written three
    // times, and frame 3 lands at position 3.
    odp::log_warning("Filling %d missing leading frames with frame %d", leading_gaps_, frame_num);
    for (std::int64_t i = 0; i <= leading_gaps_; ++i) append(frame_num, image);
    leading_gaps_ = 0;
  }

  // Stands in the previous frame for one that cannot be used.
  void fill_gap(std::int64_t frame_num) {
    // Before the first write there is nothing to repeat, so the gap is only counted and is paid
    // back by the next usable frame in write_frame.
    if (last_written_.empty()) {
      ++leading_gaps_;
      return;
    }
    odp::log_warning("Repeating the previous frame in place of frame %d", frame_num);
    append(frame_num, last_written_);
  }

  std::int64_t frames_written() const { return frames_written_; }

 private:
  // A frame that fails to write is neither counted nor kept as last_written_. Assigning the
  // cv::Mat shares its pixel buffer rather than copying it.
  void append(std::int64_t frame_num, const cv::Mat& image) {
    try {
      out_.write(image);
    } catch (const std::exception& error) {
      odp::log_error("Failed to write frame %d to video: %s", frame_num, error.what());
      return;
    }
    last_written_ = image;
    ++frames_written_;
    if (frames_written_ % kProgressEvery == 0) {
      odp::log_info("Processed %d/%d frames", frames_written_, total_);
    }
  }

  cv::VideoWriter& out_;
  cv::Size frame_size_;
  std::size_t total_;
  cv::Mat last_written_;
  // The number of unusable frames seen before the first frame was written.
  std::int64_t leading_gaps_ = 0;
  std::int64_t frames_written_ = 0;
};

// Each state other than kDecoded maps to one warning in write_and_check. file_size is filled only
// for files that reach the size check.
struct LoadedFrame {
  enum class State { kNotDownloaded, kMissing, kEmpty, kUndecodable, kDecoded };
  State state = State::kNotDownloaded;
  std::string path;
  std::uintmax_t file_size = 0;
  cv::Mat image;
};

// A picture decoded by the download's check is taken as it is.
LoadedFrame load_frame(const std::optional<std::string>& path, cv::Mat held_image) {
  LoadedFrame frame;
  if (!path) return frame;
  frame.path = *path;
  if (!held_image.empty()) {
    frame.image = std::move(held_image);
    frame.state = LoadedFrame::State::kDecoded;
    return frame;
  }
  if (!fs::exists(frame.path)) {
    frame.state = LoadedFrame::State::kMissing;
    return frame;
  }
  frame.file_size = fs::file_size(frame.path);
  if (frame.file_size == 0) {
    frame.state = LoadedFrame::State::kEmpty;
    return frame;
  }
  frame.image = cv::imread(frame.path);
  frame.state =
      frame.image.empty() ? LoadedFrame::State::kUndecodable : LoadedFrame::State::kDecoded;
  return frame;
}

// Decodes frames a few steps ahead of the encoder on a small pool, handing
// them out in order: decoding costs about as much as encoding, so the two
// overlap. At most kWindow decoded frames are held at a time.
class OrderedFrameLoader {
 public:
  // Fills the window with up to kWindow tasks at once. frame_nums is held by reference, so the
  // list must outlive the loader.
  OrderedFrameLoader(const std::vector<std::int64_t>& frame_nums, FrameArrivals& arrivals)
      : frame_nums_(frame_nums), arrivals_(arrivals), pool_(decode_workers()) {
    while (ahead_.size() < kWindow && submitted_ < frame_nums_.size()) submit_next();
  }

  // The next frame in order; rethrows an error met while loading it.
  LoadedFrame next() {
    // Must be called once per frame number and in the list's order. Each call hands out the oldest
    // task and queues one more, so the window stays full until the list runs out; get() rethrows
    // whatever the task threw.
    std::future<LoadedFrame> front = std::move(ahead_.front());
    ahead_.pop_front();
    if (submitted_ < frame_nums_.size()) submit_next();
    return front.get();
  }

 private:
  static constexpr std::size_t kWindow = 8;

  static std::size_t decode_workers() {
    // 16 hardware threads give 8, clamped to 4; a reported count of 0 or 1 gives 0, raised to 1.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  }

  void submit_next() {
    const std::int64_t frame_num = frame_nums_[submitted_++];
    // The task waits for the frame's arrival on a pool thread rather than on the encoder's thread.
    // It captures `this`, so the loader must stay alive until its futures are done.
    ahead_.push_back(pool_.submit([this, frame_num] {
      auto path = arrivals_.wait_for(frame_num);
      return load_frame(path, arrivals_.take_image(frame_num));
    }));
  }

  const std::vector<std::int64_t>& frame_nums_;
  FrameArrivals& arrivals_;
  std::size_t submitted_ = 0;
  odp::ThreadPool pool_;
  std::deque<std::future<LoadedFrame>> ahead_;
};

// frame_numbers {3, 1} with files for frames 2 and 3 give {1, 2, 3}; frame 1 has no file and
// becomes a gap.
std::vector<std::int64_t> frames_in_order(const FrameFiles& frame_files,
                                          const std::vector<std::int64_t>& frame_numbers) {
  std::vector<std::int64_t> sorted = frame_numbers;
  for (const auto& [frame_num, path] : frame_files) sorted.push_back(frame_num);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

bool write_and_check(FrameArrivals& arrivals, const std::vector<std::int64_t>& sorted_frame_nums,
                     const std::string& video_path, const std::string& temp_dir,
                     const Json& dataset_item) {
  // An existing video counts as success before any frame is waited for or read.
  if (fs::exists(video_path)) {
    odp::log_info("Video already exists at: %s, skipping creation", video_path);
    return true;
  }

  const std::optional<cv::Mat> first = first_decodable_frame(arrivals);
  if (!first) {
    odp::log_error("Could not read any valid frames");
    return false;
  }
  int target_width = first->cols;
  int target_height = first->rows;
  odp::log_info("Frame dimensions detected: %dx%d", target_width, target_height);
  // Sizes of one pixel or less are replaced by 640x480; frames are resized later to the
  // parameters' frame_size, not to these values.
  if (target_width <= 1 || target_height <= 1) {
    target_width = 640;
    target_height = 480;
    odp::log_warning("Invalid dimensions detected, using defaults: %dx%d", target_width,
                     target_height);
  }

  const double fps = requested_fps(dataset_item);
  VideoWriterParams video_params;
  try {
    video_params = get_optimal_video_params(target_width, target_height, fps);
  } catch (const std::runtime_error& error) {
    odp::log_error("Failed to get video parameters: %s", error.what());
    return false;
  }
  odp::log_info("Creating video: %s (width=%d, height=%d, fps=%s)", video_path, target_width,
                target_height, odp::format_float(video_params.fps));

  // The temporary file uses the video's base name inside temp_dir, so an encode that fails part
  // way never leaves a partial file at video_path.
  const std::string temp_video_path = odp::path_join({temp_dir, odp::path_basename(video_path)});
  fs::create_directories(odp::path_dirname(temp_video_path));

  std::int64_t frames_written = 0;
  {
    // The writer sits in its own block so that its destructor closes and finalizes the file before
    // the checks below read it.
    cv::VideoWriter out(temp_video_path, cv::CAP_FFMPEG, video_params.fourcc, video_params.fps,
                        video_params.frame_size, true);
    if (!out.isOpened()) {
      odp::log_error("Failed to create video writer for %s", temp_video_path);
      odp::log_error("Video parameters: fourcc=%d, fps=%s, size=%s", video_params.fourcc,
                     odp::format_float(video_params.fps), size_text(video_params.frame_size));
      return false;
    }

    FrameSequenceWriter writer(out, video_params.frame_size, sorted_frame_nums.size());
    OrderedFrameLoader loader(sorted_frame_nums, arrivals);
    // Every loader.next() call lines up with frame_num because both walk the same sorted list in
    // the same order.
    for (const std::int64_t frame_num : sorted_frame_nums) {
      LoadedFrame frame = loader.next();
      switch (frame.state) {
        case LoadedFrame::State::kNotDownloaded:
          odp::log_warning("Frame %d was not downloaded", frame_num);
          writer.fill_gap(frame_num);
          break;
        case LoadedFrame::State::kMissing:
          odp::log_warning("Frame file not found: %s", frame.path);
          writer.fill_gap(frame_num);
          break;
        case LoadedFrame::State::kEmpty:
          odp::log_warning("Frame file is empty: %s", frame.path);
          writer.fill_gap(frame_num);
          break;
        case LoadedFrame::State::kUndecodable:
          odp::log_warning("Could not read frame %d at path: %s (size: %d bytes)", frame_num,
                           frame.path, static_cast<std::uint64_t>(frame.file_size));
          writer.fill_gap(frame_num);
          break;
        case LoadedFrame::State::kDecoded:
          writer.write_frame(frame_num, std::move(frame.image));
          break;
      }
    }
    frames_written = writer.frames_written();
    // Zero means every frame was a gap or failed to write.
    if (frames_written == 0) {
      odp::log_error("No frames were written to video");
      return false;
    }
    odp::log_info("Successfully wrote %d frames to video", frames_written);
  }

  if (!fs::exists(temp_video_path)) {
    odp::log_error("Temporary video file was not created: %s", temp_video_path);
    return false;
  }
  if (fs::file_size(temp_video_path) == 0) {
    odp::log_error("Created video file is empty: %s", temp_video_path);
    remove_if_present(temp_video_path);
    return false;
  }
  std::int64_t frame_count = 0;
  {
    // This block closes the reader before the file is removed or moved.
    cv::VideoCapture reader(temp_video_path, cv::CAP_FFMPEG);
    if (!reader.isOpened()) {
      odp::log_error("Failed to verify created video");
      reader.release();
      remove_if_present(temp_video_path);
      return false;
    }
    // The container's frame count is truncated to an integer; a count of zero rejects the file.
    frame_count = static_cast<std::int64_t>(std::trunc(reader.get(cv::CAP_PROP_FRAME_COUNT)));
  }
  if (frame_count == 0) {
    odp::log_error("Created video has no frames");
    remove_if_present(temp_video_path);
    return false;
  }

  try {
    // This also fails when a video appeared at video_path after the check at the top.
    move_without_replacing(temp_video_path, video_path);
    odp::log_info("Successfully created video with %d frames at: %s", frame_count, video_path);
    return true;
  } catch (const std::exception& error) {
    odp::log_error("Failed to move video from %s to %s: %s", temp_video_path, video_path,
                   error.what());
    return false;
  }
}

}  // namespace

bool create_video_file(const FrameFiles& frame_files, const std::string& video_path,
                       const std::string& temp_dir, const Json& dataset_item,
                       const std::vector<std::int64_t>& frame_numbers) {
  // The expected frames are the sorted union, so frames listed without a file still take their
  // place in the video.
  const std::vector<std::int64_t> sorted_frame_nums = frames_in_order(frame_files, frame_numbers);
  FrameArrivals arrivals(sorted_frame_nums);
  for (const auto& [frame_num, path] : frame_files) arrivals.deliver(frame_num, path);
  // A nullopt follows the real paths for every expected frame, so each one has had a delivery
  // before encoding starts.
  for (const std::int64_t frame_num : sorted_frame_nums) arrivals.deliver(frame_num, std::nullopt);
  return create_video_file(arrivals, video_path, temp_dir, dataset_item);
}

bool create_video_file(FrameArrivals& arrivals, const std::string& video_path,
                       const std::string& temp_dir, const Json& dataset_item) {
  // Catches what write_and_check lets escape, such as filesystem errors from create_directories,
  // file_size or copy_file.
  try {
    return write_and_check(arrivals, arrivals.expected_frames(), video_path, temp_dir,
                           dataset_item);
  } catch (const std::exception& error) {
    odp::log_error("Error creating video: %s", error.what());
    try {
      // Best-effort removal of the temporary file; the inner try keeps a failed removal from
      // escaping.
      remove_if_present(odp::path_join({temp_dir, odp::path_basename(video_path)}));
    } catch (const std::exception&) {
    }
    return false;
  }
}

}  // namespace orvane_data_processing::train_export
