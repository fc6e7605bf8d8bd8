/*
 * Checks segment_and_split_by_category. It groups each item's frames, taken in numeric order, into
 * runs of per_segment frames and deals the runs to train, val and test by the given ratios. The
 * result is a SegmentSplitMap from item/frame keys to a split name. item builds
 * annotationResponse.frames maps, split_counts tallies frames per split, and split_quietly runs
 * the function with standard output captured because it prints trace lines. The call reseeds the
 * shared random source from its seed, so both its result and later draws repeat for one seed.
 */
#include "train_export/annotations/segment_split.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::train_export;

namespace {

// One item whose frames each hold the given categories.
Json item(const std::string& id, const std::map<std::string, std::vector<Json>>& frames) {
  // Frame ids are the object keys; a null category becomes an annotation with no category key,
  // which gives a frame without labels.
  Json frame_map = Json::object();
  for (const auto& [frame_id, categories] : frames) {
    Json annotations = Json::array();
    for (const Json& category : categories) {
      annotations.push_back(category.is_null() ? Json::object() : Json{{"category", category}});
    }
    frame_map[frame_id] = annotations;
  }
  return Json{{"_id", id}, {"annotationResponse", Json{{"frames", frame_map}}}};
}

// Counts map entries, which are frames, per split name; the caller divides by per_segment to get
// segments.
std::map<std::string, int> split_counts(const SegmentSplitMap& map) {
  std::map<std::string, int> counts;
  for (const auto& [key, split] : map) ++counts[split];
  return counts;
}

// Runs with standard output captured, so the trace lines stay out of the log.
SegmentSplitMap split_quietly(const Json& items, std::int64_t per_segment = 2,
                              const std::array<double, 3>& ratios = {0.8, 0.1, 0.1},
                              std::int64_t seed = 42) {
  // GetCapturedStdout ends the capture, so it runs on the exception path too; googletest allows
  // only one open stdout capture at a time.
  testing::internal::CaptureStdout();
  SegmentSplitMap map;
  try {
    map = segment_and_split_by_category(items, per_segment, ratios, seed);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
  return map;
}

// Each split's share of the segments is rounded down, and test takes what is left; ratios need not
// sum to 1. With 22 frames and 2 per segment there are 11 segments: 8.8 gives 8 train, 1.1 gives 1
// val, and test gets 2. With 1 frame, both shares round to 0 and test takes the single segment.
// With ratios 1.0, 1.0, 0.0, train takes all 3 and nothing is left for val.
TEST(SegmentAndSplitByCategory, DealsSegmentsByShareWithTestTakingTheRest) {
  struct Case {
    int frames;
    int per_segment;
    std::array<double, 3> ratios;
    std::map<std::string, int> segments;  // segments per split
  };
  const Case cases[] = {
      {1, 2, {0.8, 0.1, 0.1}, {{"test", 1}}},
      {10, 2, {0.8, 0.1, 0.1}, {{"train", 4}, {"test", 1}}},
      {20, 2, {0.8, 0.1, 0.1}, {{"train", 8}, {"val", 1}, {"test", 1}}},
      {22, 2, {0.8, 0.1, 0.1}, {{"train", 8}, {"val", 1}, {"test", 2}}},
      {3, 1, {0.5, 0.5, 0.9}, {{"train", 1}, {"val", 1}, {"test", 1}}},
      {3, 1, {1.0, 1.0, 0.0}, {{"train", 3}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::vector<Json>> frames;
    for (int f = 0; f < c.frames; ++f) frames[std::to_string(f)] = {"cat"};
    const auto map = split_quietly(Json::array({item("v", frames)}), c.per_segment, c.ratios);
    auto counts = split_counts(map);
    // Turns frames per split back into segments, rounding up so that a short last run still counts
    // as one segment.
    for (auto& [split, count] : counts) count = (count + c.per_segment - 1) / c.per_segment;
    EXPECT_EQ(counts, c.segments) << c.frames << " frames";
  }
}

TEST(SegmentAndSplitByCategory, SegmentsAreRunsOfFramesInNumericOrder) {
  // Frames 1, 2 and 10 of one video: segments (1, 2) and (10); text order
  // would pair 1 with 10.
  const Json items = Json::array({item("v", {{"10", {"cat"}}, {"2", {"cat"}}, {"1", {"cat"}}})});
  // Every seed must keep frames 1 and 2 together. With 2 segments, train gets 1 (1.6 rounded
  // down), val 0 and test 1, so the two segments always land in different splits.
  for (std::int64_t seed = 0; seed < 8; ++seed) {
    const auto map = split_quietly(items, 2, {0.8, 0.1, 0.1}, seed);
    std::map<std::string, std::string> split_of;
    for (const auto& [key, split] : map) split_of[key.frame_id] = split;
    // All three frames, including the lone frame 10, must be in the map.
    ASSERT_EQ(split_of.size(), 3u);
    EXPECT_EQ(split_of["1"], split_of["2"]);
    EXPECT_NE(split_of["1"], split_of["10"]);
  }
}

// Two items with 40 labelled frames each give 80 entries; frame 40 holds only a null and an empty
// category and is left out.
TEST(SegmentAndSplitByCategory, RepeatsForOneSeedAndTracesToStandardOutput) {
  std::map<std::string, std::vector<Json>> frames;
  for (int f = 0; f < 40; ++f) frames[std::to_string(f)] = {"cat", "dog"};
  frames["40"] = {nullptr, ""};
  const Json items = Json::array({item("a", frames), item("b", frames)});

  testing::internal::CaptureStdout();
  // Called with the function's own defaults; the next line checks that this matches
  // split_quietly's 2, 0.8/0.1/0.1 and 42.
  const auto first = segment_and_split_by_category(items);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(split_quietly(items), first);
  EXPECT_NE(split_quietly(items, 2, {0.8, 0.1, 0.1}, 7), first);
  EXPECT_EQ(first.size(), 80u);
  // The trace prints lines starting with SSC, among them None and a tuple of item id and frame id.
  EXPECT_NE(trace.find("SSC None\n"), std::string::npos);
  EXPECT_NE(trace.find("SSC ('a', '12')\n"), std::string::npos);

  // The call reseeds the shared source: what follows it repeats too.
  split_quietly(items);
  // The same draw after two identical calls shows that the call leaves the shared random source in
  // a state fixed by its seed.
  const auto after_first = odp::random_source().uniform_int(0, 1 << 30);
  split_quietly(items);
  EXPECT_EQ(odp::random_source().uniform_int(0, 1 << 30), after_first);
}

// An empty list or an item without annotationResponse gives an empty map, as does a negative
// per_segment, while 0 raises ValueError. A frame id that is not a number raises ValueError, and a
// null annotationResponse raises TypeError.
TEST(SegmentAndSplitByCategory, EdgeInputs) {
  EXPECT_TRUE(split_quietly(Json::array()).empty());
  EXPECT_TRUE(split_quietly(Json::array({Json{{"_id", "x"}}})).empty());
  const Json items = Json::array({item("v", {{"1", {"cat"}}, {"2", {"cat"}}})});
  EXPECT_TRUE(split_quietly(items, -1).empty());
  EXPECT_THROW(split_quietly(items, 0), odp::ValueError);
  EXPECT_THROW(split_quietly(Json::array({item("v", {{"x1", {"cat"}}})})), odp::ValueError);
  EXPECT_THROW(split_quietly(Json::array({Json{{"annotationResponse", nullptr}}})), odp::TypeError);
}

}  // namespace
