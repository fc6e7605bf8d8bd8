// orvane-demo-data: lays out a small sample dataset for the local platform
// (objects/, datasets/, actions/ under --root), so the demo and the
// benchmarks can run a job against it.
//
//   orvane-demo-data images --root DIR --base-url URL [--count N]
//       [--dataset-id ID] [--version V] [--action-id ID] [--format F]
//       [--url-list FILE] [--width W --height H] [--augment-action ID]
//
// --augment-action also writes an augmentation action for the dataset (the
// transform lists [mirror_flip], [posterize]); --width/--height set the
// picture size of image datasets (128 x 96 by default).
//
// Each kind of dataset is one entry of kDatasetKinds; a new kind adds one
// writer function and one line there.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/numbers.hpp"
#include "platform/local_platform/local_platform.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;

namespace {

// Settings shared by every dataset writer. main fills the text fields through a name-to-field map
// and range-checks count (0 to 10000000) and width and height (96 to 8192 each), so the writers
// can rely on those bounds.
struct Options {
  std::string root;
  std::string base_url;
  int count = 40;
  std::string dataset_id = "demo-ds";
  std::string version = "v1.0";
  std::string action_id = "demo-export";
  std::string format = "YOLO";
  std::string url_list;  // optional: every object URL, one a line
  int width = 128;
  int height = 96;
  std::string augment_action;  // optional: an augmentation action of the dataset
};

// Cycled by index modulo three: index 4 is a square. draw_sample treats any name other than circle
// or square as a triangle.
const std::vector<std::string> kCategories = {"circle", "square", "triangle"};

// Splits in a fixed rotation: half train, the rest val, test and unassigned.
std::string split_of(int index) {
  // A ten-step cycle with five train, two val, two test and one unassigned entry. Index 12 gives
  // rotation[2], which is val.
  static const std::vector<std::string> rotation = {
      "train", "train", "val", "train", "test", "train", "val", "unassigned", "train", "test"};
  return rotation[index % rotation.size()];
}

// A small picture of one shape on a gradient; its box is the annotation.
cv::Mat draw_sample(int index, const std::string& category, cv::Rect& box, int width = 128,
                    int height = 96) {
  // Rows are the height and columns the width, with three bytes per pixel in OpenCV's
  // blue-green-red order.
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      // Blue runs with x and the index, green with y, and red is fixed per index. Each value wraps
      // at 256, which gives the banded gradient.
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>((x * 2 + index) % 256),
                                            static_cast<unsigned char>((y * 2) % 256),
                                            static_cast<unsigned char>((index * 37) % 256));
    }
  }
  // Side length from 20 to 49 at the default 128 by 96 size, scaled by the shorter side. For
  // example, index 5 at 256 by 192 gives (20+5)*192/96 = 50.
  const int size = (20 + index % 30) * std::min(width, height) / 96;
  // Both moduli are at least 40 because width and height are at least 96, so they are never zero.
  // At the default size, index 5 puts the box at x 10+35 = 45 and y 10+25%40 = 35.
  box = cv::Rect(10 + (index * 7) % (60 * width / 128), 10 + (index * 5) % (40 * height / 96), size,
                 size);
  // Scalar order is blue, green, red, so red is always 200.
  const cv::Scalar colour(255 - (index * 13) % 200, 40 + (index * 29) % 200, 200);
  if (category == "circle") {
    // The circle fits inside the box, touching its edges at the middle of each side; the
    // annotation is still the whole box.
    cv::circle(image, (box.tl() + box.br()) / 2, size / 2, colour, cv::FILLED);
  } else if (category == "square") {
    cv::rectangle(image, box, colour, cv::FILLED);
  } else {
    // Apex at the top middle of the box and base along its bottom edge, so the triangle spans the
    // box's full width and height.
    const std::vector<cv::Point> corners = {
        {box.x + size / 2, box.y}, {box.x, box.y + size}, {box.x + size, box.y + size}};
    cv::fillConvexPoly(image, corners, colour);
  }
  return image;
}

std::string object_url(const Options& options, const std::string& relative_path) {
  return odp::platform::signed_object_url(options.base_url, relative_path);
}

