// The class-folder image importer: split and class from an address, the
// merge into items, and the counts by class and split.

#include "format_readers/class_folder_import/class_folder_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"

namespace cfi = orvane_data_processing::class_folder_import;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// Percent escapes are decoded only in addresses with a scheme, which also lose their query and
// fragment; a plain path keeps "%20" as written. Dot segments and doubled slashes are resolved
// before the folders are read. The class is the folder right before the file name. The split is
// train, val or test when found, else "unassigned". Each result holds exactly one annotation,
// carrying the same class.
TEST(ClassFolderDetails, AddressGivesSplitAndClass) {
  struct Case {
    std::string address;
    std::string split;
    std::string category;
  };
  const std::vector<Case> cases{
      {"data/train/cat/001.jpg", "train", "cat"},
      {"data//val/./dog/002.jpg", "val", "dog"},
      {"data/test/bird/extra/../003.jpg", "test", "bird"},
      {"https://store.example.com/ds/train/air%20drumming/clip.jpg?X-Signature=a%2Fb#top", "train",
       "air drumming"},
      {"http://store/ds/val/cat/x.jpg?folder=/train/dog/", "val", "cat"},
      {"data/train/air%20drumming/001.jpg", "train", "air%20drumming"},  // a plain path as written
      {"http://store/train/%FF%FE/x.jpg", "train", "%FF%FE"},            // not UTF-8 once decoded
      {"http://store/cat.jpg", "unassigned", "store"},  // scheme and host lead the path
      {"data/train/cat/", "train", "train"},            // the last folder counts as the file
      {"/cat.jpg", "unassigned", ""},
      {"cat.jpg", "unassigned", ""},
      {"", "unassigned", ""},
  };
  for (const Case& c : cases) {
    const cfi::ClassFolderDetails details = cfi::get_imagenet_dataset_item_details(c.address);
    EXPECT_EQ(details.split_type, c.split) << c.address;
    EXPECT_EQ(details.category, c.category) << c.address;
    ASSERT_EQ(details.annotations.size(), 1u) << c.address;
    EXPECT_EQ(details.annotations[0]["category"], c.category) << c.address;
  }
}

// Two calls on the same address give different annotation ids, each 22 characters long. With the
// id replaced, the annotation serialises with its keys in this fixed order, with zero or empty
// geometry. A path with a split logs nothing.
TEST(ClassFolderDetails, OneClassAnnotationWithAFreshIdAndOneWarningWithoutASplit) {
  LogCapture logs;
  const auto first = cfi::get_imagenet_dataset_item_details("data/train/cat/001.jpg");
  const auto second = cfi::get_imagenet_dataset_item_details("data/train/cat/001.jpg");
  Json annotation = first.annotations[0];
  EXPECT_NE(annotation["id"], second.annotations[0]["id"]);
  EXPECT_EQ(annotation["id"].get<std::string>().size(), 22u);
  annotation["id"] = "x";
  EXPECT_EQ(odp::dump_json(annotation),
            R"({"id": "x", "segmentation": [], "isCrowd": [], "confidence": 0.0, "bbox": [], )"
            R"("height": 0.0, "width": 0.0, "center": [], "area": 0.0, "category": "cat", )"
            R"("masks": []})");
  EXPECT_TRUE(logs.messages(spdlog::level::warn).empty());

  // This address has no train, val or test folder, so it logs one warning, and the address in the
  // message has no query, so the signature value is not in it.
  cfi::get_imagenet_dataset_item_details("https://s/pets/cat/1.jpg?X-Signature=secret");
  EXPECT_THAT(
      logs.messages(spdlog::level::warn),
      testing::ElementsAre("No split type for image: https://s/pets/cat/1.jpg, category: cat"));
}

