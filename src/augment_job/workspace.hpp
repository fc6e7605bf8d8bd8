#pragma once
// What the stages of one fixed augmentation run share besides the items:
// the run's own folder, the pictures waiting to be saved and the count of
// items each stage had to leave out.
//
// Items travel through the pipeline as Json records; the pictures travel
// beside them, on the ImageBoard, under a handle the record carries in a
// working key (see working_keys.hpp). Decoded pictures are large, so they are
// never put into a record.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_job {

// A fresh folder <parent>/odp-augment-XXXXXX for the run's files, removed
// by remove() or at the latest by the destructor.
class ScratchFolder {
 public:
  // Creates the parent too; IoError when the folder cannot be made.
  explicit ScratchFolder(const std::filesystem::path& parent);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  // Removes the folder and everything in it; a failure is logged.
  void remove() noexcept;

 private:
  std::filesystem::path path_;
  bool removed_ = false;
};

// Pictures by handle, shared by the stage workers.
class ImageBoard {
 public:
  ImageBoard();
  ~ImageBoard();
  ImageBoard(const ImageBoard&) = delete;
  ImageBoard& operator=(const ImageBoard&) = delete;

  std::uint64_t put(const cv::Mat& image);
  // Hands the picture out and forgets it; KeyError for an unknown handle.
  cv::Mat take(std::uint64_t handle);
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Items a stage left out because of an error of their own (an unreadable
// picture, a missing field, a failed write), counted per stage.
class ItemLosses {
 public:
  // Logs `line` at error level, by default "<stage>: item <id> left out:
  // <reason>", and counts the item.
  void record(std::string_view stage, const Json& item, std::string_view reason,
              std::string_view line = {});
  std::size_t count(std::string_view stage) const;
  std::size_t total() const;
  // "Filter Dataset Items 0, Download Original Images 1, ..." over `stages`.
  std::string summary(const std::vector<std::string>& stages) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t, std::less<>> counts_;
};

struct AugmentWorkspace {
  std::filesystem::path folder;  // absolute; every local file of the run is in it
  ImageBoard images;
  ItemLosses losses;
};

// The item's id for log lines (its `_id`, else its file name), printable.
std::string item_label(const Json& item);

}  // namespace orvane_data_processing::augment_job