// Creates the parent folders first. Binary mode writes the bytes unchanged, and a failed write
// throws, which main reports with exit status 1.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_action(const Options& options) {
  // The export action names the dataset version and a single input format, taken from --format.
  const Json action = {{"action", "export"},
                       {"serviceName", "data-processing"},
                       {"jobParams",
                        {{"dataset_id", options.dataset_id},
                         {"dataset_version", options.version},
                         {"input_formats", {options.format}}}}};
  // Stored as actions/<action-id>.json under the root, two-space indented.
  write_text(fs::path(options.root) / "actions" / (options.action_id + ".json"),
             odp::dump_json(action, {.indent = 2}));
  if (options.augment_action.empty()) return;
  // The augmentations value is parsed from fixed JSON text, so it always holds a mirror_flip entry
  // with p 1.0 and a posterize entry with no settings.
  const Json augment = {
      {"action", "data_augmentation"},
      {"serviceName", "data-processing"},
      {"jobParams",
       {{"dataset_id", options.dataset_id},
        {"dataset_version", options.version},
        {"augmentations", Json::parse(R"([{"mirror_flip": {"p": 1.0}}, {"posterize": {}}])")}}}};
  write_text(fs::path(options.root) / "actions" / (options.augment_action + ".json"),
             odp::dump_json(augment, {.indent = 2}));
}

// Makes a generated dataset visible to the platform: its item file, the
// optional list of object URLs (for the benchmarks) and its export action.
void publish_dataset(const Options& options, const Json& items,
                     const std::vector<std::string>& urls) {
  // Item records are written compactly to datasets/<id>/<version>/items.json.
  write_text(
      fs::path(options.root) / "datasets" / options.dataset_id / options.version / "items.json",
      odp::dump_json(items));
  // One URL per line, in the order the files were written.
  if (!options.url_list.empty()) {
    std::string lines;
    for (const auto& url : urls) lines += url + "\n";
    write_text(options.url_list, lines);
  }
  write_action(options);
}

void write_image_dataset(const Options& options) {
  Json items = Json::array();
  std::vector<std::string> urls;
  // Each index yields one JPEG under objects/<id>/images, one URL and one item with a single box
  // annotation.
  for (int index = 0; index < options.count; ++index) {
    const std::string category = kCategories[index % kCategories.size()];
    char name[32];
    // Zero-padded to five digits: index 7 gives img_00007.jpg.
    std::snprintf(name, sizeof name, "img_%05d.jpg", index);
    const std::string relative = options.dataset_id + "/images/" + name;
    cv::Rect box;
    const cv::Mat image = draw_sample(index, category, box, options.width, options.height);
    fs::create_directories(fs::path(options.root) / "objects" / options.dataset_id / "images");
    // The .jpg extension selects the JPEG encoder. imwrite returns false rather than throwing, so
    // failure is turned into an exception here.
    if (!cv::imwrite((fs::path(options.root) / "objects" / relative).string(), image)) {
      throw std::runtime_error("cannot write image " + relative);
    }
    urls.push_back(object_url(options, relative));
    // The bbox is [x, y, width, height] and area is the box's width times height, whatever shape
    // is drawn in it.
    const Json annotation = {{"category", category},
                             {"bbox", {box.x, box.y, box.width, box.height}},
                             {"area", box.area()}};
    // The filename carries an "uploads/" prefix that the stored path lacks; the item's area is the
    // picture's, 128*96 = 12288 by default.
    items.push_back({{"_id", "item-" + std::to_string(index)},
                     {"_idDataset", options.dataset_id},
                     {"filename", "uploads/" + std::string(name)},
                     {"fileLocation", urls.back()},
                     {"height", image.rows},
                     {"width", image.cols},
                     {"area", image.rows * image.cols},
                     {"versionInfo",
                      {{{"version", options.version},
                        {"itemSetType", split_of(index)},
                        {"annotation", {annotation}}}}}});
  }
  publish_dataset(options, items, urls);
}

