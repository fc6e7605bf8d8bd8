// Objects of one mask: one per pixel value, found with OpenCV.

#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {
namespace {

// Outlines with fewer points draw no area (a point or a line).
constexpr std::size_t kPolygonPoints = 3;

// Counts the pixels of each byte value. Reading row by row through ptr also works for a Mat whose
// rows are not stored contiguously. The counts decide which values to look at and give each
// object's area.
std::array<std::int64_t, 256> histogram(const cv::Mat& mask) {
  std::array<std::int64_t, 256> counts{};
  for (int row = 0; row < mask.rows; ++row) {
    const std::uint8_t* pixels = mask.ptr<std::uint8_t>(row);
    for (int column = 0; column < mask.cols; ++column) ++counts[pixels[column]];
  }
  return counts;
}

}  // namespace

// bbox is x, y, width, height. For example, {10, 20, 5, 8} gives a center of {12.5, 24}. The
// segmentation and masks fields hold the same polygons: the list is copied into the first and
// moved into the second. The category text comes from the caller.
Json MaskObject::to_json(const std::string& category) const {
  Json polygon_list = Json::array();
  for (const std::vector<int>& polygon : polygons) polygon_list.push_back(polygon);
  Json record = Json::object();
  record["id"] = id;
  record["bbox"] = Json::array({bbox[0], bbox[1], bbox[2], bbox[3]});
  record["width"] = bbox[2];
  record["height"] = bbox[3];
  record["center"] = Json::array({bbox[0] + bbox[2] / 2.0, bbox[1] + bbox[3] / 2.0});
  record["area"] = static_cast<double>(area);
  record["category"] = category;
  record["segmentation"] = polygon_list;
  record["masks"] = std::move(polygon_list);
  record["iscrowd"] = Json::array({0});
  record["visibility"] = 1.0;
  record["confidence"] = 1.0;
  return record;
}

// A file that cannot be read as a grayscale image throws ValueError. Value 0 is treated as
// background. Each nonzero value present in the mask becomes one object, however many separate
// regions it has, and its id is generated anew on every call.
MaskObjects extract_objects_from_mask(const std::string& mask_path) {
  const cv::Mat mask = cv::imread(mask_path, cv::IMREAD_GRAYSCALE);
  if (mask.empty()) throw ValueError("Failed to load mask image from " + mask_path);
  MaskObjects result;
  result.height = mask.rows;
  result.width = mask.cols;
  const std::array<std::int64_t, 256> counts = histogram(mask);
  cv::Mat object;
  std::vector<std::vector<cv::Point>> outlines;
  std::vector<cv::Point> all_points;
  for (int value = 1; value < 256; ++value) {
    if (counts[value] == 0) continue;
    // Writes 255 where the pixel equals the value and 0 elsewhere, producing a binary image for
    // findContours.
    cv::compare(mask, value, object, cv::CMP_EQ);
    outlines.clear();
    // RETR_EXTERNAL reports only outer boundaries, so holes add no polygons. CHAIN_APPROX_SIMPLE
    // keeps only the ends of straight runs, so a filled rectangle comes back as four points.
    cv::findContours(object, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (outlines.empty()) continue;
    MaskObject found;
    found.id = generate_short_uuid();
    // The area is the count of pixels with this value, not the area enclosed by the polygons.
    found.area = counts[value];
    all_points.clear();
    for (const std::vector<cv::Point>& outline : outlines) {
      // Points from every outline are gathered, including outlines too short to become polygons,
      // so single-pixel pieces still widen the box.
      all_points.insert(all_points.end(), outline.begin(), outline.end());
      if (outline.size() < kPolygonPoints) continue;
      std::vector<int>& polygon = found.polygons.emplace_back();
      polygon.reserve(outline.size() * 2);
      for (const cv::Point& point : outline) {
        polygon.push_back(point.x);
        polygon.push_back(point.y);
      }
    }
    // The box is inclusive of its end points: a lone pixel at (4, 7) gives {4, 7, 1, 1}.
    const cv::Rect box = cv::boundingRect(all_points);
    found.bbox = {box.x, box.y, box.width, box.height};
    result.objects.push_back(std::move(found));
  }
  return result;
}

}  // namespace orvane_data_processing::format_readers::davis_mask_import
