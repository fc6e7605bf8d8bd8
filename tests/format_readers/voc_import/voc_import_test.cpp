// The Pascal VOC importer: the corner-box function, a fixture folder of XML
// files and split lists, and the second stage.

#include "format_readers/voc_import/voc_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace voc = orvane_data_processing::voc_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The width and height are x_max - x_min and y_max - y_min, the centre is x_min + width / 2, and
// the area is width * height. For example, [10, 20, 40, 60] gives 30, 40, centre (25, 40) and area
// 1200. Nothing is clamped, so reversed corners give a negative width and area.
TEST(CalculatePascalBboxProperties, TableOfBoxes) {
  struct Case {
    const char* corners;
    const char* properties;
  };
  const Case cases[] = {
      {"[10, 20, 40, 60]",
       R"({"bbox": [10.0, 20.0, 30.0, 40.0], "height": 40.0, "width": 30.0, "center": [25.0, 40.0], "area": 1200.0})"},
      // Corners reversed in x are not swapped.
      {"[40, 20, 10, 60]",
       R"({"bbox": [40.0, 20.0, -30.0, 40.0], "height": 40.0, "width": -30.0, "center": [25.0, 40.0], "area": -1200.0})"},
      {"[5, 5, 5, 5]",
       R"({"bbox": [5.0, 5.0, 0.0, 0.0], "height": 0.0, "width": 0.0, "center": [5.0, 5.0], "area": 0.0})"},
      {"[0.5, 1.5, 2.0, 4.0]",
       R"({"bbox": [0.5, 1.5, 1.5, 2.5], "height": 2.5, "width": 1.5, "center": [1.25, 2.75], "area": 3.75})"},
      // The centre is x_min + width / 2: the double nearest 0.4, not the
      // mean of the corners (one double below).
      {"[0.1, 0.1, 0.7, 0.7]",
       R"({"bbox": [0.1, 0.1, 0.6, 0.6], "height": 0.6, "width": 0.6, "center": [0.4, 0.4], "area": 0.36})"},
      {"[1, 2, 4, 4]",
       R"({"bbox": [1.0, 2.0, 3.0, 2.0], "height": 2.0, "width": 3.0, "center": [2.5, 3.0], "area": 6.0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        odp::dump_json(voc::calculate_pascal_bbox_properties(odp::parse_json(c.corners)).to_json()),
        c.properties)
        << c.corners;
  }
  // The std::array overload, compared exactly, so the centre must be the double nearest 0.4.
  EXPECT_EQ(voc::calculate_pascal_bbox_properties(std::array<double, 4>{0.1, 0.1, 0.7, 0.7})
                .properties.center[0],
            0.4);
  // Three values raise ValueError with this exact message, while a string corner raises TypeError.
  try {
    voc::calculate_pascal_bbox_properties(odp::parse_json("[1, 2, 3]"));
    ADD_FAILURE() << "three corners accepted";
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "Bounding box must be in the format [x_min, y_min, x_max, y_max].");
  }
  EXPECT_THROW(voc::calculate_pascal_bbox_properties(odp::parse_json(R"(["1", 2, 3, 4])")),
               odp::TypeError);
}

// The filename argument is a raw XML fragment. Width and height are inserted verbatim, so values
// like " 500 ", "500.0" and "" reach the parser unchanged.
std::string voc_xml(const std::string& filename, const std::string& width,
                    const std::string& height, const std::vector<std::string>& objects) {
  std::string xml = "<annotation><folder>VOC2012</folder>" + filename + "<size><width>" + width +
                    "</width><height>" + height + "</height><depth>3</depth></size>";
  for (const std::string& object : objects) xml += "<object>" + object + "</object>";
  return xml + "</annotation>";
}

// Each object has a nested part with its own bndbox. The expected 2008_000008 box [48, 240, 147,
// 131] (195-48, 371-240) shows only the object's own corners are used.
std::string object(const std::string& name,
                   const std::string& corners =
                       "<xmin>48</xmin><ymin>240</ymin><xmax>195</xmax><ymax>371</ymax>") {
  return name + "<pose>Left</pose><difficult>1</difficult><bndbox>" + corners + "</bndbox>" +
         "<part><name>head</name><bndbox><xmin>1</xmin><ymin>1</ymin><xmax>2</xmax><ymax>2</ymax></"
         "bndbox></part>";
}

// Keys in the map's iteration order, which the ElementsAre checks depend on.
std::vector<std::string> keys_of(const voc::VocDetailsMap& details) {
  std::vector<std::string> keys;
  for (const auto& [key, record] : details) keys.push_back(key);
  return keys;
}

