/*
 * Checks get_image_path and download_images. get_image_path maps an item to the file it is saved
 * as under an export folder, or to no path when the item has no place in the layout.
 * download_images fetches each item's fileLocation, checks the bytes, saves them and returns the
 * items that were saved. The DownloadImagesTest fixture provides a store to put objects in, a log
 * capture, and files_under to list what was written. ClaimedPaths is passed by reference and
 * carries the target paths already used, so a later item aiming at a used path is skipped.
 */
#include "train_export/download_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "export_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
namespace te = odp::train_export;

namespace {

// Split and optional annotation list sit in the item's single version entry, while filename and
// _id sit on the item itself.
Json image_item(const std::string& filename, const Json& split, const Json& annotations = nullptr) {
  Json entry = {{"version", "v1.0"}, {"itemSetType", split}};
  if (!annotations.is_null()) entry["annotation"] = annotations;
  return Json{{"_id", "id-" + filename}, {"filename", filename}, {"versionInfo", {entry}}};
}

// A one-element annotation list whose category names the class folder in the ImageNet layout.
Json with_category(const std::string& category) {
  return Json::array({{{"category", category}}});
}

// Formats whose name contains "imagenet" in any case save under images/<split>/<category>/<base
// name>, and yolo under images/<split>/<base name>. Only train, val and test are accepted, and an
// imagenet item needs a category that is a plain folder name. A file name must end in a usable
// base name: "../../k.jpg" gives k.jpg, while "folder/" and "../x/.." give no path. The returned
// path's folder is created, and nothing is created for a skipped item.
TEST(ImagePath, LayoutOfEachFormat) {
  struct Case {
    const char* format;
    Json item;
    std::optional<std::string> relative_path;  // under the export folder
  };
  const std::vector<Case> cases = {
      {"YOLO", image_item("raw/cat01.jpg", "val"), "images/val/cat01.jpg"},
      {"yolo", image_item("a.jpg", "test"), "images/test/a.jpg"},
      {"ImageNet", image_item("x/b.jpg", "train", with_category("cat")), "images/train/cat/b.jpg"},
      {"my_imagenet_cls", image_item("c.jpg", "val", with_category("dog")), "images/val/dog/c.jpg"},
      {"yolo", image_item("d.jpg", "unassigned"), std::nullopt},
      {"yolo", image_item("e.jpg", nullptr), std::nullopt},
      {"yolo", image_item("f.jpg", "validation"), std::nullopt},
      {"imagenet", image_item("g.jpg", "train"), std::nullopt},
      {"imagenet", image_item("h.jpg", "train", with_category("")), std::nullopt},
      // Names that would leave their folder have no place in the layout.
      {"imagenet", image_item("i.jpg", "train", with_category("../x")), std::nullopt},
      {"imagenet", image_item("j.jpg", "train", with_category("..")), std::nullopt},
      {"yolo", image_item("../x/..", "train"), std::nullopt},
      {"yolo", image_item("folder/", "train"), std::nullopt},
      {"yolo", image_item("../../k.jpg", "train"), "images/train/k.jpg"},
      {"yolo", image_item("l.jpg", "../x"), std::nullopt},
  };
  // Each case gets a fresh temporary folder, so the folder checks see only what this call made.
  for (const Case& c : cases) {
    const odp::testing::TempDir temp;
    const std::string base = temp.path() + "/ds1-v1.0-yolo";
    const auto path = te::get_image_path(base, c.item, c.format, "v1.0");
    if (c.relative_path) {
      EXPECT_EQ(path, base + "/" + *c.relative_path) << c.item;
      EXPECT_TRUE(fs::is_directory(fs::path(*path).parent_path())) << c.item;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.item;
      EXPECT_FALSE(fs::exists(base)) << c.item;  // no folder made for a skipped item
    }
  }
}

// Missing filename or version fields raise KeyError rather than giving no path.
TEST(ImagePath, FieldErrorsReachTheCaller) {
  EXPECT_THROW(te::get_image_path("out", Json{{"versionInfo", Json::array()}}, "yolo", "v1.0"),
               odp::KeyError);
  EXPECT_THROW(te::get_image_path("out", Json{{"filename", "a.jpg"}}, "yolo", "v1.0"),
               odp::KeyError);
}

class DownloadImagesTest : public odp::testing::ExportFixture {};

// Only good and after are returned, in input order, and only their files exist. "Skipping download
// for" is logged when there is no path or address, or when the target is already claimed. "Error
// downloading image" is logged when fetching or checking fails, and a missing filename is logged
// as None.
TEST_F(DownloadImagesTest, KeepsOnlyTheItemsWhoseImageWasSaved) {
  const std::string good_url = put_image("good.jpg", 1);
  const std::string html_url = put_object("page.jpg", "<html><body>sign in</body></html>");
  const std::string missing_url = platform().object_url("missing.jpg");
  const std::string other_url = put_image("other.png", 2);

  Json good = image_item("raw/good.jpg", "train");
  good["fileLocation"] = good_url;
  Json html = image_item("page.jpg", "train");
  html["fileLocation"] = html_url;
  Json missing = image_item("missing.jpg", "val");
  missing["fileLocation"] = missing_url;
  Json no_url = image_item("no_url.jpg", "test");
  Json unassigned = image_item("u.jpg", "unassigned");
  unassigned["fileLocation"] = other_url;
  Json no_filename = {{"fileLocation", other_url}, {"versionInfo", good["versionInfo"]}};
  // Same base name and split as good, so this item finds images/train/good.jpg already claimed and
  // is skipped; good, which comes first, keeps the path.
  Json same_target = image_item("other/good.jpg", "train");  // same file as `good`
  same_target["fileLocation"] = other_url;
  Json local_file = image_item("passwd.jpg", "train");
  local_file["fileLocation"] = "file:///etc/passwd";
  Json numeric_url = image_item("numeric.jpg", "train");
  numeric_url["fileLocation"] = 7;
  Json after = image_item("after.png", "val");
  after["fileLocation"] = other_url;

  const Json chunk = {good,        html,        missing,    no_url,      unassigned,
                      no_filename, same_target, local_file, numeric_url, after};
  te::ClaimedPaths claimed;
  const Json result = te::download_images(chunk, "YOLO", "ds1-v1.0-yolo", "v1.0", claimed);

  EXPECT_EQ(result, Json::array({good, after}));
  EXPECT_EQ(odp::testing::read_file("ds1-v1.0-yolo/images/train/good.jpg"),
            object_bytes("good.jpg"));
  EXPECT_EQ(odp::testing::read_file("ds1-v1.0-yolo/images/val/after.png"),
            object_bytes("other.png"));
  EXPECT_EQ(files_under("ds1-v1.0-yolo"),
            (std::vector<std::string>{"images/train/good.jpg", "images/val/after.png"}));
  // The item without an address leaves its folder behind, nothing more.
  EXPECT_TRUE(fs::is_directory("ds1-v1.0-yolo/images/test"));

  EXPECT_TRUE(logs.contains(
      "Error downloading image page.jpg: downloaded an HTML page instead of an image"));
  EXPECT_TRUE(logs.contains("Error downloading image missing.jpg: "));
  EXPECT_TRUE(logs.contains("Skipping download for no_url.jpg - Invalid path or missing URL"));
  EXPECT_TRUE(logs.contains("Skipping download for u.jpg - Invalid path or missing URL"));
  EXPECT_TRUE(logs.contains("Error downloading image None: 'filename'"));
  EXPECT_TRUE(logs.contains("Skipping download for other/good.jpg - "));
  EXPECT_TRUE(logs.contains("Error downloading image passwd.jpg: "));
  EXPECT_TRUE(logs.contains("Error downloading image numeric.jpg: "));
  // Signed URLs keep their signature out of the log.
  EXPECT_FALSE(logs.contains("X-Signature"));
}

// A real 1x1 GIF: this OpenCV has no GIF decoder, yet it is an image.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00\x00\x00"
    "\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);

// Encodes a 12 by 16 three-channel image in the format named by extension, failing the test if
// OpenCV cannot encode it.
std::string encoded(const std::string& extension) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(extension, cv::Mat(12, 16, CV_8UC3, cv::Scalar(10, 200, 30)), bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Each row becomes its own stored object and train item. Written rows must appear under
// images/train with their filename, and the rest must log the given error. An HTML body is
// reported apart from empty bytes and other non-image bytes, while the GIF is saved although
// OpenCV cannot decode it.
TEST_F(DownloadImagesTest, NamesAndFilesThroughTheImageStage) {
  struct Row {
    std::string filename;
    std::string bytes;
    bool written;
    std::string logged;  // a line the log must hold ("" for none)
  };
  const std::vector<Row> rows = {
      {"a.gif", kGif, true, ""},
      {"b.png", encoded(".png"), true, ""},
      {"c.webp", encoded(".webp"), true, ""},
      {"d.jpg", "<!DOCTYPE html><p>denied</p>", false,
       "Error downloading image d.jpg: downloaded an HTML page instead of an image"},
      {"e.jpg", "", false, "Error downloading image e.jpg: downloaded file is empty"},
      {"f.jpg", "plain text", false,
       "Error downloading image f.jpg: downloaded file is not an image"},
      {"C:\\data\\img1.jpg", encoded(".png"), true, ""},
      {"g\nDataset Preparation completed", "<html>", false,
       "Error downloading image g\\nDataset Preparation completed: downloaded an HTML page "
       "instead of an image"},
  };
  Json chunk = Json::array();
  std::vector<std::string> expected_files;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Json item = image_item(rows[i].filename, "train");
    item["fileLocation"] = put_object("o" + std::to_string(i), rows[i].bytes);
    chunk.push_back(item);
    if (rows[i].written) expected_files.push_back("images/train/" + rows[i].filename);
  }
  te::ClaimedPaths claimed;
  const Json result = te::download_images(chunk, "yolo", "ds1-v1.0-yolo", "v1.0", claimed);

  // Sorted because files_under is compared as an ordered list.
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(files_under("ds1-v1.0-yolo"), expected_files);
  EXPECT_EQ(result.size(), expected_files.size());
  // The GIF bytes are saved unchanged.
  EXPECT_EQ(odp::testing::read_file("ds1-v1.0-yolo/images/train/a.gif"), kGif);
  for (const Row& row : rows) {
    if (!row.logged.empty()) {
      EXPECT_TRUE(logs.contains(row.logged)) << row.logged;
    }
  }
  // No name from the items can start a line of its own in the log.
  for (const std::string& line : logs.lines()) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// An empty chunk returns an empty array and logs nothing; a chunk that is a JSON object rather
// than an array raises TypeError.
TEST_F(DownloadImagesTest, EmptyChunkAndWrongKinds) {
  te::ClaimedPaths claimed;
  EXPECT_EQ(te::download_images(Json::array(), "yolo", "out", "v1.0", claimed), Json::array());
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_THROW(te::download_images(Json::object(), "yolo", "out", "v1.0", claimed), odp::TypeError);
}

}  // namespace
