/*
 * Tests the item field readers: split, annotations and category of image items through
 * versionInfo, the video split and kinetics annotations through annotationInfo, the first
 * fileInfo, and the video name taken from a frame URL. The tests pin down edge cases. No entry for
 * a version falls back to "unassigned" or an empty list, and a null value passes through. A
 * missing key throws KeyError and a value of the wrong JSON kind throws TypeError.
 */
#include "train_export/item_fields.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
namespace te = odp::train_export;

namespace {

// An image item with entries for two versions, the second version listed
// twice so that "first match decides" is observable.
Json two_version_item() {
  // v2.0 is listed twice with different splits, so only the first match can explain "val".
  return Json::parse(R"({
    "_id": "i1", "filename": "raw/cat01.jpg",
    "versionInfo": [
      {"version": "v1.0", "itemSetType": "train", "annotation": [{"category": "cat"}]},
      {"version": "v2.0", "itemSetType": "val", "annotation": [{"category": "dog"}, {"category": "cat"}]},
      {"version": "v2.0", "itemSetType": "test", "annotation": []}
    ]})");
}

Json item_with_entry(const Json& entry) {
  Json item = {{"filename", "a.jpg"}, {"versionInfo", Json::array({entry})}};
  return item;
}

TEST(ItemSetType, FirstEntryOfTheVersionDecides) {
  const Json item = two_version_item();
  // With no version given, the reader uses v1.0.
  EXPECT_EQ(te::get_item_set_type(item), "train");
  EXPECT_EQ(te::get_item_set_type(item, "v2.0"), "val");
  EXPECT_EQ(te::get_item_set_type(item, "v9.9"), "unassigned");
  // The category is read from the first annotation of the first matching entry.
  EXPECT_EQ(te::get_category_name(item, "v2.0"), "dog");
  EXPECT_EQ(te::get_image_annotations(item, "v2.0").size(), 2u);
  EXPECT_EQ(te::get_image_annotations(item, "v9.9"), Json::array());
}

TEST(ItemSetType, EntryValues) {
  struct Case {
    const char* entry;
    std::optional<std::string> split;
  };
  // An absent itemSetType gives "unassigned", a null one gives nullopt, and a numeric version
  // matches nothing.
  const std::vector<Case> cases = {
      {R"({"version": "v1.0"})", "unassigned"},
      {R"({"version": "v1.0", "itemSetType": null})", std::nullopt},
      {R"({"version": "v1.0", "itemSetType": "test"})", "test"},
      // A version stored as a number never equals the requested text.
      {R"({"version": 1.0, "itemSetType": "test"})", "unassigned"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(te::get_item_set_type(item_with_entry(Json::parse(c.entry))), c.split) << c.entry;
  }
}

TEST(ItemSetType, VideoItemsReadAnnotationInfo) {
  const Json item = Json::parse(R"({
    "versionInfo": [{"version": "v1.0", "itemSetType": "train"}],
    "annotationInfo": [{"version": "v1.0", "itemSetType": "val"}]})");
  // The video split comes from annotationInfo only; versionInfo's "train" is ignored.
  EXPECT_EQ(te::get_video_item_set_type(item), "val");
  EXPECT_EQ(te::get_video_item_set_type(item, "v2.0"), "unassigned");
}

TEST(ImageAnnotations, NullAndAbsentAnnotations) {
  EXPECT_TRUE(
      te::get_image_annotations(item_with_entry({{"version", "v1.0"}, {"annotation", nullptr}}))
          .is_null());
  EXPECT_EQ(te::get_image_annotations(item_with_entry({{"version", "v1.0"}})), Json::array());
  EXPECT_EQ(te::get_category_name(item_with_entry({{"version", "v1.0"}, {"annotation", nullptr}})),
            std::nullopt);
  EXPECT_EQ(te::get_category_name(item_with_entry({{"version", "v1.0"}})), std::nullopt);
  EXPECT_EQ(te::get_category_name(item_with_entry(
                {{"version", "v1.0"}, {"annotation", Json::array({{{"category", nullptr}}})}})),
            std::nullopt);
}

TEST(KineticsAnnotations, AnnotationInfoWinsOverVersionInfo) {
  const Json version_info =
      Json::parse(R"([{"version": "v1.0", "annotation": [{"category": "from-version-info"}]}])");
  Json item = {{"versionInfo", version_info}, {"annotationInfo", Json::array()}};
  // Even an empty annotationInfo wins: it gives an empty list and no category, and versionInfo is
  // never read.
  EXPECT_EQ(te::get_kinetics_annotations(item), Json::array());
  EXPECT_EQ(te::get_kinetics_category_name(item), std::nullopt);

  // Every entry comes back whatever the version asked for; the category is
  // read from the first entry of the list.
  item["annotationInfo"] = Json::parse(R"([
    {"version": "v2.0", "video": [{"category": "dance", "segment": [0, 5]}]},
    {"version": "v1.0", "video": [{"category": "run", "segment": [0, 5]}]}])");
  EXPECT_EQ(te::get_kinetics_annotations(item, "v1.0").size(), 2u);
  EXPECT_EQ(te::get_kinetics_category_name(item, "v1.0"), "dance");

  item.erase("annotationInfo");
  // Without annotationInfo, the reader falls back to the v1.0 entry's annotation list in
  // versionInfo.
  EXPECT_EQ(te::get_kinetics_annotations(item), version_info[0]["annotation"]);
  EXPECT_EQ(te::get_kinetics_annotations(Json::object()), Json::array());
  // Without annotationInfo, an entry lacking `version` simply does not match.
  EXPECT_EQ(te::get_kinetics_annotations(Json::parse(R"({"versionInfo": [{"itemSetType": "x"}]})")),
            Json::array());
}

