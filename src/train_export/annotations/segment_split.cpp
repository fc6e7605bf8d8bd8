/*
 * Groups annotated frames by category, cuts each category's frames into fixed-size segments and
 * deals the segments to train, val and test by ratio after a seeded shuffle. group_frames collects
 * frame keys per category in first-seen order. sort_frames orders each group by video and numeric
 * frame id. SplitAssignment records each frame key's split. A frame listed under several
 * categories gets the split of the last one, but keeps the position of its first assignment. Trace
 * lines prefixed "SSC" go to stdout as it runs.
 */
#include "train_export/annotations/segment_split.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/numbers.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"
#include "train_export/annotations/label_text.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Flushes after each line so the trace is visible immediately.
void trace(const std::string& text) {
  fmt::print("SSC {}\n", text);
  std::fflush(stdout);
}

std::string key_text(const FrameKey& key) {
  return "(" + to_repr(key.video_id) + ", " + to_repr(key.frame_id) + ")";
}

std::string keys_text(const std::vector<FrameKey>& keys) {
  std::string text = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += key_text(keys[i]);
  }
  return text + "]";
}

const Json& member_or(const Json& object, const char* key, const Json& fallback, const char* what) {
  require_type(object.is_object(), what, "a mapping");
  const Json* value = find_key(object, key);
  return value == nullptr ? fallback : *value;
}

// Category to its frame keys, categories in first-seen order.
class FramesByCategory {
 public:
  void add(const Json& category, FrameKey key) {
    // Categories are keyed by their JSON text, so values with the same text share one list while 1
    // and "1" stay apart.
    const std::string index_key = dump_json(category);
    auto found = index_.find(index_key);
    if (found == index_.end()) {
      found = index_.emplace(index_key, lists_.size()).first;
      lists_.emplace_back();
    }
    lists_[found->second].push_back(std::move(key));
  }
  std::vector<std::vector<FrameKey>>& lists() { return lists_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::vector<FrameKey>> lists_;
};

FramesByCategory group_frames(const Json& dataset_items) {
  static const Json empty_map = Json::object();
  static const Json no_id = "";
  FramesByCategory groups;
  for (const Json& item : dataset_items) {
    // An item without _id files its frames under an empty video id; a non-string id is turned into
    // text so it can still be compared.
    const Json& id = member_or(item, "_id", no_id, "dataset_item");
    const std::string video_id = id.is_string() ? id.get<std::string>() : to_text(id);
    const Json& response = member_or(item, "annotationResponse", empty_map, "dataset_item");
    const Json& frames = member_or(response, "frames", empty_map, "annotationResponse");
    require_type(frames.is_object(), "frames", "a mapping");
    for (const auto& [frame_id, annotations] : frames.items()) {
      require_type(annotations.is_array(), "frame annotations", "a list");
      for (const Json& annotation : annotations) {
        static const Json absent;
        const Json& category = member_or(annotation, "category", absent, "annotation");
        trace(to_text(category));
        // Null, false, zero, empty text and empty containers count as no category and are skipped,
        // but only after being traced.
        if (is_empty_value(category)) continue;
        FrameKey key{video_id, frame_id};
        trace(key_text(key));
        groups.add(category, std::move(key));
      }
    }
  }
  return groups;
}

void sort_frames(std::vector<FrameKey>& keys) {
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(keys.size());
  // Each frame id is parsed to an integer once, so frames order numerically: "10" comes after "9".
  for (std::size_t i = 0; i < keys.size(); ++i) order.emplace_back(parse_int(keys[i].frame_id), i);
  // A stable sort keeps first-seen order among equal keys, such as one frame annotated twice with
  // the same category.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const std::string& video_a = keys[a.second].video_id;
    const std::string& video_b = keys[b.second].video_id;
    if (video_a != video_b) return video_a < video_b;
    return a.first < b.first;
  });
  std::vector<FrameKey> sorted;
  sorted.reserve(keys.size());
  for (const auto& entry : order) sorted.push_back(std::move(keys[entry.second]));
  keys = std::move(sorted);
}

class SplitAssignment {
 public:
  void assign(const FrameKey& key, const std::string& split) {
    // The NUL separator keeps ("ab", "c") and ("a", "bc") as different keys.
    const std::string index_key = key.video_id + '\0' + key.frame_id;
    const auto [found, inserted] = index_.emplace(index_key, result_.size());
    if (inserted) {
      result_.emplace_back(key, split);
    } else {
      result_[found->second].second = split;
    }
  }
  SegmentSplitMap take() { return std::move(result_); }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  SegmentSplitMap result_;
};

}  // namespace

SegmentSplitMap segment_and_split_by_category(const Json& dataset_items,
                                              std::int64_t n_frames_per_segment,
                                              const std::array<double, 3>& split_ratios,
                                              std::int64_t seed) {
  require_type(dataset_items.is_array(), "dataset_items", "a list");
  // The shared source stays locked for the whole call: nothing else draws
  // between the reseed and the last shuffle, so the result repeats.
  return random_source().with_engine([&](RandomSource::Engine& engine) {
    // Reseeding makes the shuffles depend only on `seed` and the input order.
    engine.seed(static_cast<std::uint64_t>(seed));
    FramesByCategory groups = group_frames(dataset_items);
    // Zero is rejected only when some frame has a category; with no groups the result is just
    // empty.
    if (n_frames_per_segment == 0 && !groups.lists().empty()) {
      throw ValueError("n_frames_per_segment must not be zero");
    }
    SplitAssignment assignment;
    for (std::vector<FrameKey>& keys : groups.lists()) {
      sort_frames(keys);
      trace(keys_text(keys));
      std::vector<std::vector<FrameKey>> segments;
      // A negative segment size produces no segments, so every frame of that category stays
      // unassigned.
      if (n_frames_per_segment > 0) {
        const auto step = static_cast<std::size_t>(n_frames_per_segment);
        // The last segment takes the remainder: 7 frames with size 3 give segments of 3, 3 and 1.
        for (std::size_t start = 0; start < keys.size(); start += step) {
          const auto end =
              keys.begin() + static_cast<std::ptrdiff_t>(std::min(start + step, keys.size()));
          segments.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(start), end);
        }
      }
      std::shuffle(segments.begin(), segments.end(), engine);

      const auto n_total = static_cast<std::int64_t>(segments.size());
      // Counts are truncated and test takes the rest: 7 segments with ratios 0.7 and 0.2 give
      // train 4 (from 4.9), val 1 (from 1.4) and test 2.
      const auto n_train =
          static_cast<std::int64_t>(static_cast<double>(n_total) * split_ratios[0]);
      const auto n_val = static_cast<std::int64_t>(static_cast<double>(n_total) * split_ratios[1]);
      const std::int64_t n_test = n_total - n_train - n_val;
      std::vector<const char*> splits;
      // The unclamped counts sum to n_total, so clamping negatives to zero can only make `splits`
      // longer than `segments`, never shorter. Every segment therefore gets a split and any extra
      // labels go unused.
      splits.insert(splits.end(), static_cast<std::size_t>(std::max<std::int64_t>(n_train, 0)),
                    "train");
      splits.insert(splits.end(), static_cast<std::size_t>(std::max<std::int64_t>(n_val, 0)),
                    "val");
      splits.insert(splits.end(), static_cast<std::size_t>(std::max<std::int64_t>(n_test, 0)),
                    "test");
      for (std::size_t i = 0; i < std::min(segments.size(), splits.size()); ++i) {
        for (const FrameKey& key : segments[i]) assignment.assign(key, splits[i]);
      }
    }
    return assignment.take();
  });
}

}  // namespace orvane_data_processing::train_export