// Removes each annotation's id so that comparisons do not depend on it.
Json written(const voc::VocDetailsMap& details, const std::string& key) {
  Json record = details.find(key)->to_json();
  if (record.contains("annotations")) {
    for (Json& annotation : record["annotations"]) annotation.erase("id");
  }
  return record;
}

class VocFolder : public testing::Test {
 protected:
  // Writes the file under the temp folder and returns its full path, as the readers receive it.
  std::string add(const std::string& relative, std::string_view content) {
    odp::testing::write_file(dir_.file(relative), content);
    return dir_.file(relative);
  }

  TempDir dir_;
};

TEST_F(VocFolder, ReadsXmlFilesAndSplitLists) {
  // train.txt starts with a BOM, uses CRLF and ends in a blank line. 2008_000010 is listed in both
  // train and val and ends as val. "2008_000011 1" leaves that image unassigned. files[5] is a
  // path that is never written.
  const std::vector<std::string> files = {
      add("ImageSets/Main/train.txt",
          "\xEF\xBB\xBF"
          "2008_000008\r\n2008_000010\n\n"),
      add("ImageSets/Main/val.txt", "2008_000010\n2008_000011 1\n"),
      add("ImageSets/Main/trainval.txt", "2008_000012\n"),
      add("ImageSets/Main/dog_train.txt", "2008_000012\n"),
      add("IMAGESETS/MAIN/test.txt", "2008_000012\n"),
      dir_.file("ImageSets/Main/test.txt"),
      add("Annotations/2008_000008.xml",
          voc_xml("<filename>2008_000008.jpg</filename>", " 500 ", "375",
                  {object("<name>horse</name>"),
                   object("<name>person</name>",
                          "<xmin>1.5</xmin><ymin>2</ymin><xmax>3</xmax><ymax>4.5</ymax>")})),
      add("Annotations/2008_000010.xml", voc_xml("<filename>2008_000010.jpg</filename>", "500.0",
                                                 "375", {object("<name>horse</name>")})),
      add("Annotations/2008_000011.xml",
          voc_xml("<filename>2008_000011.jpg</filename>", "0", "375", {object("<name/>")})),
      add("Annotations/2008_000012.XML",
          voc_xml("<filename>2008_000012.jpg</filename>", "500", "375", {})),
      add("Annotations/2008_000013.xml",
          voc_xml("<filename>2008_000013.jpg</filename>", "", "375", {})),
      add("Annotations/bad_third.xml",
          voc_xml("<filename>bad.jpg</filename>", "1", "1",
                  {object("<name>cow</name>"), object("<name>cow</name>"),
                   object("<name>cow</name>",
                          "<xmin>x</xmin><ymin>1</ymin><xmax>2</xmax><ymax>2</ymax>")})),
      add("Annotations/broken.xml", "<annotation><filename>x</annotation>"),
      add("Annotations/two_roots.xml", "<a/><b/>"),
      add("Annotations/no_size.xml", "<annotation><filename>n.jpg</filename></annotation>"),
      dir_.file("Annotations/absent.xml"),
      add("notes.md", "ignored"),
  };
  LogCapture logs;
  const auto result = voc::get_pascalvoc_image_details(files);

  // 2008_000012 has its size but no objects and is left out. 2008_000013, with an empty width,
  // stays with only its name and split.
  EXPECT_THAT(keys_of(result.images_details), ElementsAre("2008_000008.jpg", "2008_000010.jpg",
                                                          "2008_000011.jpg", "2008_000013.jpg"));
  // Image area is 500 * 375 = 187500. The horse's centre is 48 + 147/2 = 121.5 and 240 + 131/2 =
  // 305.5, and its area is 147 * 131 = 19257.
  EXPECT_EQ(
      odp::dump_json(written(result.images_details, "2008_000008.jpg")),
      R"({"splitType": "train", "file_name": "2008_000008.jpg", "image_height": 375, "image_width": 500, )"
      R"("image_area": 187500, "annotations": [{"segmentation": [], "isCrowd": [], "confidence": 0.0, )"
      R"("bbox": [48.0, 240.0, 147.0, 131.0], "height": 131.0, "width": 147.0, "center": [121.5, 305.5], )"
      R"("area": 19257.0, "category": "horse", "masks": []}, {"segmentation": [], "isCrowd": [], )"
      R"("confidence": 0.0, "bbox": [1.5, 2.0, 1.5, 2.5], "height": 2.5, "width": 1.5, "center": [2.25, 3.25], )"
      R"("area": 3.75, "category": "person", "masks": []}]})");
  // A size that does not read leaves the size keys out; the annotations stay.
  const Json unmeasured = written(result.images_details, "2008_000010.jpg");
  EXPECT_EQ(unmeasured["splitType"], "val");
  EXPECT_FALSE(unmeasured.contains("image_width"));
  EXPECT_EQ(unmeasured["annotations"].size(), 1u);
  // A width of 0 is kept as read, but no image_area is written for it.
  const Json zero_width = written(result.images_details, "2008_000011.jpg");
  EXPECT_EQ(zero_width["splitType"], "unassigned");
  EXPECT_EQ(zero_width["image_width"], 0);
  EXPECT_FALSE(zero_width.contains("image_area"));
  EXPECT_EQ(zero_width["annotations"][0]["category"], "");
  EXPECT_EQ(odp::dump_json(written(result.images_details, "2008_000013.jpg")),
            R"({"file_name": "2008_000013.jpg", "splitType": "unassigned"})");
  // Images with no objects are listed here, in key order.
  EXPECT_THAT(result.missing_annotations, ElementsAre("2008_000012.jpg", "2008_000013.jpg"));
  // The first two cows of bad_third.xml are counted even though bad.jpg is absent from
  // images_details.
  EXPECT_EQ(odp::dump_json(result.classwise_splits.to_json()),
            R"({"horse": {"train": 1, "val": 1, "test": 0, "unassigned": 0, "total": 2}, )"
            R"("person": {"train": 1, "val": 0, "test": 0, "unassigned": 0, "total": 1}, )"
            R"("": {"train": 0, "val": 0, "test": 0, "unassigned": 1, "total": 1}, )"
            R"("cow": {"train": 0, "val": 0, "test": 0, "unassigned": 2, "total": 2}})");

  // Errors appear in input order: files[5] is the unwritten split list, then bad_third, broken,
  // two_roots, no_size, and the absent XML.
  EXPECT_THAT(
      logs.messages(spdlog::level::err),
      ElementsAre("File not found: " + files[5],
                  "Error processing file " + files[11] + ": could not convert string to float: 'x'",
                  HasSubstr("Error parsing XML " + files[12] + ": "),
                  "Error parsing XML " + files[13] + ": junk after document element",
                  "Error processing file " + files[14] + ": 'size element missing in annotation'",
                  "File not found: " + files[15]));
  EXPECT_THAT(
      logs.messages(spdlog::level::warn),
      ElementsAre("An object in the annotation of 2008_000011.jpg has a name without text: its "
                  "category is ''"));
  // 17 counts every path given, including notes.md and the absent ones. 10 counts the .xml and
  // .XML names.
  EXPECT_THAT(logs.messages(spdlog::level::info),
              ElementsAre("Processing 17 annotation files",
                          "Processing 10 XML files to extract annotations", "\nFinal summary:",
                          "Complete images: 3", "Missing annotations: 2", "Missing dimensions: 2"));
}