TEST(KineticsAnnotations, CategoryOfFirstVideoLabel) {
  const auto with_video = [](const char* video) {
    return Json{{"annotationInfo", Json::array({Json::parse(video)})}};
  };
  // A first label without a category gives nullopt. A null or absent video list throws TypeError,
  // and an empty one throws IndexError.
  EXPECT_EQ(te::get_kinetics_category_name(with_video(R"({"video": [{"segment": [0, 1]}]})")),
            std::nullopt);
  EXPECT_THROW(te::get_kinetics_category_name(with_video(R"({"video": null})")), odp::TypeError);
  EXPECT_THROW(te::get_kinetics_category_name(with_video(R"({"version": "v1.0"})")),
               odp::TypeError);
  EXPECT_THROW(te::get_kinetics_category_name(with_video(R"({"video": []})")), odp::IndexError);
}

TEST(ItemFields, MissingKeysAndWrongKindsFail) {
  using Call = std::function<void()>;
  const Json no_version_info = {{"filename", "a.jpg"}};
  // A missing version key throws, unlike a numeric version, which simply fails to match.
  const Json entry_without_version = item_with_entry({{"itemSetType", "train"}});
  struct Case {
    const char* name;
    Call call;
    bool key_error;  // otherwise a type error
  };
  const std::vector<Case> cases = {
      {"split without versionInfo", [&] { te::get_item_set_type(no_version_info); }, true},
      {"annotations without versionInfo", [&] { te::get_image_annotations(no_version_info); },
       true},
      {"category without versionInfo", [&] { te::get_category_name(no_version_info); }, true},
      {"video split without annotationInfo", [&] { te::get_video_item_set_type(no_version_info); },
       true},
      {"entry without version", [&] { te::get_item_set_type(entry_without_version); }, true},
      {"first annotation without category",
       [&] {
         te::get_category_name(
             item_with_entry({{"version", "v1.0"}, {"annotation", Json::array({Json::object()})}}));
       },
       true},
      {"split stored as a number",
       [&] {
         te::get_item_set_type(item_with_entry({{"version", "v1.0"}, {"itemSetType", 3}}));
       },
       false},
      {"annotations stored as text",
       [&] {
         te::get_image_annotations(item_with_entry({{"version", "v1.0"}, {"annotation", "x"}}));
       },
       false},
      {"category stored as a number",
       [&] {
         te::get_category_name(item_with_entry(
             {{"version", "v1.0"}, {"annotation", Json::array({{{"category", 7}}})}}));
       },
       false},
      {"annotationInfo stored as an object",
       [&] {
         te::get_kinetics_annotations(Json{{"annotationInfo", Json::object()}});
       },
       false},
      {"versionInfo stored as text",
       [&] {
         te::get_item_set_type(Json{{"versionInfo", "v1.0"}});
       },
       false},
      {"item that is a list", [&] { te::get_item_set_type(Json::array()); }, false},
      {"video item without fileInfo", [&] { te::get_first_file_info(no_version_info); }, true},
      {"fileInfo stored as text",
       [&] {
         te::get_first_file_info(Json{{"fileInfo", "clip.mp4"}});
       },
       false},
      {"fileInfo element that is text",
       [&] {
         te::get_first_file_info(Json{{"fileInfo", {"clip.mp4"}}});
       },
       false},
  };
  for (const Case& c : cases) {
    // key_error chooses which exception is expected; every case must throw one of the two.
    if (c.key_error) {
      EXPECT_THROW(c.call(), odp::KeyError) << c.name;
    } else {
      EXPECT_THROW(c.call(), odp::TypeError) << c.name;
    }
  }
}

TEST(VideoNameFromUrl, SecondToLastPathSegment) {
  // The name is the segment before the last. The query is ignored even when it holds slashes, a
  // single segment or an empty one gives "", and a URL with no path gives unknown_video.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://store.example/bucket/clip01/000001.jpg", "clip01"},
      {"https://store.example/clip01/000001.jpg?X-Signature=abc/def", "clip01"},
      {"https://store.example/000001.jpg", ""},
      {"https://store.example/a//000001.jpg", ""},
      {"https://store.example", "unknown_video"},
  };
  for (const auto& [url, name] : cases) {
    EXPECT_EQ(te::extract_video_name_from_url(url), name) << url;
  }
}

TEST(VideoNameFromUrl, PathWithoutSlashIsWarnedWithoutItsQuery) {
  const odp::testing::LogCapture logs;
  EXPECT_EQ(te::extract_video_name_from_url("https://store.example?X-Signature=secret"),
            "unknown_video");
  // The warning quotes the URL with its query cut off, so the signature never reaches the log.
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            std::vector<std::string>{"Unexpected URL format: https://store.example"});
}

}  // namespace
