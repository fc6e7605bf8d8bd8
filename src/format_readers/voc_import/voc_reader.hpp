#pragma once
// The state of one reading of a Pascal VOC dataset: split lists first, then
// the XML files one by one, then the results.

#include <string>
#include <string_view>
#include <unordered_map>

#include "format_readers/voc_import/voc_import.hpp"

namespace pugi {
class xml_document;
class xml_node;
struct xml_parse_result;
}  // namespace pugi

namespace orvane_data_processing::voc_import {

class VocReader {
 public:
  // Reads a split list named train, val or test (others are passed over).
  // Logs "File not found: PATH", or "Error processing file PATH: ..." for a
  // list that cannot be read.
  void read_split_list(const std::string& path);

  // Reads one XML annotation file; never throws for what it holds.
  void read_xml_file(const std::string& path);
  // The same over bytes in memory (tests, fuzzing); `path` names them in logs.
  void read_xml_bytes(std::string_view bytes, const std::string& path);

  // Logs the summary and hands the results over.
  VocImageDetailsResult finish();

 private:
  void read_parsed(const pugi::xml_document& document, const pugi::xml_parse_result& result,
                   const std::string& path);
  void read_image(pugi::xml_node root);

  std::unordered_map<std::string, std::string> split_mapping_;
  VocDetailsMap complete_images_;
  VocDetailsMap missing_dimensions_;
  std::vector<std::string> missing_annotations_;
  format_readers::ClasswiseSplitCounts classwise_splits_;
};

}  // namespace orvane_data_processing::voc_import