TEST_F(VocFolder, NoFilesGiveEmptyResults) {
  LogCapture logs;
  const auto result = voc::get_pascalvoc_image_details({});
  EXPECT_TRUE(result.images_details.empty());
  EXPECT_TRUE(result.missing_annotations.empty());
  EXPECT_TRUE(result.classwise_splits.empty());
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            std::vector<std::string>{"No annotation files provided"});
}

// The second stage matches batch items to records by filename. An item without a filename is
// paired with the record whose filename text is "None". An unknown filename is warned about and
// dropped, which leaves three results.
TEST_F(VocFolder, SecondStageKeysByFilename) {
  const auto result = voc::get_pascalvoc_image_details(
      {add("a.xml",
           voc_xml("<filename>a.jpg</filename>", "0", "480", {object("<name>cat</name>")})),
       add("b.xml",
           voc_xml("<filename>b.jpg</filename>", "x", "480", {object("<name>cat</name>")})),
       add("c.xml", voc_xml("<filename>None</filename>", "4", "4", {object("<name>cat</name>")}))});
  const Json batch = odp::parse_json(R"([
      {"_id": "1", "filename": "a.jpg"},
      {"_id": "2", "filename": "b.jpg", "image_height": null, "image_width": 3},
      {"_id": "3"},
      {"_id": "4", "filename": "z.jpg"}])");
  LogCapture logs;
  const Json processed = voc::add_pascalvoc_dataset_items_details(batch, result.images_details);
  ASSERT_EQ(processed.size(), 3u);
  EXPECT_TRUE(processed[0]["is_complete"].get<bool>());  // a height of 0 counts
  // Its record has no readable width, and the batch's null height does not make it complete; its
  // annotations are still attached.
  EXPECT_FALSE(processed[1]["is_complete"].get<bool>());
  EXPECT_EQ(processed[1]["sample_details"]["annotations"].size(), 1u);
  EXPECT_EQ(processed[2]["sample_details"]["file_name"], "None");
  EXPECT_THAT(logs.messages(spdlog::level::warn),
              ElementsAre("'z.jpg' not found in images_details"));
}

}  // namespace