// Each item comes back as an entry holding sample_details and is_complete. Keys the item already
// held keep their values and their place, annotations "old" is replaced in place, and splitType
// and category are appended. Item a, which holds image_height and image_width even as 0 and null,
// is complete. Item b, which has only height and width, is not; it has no split folder, so it is
// "unassigned" and logs the single warning.
TEST(ClassFolderImport, MergesEveryItemInPlaceAndMarksSizedOnesComplete) {
  Json batch = {
      {{"_id", "a"},
       {"fileLocation", "d/train/cat/1.jpg"},
       {"image_height", 0},
       {"image_width", nullptr},
       {"annotations", "old"}},
      {{"_id", "b"}, {"fileLocation", "d/other/dog/2.jpg"}, {"height", 3}, {"width", 4}},
  };
  LogCapture logs;
  const Json entries = cfi::add_imagenet_dataset_items_details(std::move(batch));
  ASSERT_EQ(entries.size(), 2u);
  const Json& first = entries[0]["sample_details"];
  EXPECT_EQ(
      odp::dump_json(Json::array({first["_id"], first["fileLocation"], first["image_height"],
                                  first["image_width"], first["splitType"], first["category"]})),
      R"(["a", "d/train/cat/1.jpg", 0, null, "train", "cat"])");
  // Keys already held keep their place; new ones follow in order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_THAT(keys, testing::ElementsAre("_id", "fileLocation", "image_height", "image_width",
                                         "annotations", "splitType", "category"));
  EXPECT_EQ(entries[0]["is_complete"], true);
  EXPECT_EQ(entries[1]["is_complete"], false);
  EXPECT_EQ(entries[1]["sample_details"]["splitType"], "unassigned");
  EXPECT_EQ(logs.count(spdlog::level::warn, "No split type for image"), 1u);
  // Each debug message appears once for the whole batch, not once per item.
  EXPECT_EQ(logs.count(spdlog::level::debug, "Batch dataset items: "), 1u);
  EXPECT_EQ(logs.count(spdlog::level::debug, "Processed batch: "), 1u);

  // An empty batch gives an empty array. An item with no fileLocation, or with a null one, throws
  // TypeError.
  EXPECT_EQ(cfi::add_imagenet_dataset_items_details(Json::array()), Json::array());
  EXPECT_THROW(cfi::add_imagenet_dataset_items_details(Json::array({{{"_id", "x"}}})),
               odp::TypeError);
  EXPECT_THROW(cfi::add_imagenet_dataset_items_details(Json::array({{{"fileLocation", nullptr}}})),
               odp::TypeError);
}

// Classes appear in the order they are first seen, each with train, test, val, unassigned and
// total in that fixed order. Empty batches add nothing. The item with a null split and the item
// without a category are not counted. "" and "Cat" count as classes separate from "cat".
TEST(ClassFolderImport, CountsByClassAndSplitInTheirOrder) {
  const auto item = [](Json category, Json split) {
    return Json{{"category", std::move(category)}, {"splitType", std::move(split)}};
  };
  const std::vector<Json> batches{
      Json::array({item("cat", "train"), item("cat", "train")}),
      Json::array(),
      Json::array({item("cat", "val"), item("dog", "unassigned"), item("cow", nullptr),
                   Json{{"splitType", "train"}}, item("", "test"), item("Cat", "test")}),
  };
  EXPECT_EQ(odp::dump_json(cfi::get_classwise_splits_imagenet(batches)),
            R"({"cat": {"train": 2, "test": 0, "val": 1, "unassigned": 0, "total": 3}, )"
            R"("dog": {"train": 0, "test": 0, "val": 0, "unassigned": 1, "total": 1}, )"
            R"("": {"train": 0, "test": 1, "val": 0, "unassigned": 0, "total": 1}, )"
            R"("Cat": {"train": 0, "test": 1, "val": 0, "unassigned": 0, "total": 1}})");

  // No batches, or only empty ones, give null rather than an empty object.
  EXPECT_TRUE(cfi::get_classwise_splits_imagenet({}).is_null());
  EXPECT_TRUE(cfi::get_classwise_splits_imagenet({Json::array()}).is_null());
  // Entries are not items: nothing to count.
  EXPECT_TRUE(
      cfi::get_classwise_splits_imagenet(
          {Json::array({{{"sample_details", item("cat", "train")}, {"is_complete", true}}})})
          .is_null());
  // A split outside the four known names throws KeyError rather than being skipped.
  EXPECT_THROW(cfi::get_classwise_splits_imagenet({Json::array({item("cat", "unknown")})}),
               odp::KeyError);
}

}  // namespace
