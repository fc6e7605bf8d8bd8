/*
 * Implements the shared state of one run: a scratch folder made with mkdtemp and removed at most
 * once, a mutex-guarded map of pictures under ever-growing handles, and per-stage loss counters. A
 * stage puts a picture on the board and carries the handle in its record; a later stage takes it,
 * which also removes it, so a handle can be taken only once. ItemLosses logs each loss before
 * counting it under its stage name, and summary reads the counts through count(), one lock per
 * stage.
 */
#include "augment_job/workspace.hpp"

#include <stdlib.h>

#include <opencv2/core.hpp>
#include <system_error>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::augment_job {

ScratchFolder::ScratchFolder(const fs::path& parent) {
  fs::create_directories(parent);
  // mkdtemp replaces the trailing XXXXXX in place, so pattern.data() must be the writable buffer
  // and pattern afterwards holds the created path; absolute() keeps path_ absolute even for a
  // relative parent.
  std::string pattern = (fs::absolute(parent) / "odp-augment-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw odp::IoError("cannot create a work folder in " + parent.string());
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  remove();
}

void ScratchFolder::remove() noexcept {
  // removed_ turns a second call, such as the destructor after an explicit remove(), into a no-op;
  // it is set before the removal, so a failed removal is not retried.
  if (removed_) return;
  removed_ = true;
  std::error_code error;
  // The error_code overload keeps remove_all from throwing, which this noexcept function, also run
  // by the destructor, needs.
  fs::remove_all(path_, error);
  if (error)
    odp::log_warning("Could not remove the work folder %s: %s", path_.string(), error.message());
}

struct ImageBoard::Impl {
  mutable std::mutex mutex;
  // Handles start at 1 and only grow, so no handle is handed out twice in a board's life.
  std::uint64_t next = 1;
  std::unordered_map<std::uint64_t, cv::Mat> images;
};

ImageBoard::ImageBoard() : impl_(std::make_unique<Impl>()) {}
ImageBoard::~ImageBoard() = default;

std::uint64_t ImageBoard::put(const cv::Mat& image) {
  std::lock_guard lock(impl_->mutex);
  const std::uint64_t handle = impl_->next++;
  impl_->images.emplace(handle, image);
  return handle;
}

cv::Mat ImageBoard::take(std::uint64_t handle) {
  std::lock_guard lock(impl_->mutex);
  const auto found = impl_->images.find(handle);
  if (found == impl_->images.end()) throw odp::KeyError("picture " + std::to_string(handle));
  // The Mat is moved out before erase, so the map entry's destruction does not drop the pixels
  // handed to the caller.
  cv::Mat image = std::move(found->second);
  impl_->images.erase(found);
  return image;
}

std::size_t ImageBoard::size() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->images.size();
}

void ItemLosses::record(std::string_view stage, const Json& item, std::string_view reason,
                        std::string_view line) {
  if (line.empty()) {
    // The default line passes the reason through redact_urls_in_text; a caller-given line is
    // logged exactly as it stands.
    odp::log_error("%s: item %s left out: %s", stage, item_label(item),
                   odp::redact_urls_in_text(reason));
  } else {
    odp::log_error("%s", line);
  }
  std::lock_guard lock(mutex_);
  // counts_ uses std::less<>, so find takes the string_view directly; a std::string key is built
  // only for a stage's first loss.
  auto found = counts_.find(stage);
  if (found == counts_.end()) found = counts_.emplace(std::string(stage), 0).first;
  ++found->second;
}

std::size_t ItemLosses::count(std::string_view stage) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(stage);
  return found == counts_.end() ? 0 : found->second;
}

std::size_t ItemLosses::total() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  // Sums every stage ever recorded, including stages that a summary list does not name.
  for (const auto& [stage, count] : counts_) total += count;
  return total;
}

std::string ItemLosses::summary(const std::vector<std::string>& stages) const {
  std::string text;
  for (const std::string& stage : stages) {
    if (!text.empty()) text += ", ";
    // A stage without losses shows 0, e.g. stages {"A", "B"} with one loss recorded under "B"
    // gives "A 0, B 1".
    text += stage + " " + std::to_string(count(stage));
  }
  return text;
}

std::string item_label(const Json& item) {
  if (item.is_object()) {
    // "_id" is tried first; a missing or non-string value, such as a numeric id, falls through to
    // "filename".
    for (const char* key : {"_id", "filename"}) {
      const Json* value = odp::find_key(item, key);
      if (value != nullptr && value->is_string())
        return odp::escape_unprintable(value->get<std::string>());
    }
  }
  return "(no id)";
}

}  // namespace orvane_data_processing::augment_job