// A few short clips for the "mscoco_video" export: each clip is a folder of
// numbered JPEG frames of one shape moving across the picture, with its box
// annotated on every frame. --count is the number of clips.
void write_mscoco_video_dataset(const Options& options) {
  // Every clip has 24 frames, so --count 3 writes 72 JPEG files and 72 URLs.
  constexpr int kFramesPerClip = 24;
  Json items = Json::array();
  std::vector<std::string> urls;
  for (int clip = 0; clip < options.count; ++clip) {
    const std::string category = kCategories[clip % kCategories.size()];
    const std::string clip_name = "clip_" + std::to_string(clip);
    const std::string folder = options.dataset_id + "/frames/" + clip_name;
    fs::create_directories(fs::path(options.root) / "objects" / folder);
    Json frames = Json::object();
    Json frame_annotations = Json::object();
    for (int frame = 0; frame < kFramesPerClip; ++frame) {
      char name[32];
      // Frames are named 000000.jpg to 000023.jpg, and keyed by "0" to "23" in both maps below.
      std::snprintf(name, sizeof name, "%06d.jpg", frame);
      const std::string relative = folder + "/" + name;
      cv::Rect box;
      // The index moves by one per frame, so the box shifts 7 pixels right and 5 down each step
      // until the moduli wrap; clip 2 frame 3 uses index 17. Frames take draw_sample's default 128
      // by 96 size, matching the fixed width and height in the item.
      const cv::Mat image = draw_sample(clip * 7 + frame, category, box);
      if (!cv::imwrite((fs::path(options.root) / "objects" / relative).string(), image)) {
        throw std::runtime_error("cannot write frame " + relative);
      }
      urls.push_back(object_url(options, relative));
      frames[std::to_string(frame)] = {{"filename", name}, {"fileLocation", urls.back()}};
      frame_annotations[std::to_string(frame)] = {{{"category", category},
                                                   {"bbox", {box.x, box.y, box.width, box.height}},
                                                   {"area", box.area()}}};
    }
    // At 8 frames per second, each clip of 24 frames lasts three seconds.
    items.push_back({{"_id", "video-" + std::to_string(clip)},
                     {"_idDataset", options.dataset_id},
                     {"fps", 8},
                     {"width", 128},
                     {"height", 96},
                     {"fileInfo", {{{"sequenceNum", 0}, {"frames", frames}}}},
                     {"annotationInfo",
                      {{{"version", options.version},
                        {"itemSetType", split_of(clip)},
                        {"frames", frame_annotations}}}}});
  }
  // The item count is read from items.json; the video page falls back to it.
  publish_dataset(options, items, urls);
}

// An "unlabeled" dataset as registration leaves it for the import job: the
// images in the object store, one sample partition of blank items, the
// dataset record and its import action. --count is the number of images.
void write_unlabeled_import_dataset(const Options& options) {
  // The single partition number, shared by every item and by the record's partitionStats.
  constexpr int kPartition = 1;
  const fs::path images = fs::path(options.root) / "objects" / options.dataset_id / "images";
  fs::create_directories(images);
  Json items = Json::array();
  std::vector<std::string> urls;
  std::vector<unsigned char> encoded;
  for (int index = 0; index < options.count; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.jpg", index);
    // A handful of distinct pictures is enough: the import reads headers.
    if (index < 16 || encoded.empty()) {
      cv::Rect box;
      cv::imencode(".jpg", draw_sample(index, kCategories[index % kCategories.size()], box),
                   encoded);
    }
    write_text(images / name, std::string(encoded.begin(), encoded.end()));
    char id[32];
    // Zero-padded ids such as item-00042, unlike the unpadded ids of the image kind.
    std::snprintf(id, sizeof id, "item-%05d", index);
    const std::string cloud_path = options.dataset_id + "/images/" + name;
    urls.push_back(object_url(options, cloud_path));
    // Blank items: unassigned split, an empty annotation list, and a cloudPath relative to
    // objects/.
    items.push_back({{"_id", id},
                     {"_idDataset", options.dataset_id},
                     {"filename", name},
                     {"fileLocation", urls.back()},
                     {"cloudPath", cloud_path},
                     {"partitionNum", kPartition},
                     {"versionInfo",
                      {{{"version", options.version},
                        {"itemSetType", "unassigned"},
                        {"annotation", Json::array()}}}}});
  }
  // The sample count equals --count, and the record is wrapped in a success and message envelope.
  const Json record = {
      {"success", true},
      {"message", ""},
      {"data",
       {{"_id", options.dataset_id},
        {"name", options.dataset_id},
        {"_idProject", "demo-project"},
        {"accountNumber", "demo-account"},
        {"inputType", "unlabeled"},
        {"datasetType", "detection"},
        {"source", "lu"},
        {"newDatasetVersion", options.version},
        {"partitionStats",
         {{{"partitionNum", kPartition}, {"type", "samples"}, {"sampleCount", options.count}}}},
        {"annotationPaths", Json::array()},
        {"processedPartitions", Json::object()}}}};
  // Written under responses/GET/v2/dataset/<id>.json, beside the other folders of the same root.
  write_text(fs::path(options.root) / "responses" / "GET" / "v2" / "dataset" /
                 (options.dataset_id + ".json"),
             odp::dump_json(record, {.indent = 2}));
  const Json action = {
      {"action", "data_import"},
      {"serviceName", "data-processing"},
      {"_idProject", "demo-project"},
      {"account_number", "demo-account"},
      {"actionDetails", {{"datasetId", options.dataset_id}, {"datasetName", options.dataset_id}}},
      {"jobParams",
       {{"dataset_id", options.dataset_id},
        {"source", "lu"},
        {"source_URL", ""},
        {"input_type", "unlabeled"},
        {"source_version", ""},
        {"target_version", options.version}}}};
  // Written here directly rather than through publish_dataset, so no export or augmentation action
  // is produced. The import action below takes --action-id's name.
  write_text(
      fs::path(options.root) / "datasets" / options.dataset_id / options.version / "items.json",
      odp::dump_json(items));
  write_text(fs::path(options.root) / "actions" / (options.action_id + ".json"),
             odp::dump_json(action, {.indent = 2}));
  if (!options.url_list.empty()) {
    std::string lines;
    for (const auto& url : urls) lines += url + "\n";
    write_text(options.url_list, lines);
  }
}

