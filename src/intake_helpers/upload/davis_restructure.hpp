#pragma once
// Rebuilds a DAVIS dataset folder in place so that every category's frames
// are spread, in shuffled segments of consecutive frames, over the splits
// "train", "test" and "val":
//   JPEGImages/<split>/<category>/<frame>.jpg|.jpeg
//   Annotations/<split>/<category>/<frame>.png
//   ImageSets/train.txt, test.txt, val.txt (every category, one per line)
// The previous content is kept in the sibling folder "<folder>_backup".

#include <functional>
#include <string>

namespace orvane_data_processing::intake_helpers {

// A trailing separator on `base_path` is ignored, and a path with "." or ".."
// steps is resolved first, so the backup always lies beside the folder, never
// inside the folder being cleared. A folder already in the layout above is
// left as it is. When replacing the folder's content fails part-way, the
// content is restored from the backup before the error is raised; an earlier
// backup is only replaced once the new one is complete.
void restructure_davis_dataset(const std::string& base_path);

namespace detail {
// Called with each top-level entry name of the new tree just before it is
// copied into the dataset folder (the step after the folder was cleared).
using BeforeRefillEntry = std::function<void(const std::string& entry_name)>;
void restructure_davis_dataset(const std::string& base_path,
                               const BeforeRefillEntry& before_refill_entry);
}  // namespace detail

}  // namespace orvane_data_processing::intake_helpers
