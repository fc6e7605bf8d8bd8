#pragma once
// Small item records for the writer tests.

#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::train_export::testing {

// An annotation with a category and a box (and a segmentation when given).
inline Json annotation(const Json& category, const Json& bbox, const Json& segmentation = nullptr) {
  Json record = Json::object();
  record["category"] = category;
  record["bbox"] = bbox;
  if (!segmentation.is_null()) record["segmentation"] = segmentation;
  return record;
}

// An image item with one version entry; its location carries a signature
// that must never reach a log line.
inline Json image_item(const std::string& filename, const Json& split, const Json& annotations,
                       const Json& width = 640, const Json& height = 480,
                       const std::string& version = "v1.0") {
  Json item = Json::object();
  item["_id"] = "id-" + filename;
  item["filename"] = filename;
  item["fileLocation"] = "http://store.local/" + filename + "?X-Signature=secret123";
  item["width"] = width;
  item["height"] = height;
  Json entry = Json::object();
  entry["version"] = version;
  entry["itemSetType"] = split;
  entry["annotation"] = annotations;
  item["versionInfo"] = Json::array({entry});
  return item;
}

}  // namespace orvane_data_processing::train_export::testing