// A std::map keeps kinds sorted by name, which is the order usage lists them.
const std::map<std::string, std::function<void(const Options&)>> kDatasetKinds = {
    {"images", write_image_dataset},
    {"mscoco_video", write_mscoco_video_dataset},
    {"unlabeled_import", write_unlabeled_import_dataset},
};

// Prints the problem (if one is given) and the usage with every known kind, then returns 2 for
// main to exit with.
int usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "orvane-demo-data: %s\n", problem);
  std::fprintf(stderr,
               "usage: orvane-demo-data <kind> --root DIR --base-url URL [--count N]\n"
               "       [--dataset-id ID] [--version V] [--action-id ID] [--format F]\n"
               "       [--url-list FILE] [--width W --height H] [--augment-action ID]\nkinds:");
  for (const auto& [kind, writer] : kDatasetKinds) std::fprintf(stderr, " %s", kind.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(nullptr);
  // The kind must be the first argument; options are read from argv[2] on.
  const auto kind = kDatasetKinds.find(argv[1]);
  if (kind == kDatasetKinds.end()) return usage("unknown kind");
  Options options;
  const std::map<std::string, std::string*> text_options = {
      {"--root", &options.root},
      {"--base-url", &options.base_url},
      {"--dataset-id", &options.dataset_id},
      {"--version", &options.version},
      {"--action-id", &options.action_id},
      {"--format", &options.format},
      {"--url-list", &options.url_list},
      {"--augment-action", &options.augment_action}};
  // Options are read in pairs, so every option takes exactly one value. A final option without its
  // value is bad usage.
  for (int i = 2; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage("an option lacks its value");
    if (option == "--count") {
      std::int64_t count = -1;
      // If parsing throws, count stays at -1 and the range check rejects it. A --count of 0 is
      // allowed and produces an empty item list.
      try {
        count = odp::parse_int(argv[i + 1]);
      } catch (const std::exception&) {
      }
      if (count < 0 || count > 10'000'000) return usage("--count needs a number of 0 to 10000000");
      options.count = static_cast<int>(count);
    } else if (option == "--width" || option == "--height") {
      std::int64_t size = -1;
      try {
        size = odp::parse_int(argv[i + 1]);
      } catch (const std::exception&) {
      }
      // Each of width and height is checked on its own, so either may be given without the other.
      if (size < 96 || size > 8192) return usage("--width and --height need 96 to 8192");
      (option == "--width" ? options.width : options.height) = static_cast<int>(size);
    } else if (const auto found = text_options.find(option); found != text_options.end()) {
      *found->second = argv[i + 1];
    } else {
      return usage("unknown option");
    }
  }
  // Checked after the loop, so option order does not matter.
  if (options.root.empty() || options.base_url.empty())
    return usage("--root and --base-url are required");
  try {
    // Any exception from a writer ends the run with status 1. Files already written stay in place.
    kind->second(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane-demo-data: %s\n", error.what());
    return 1;
  }
  return 0;
}
