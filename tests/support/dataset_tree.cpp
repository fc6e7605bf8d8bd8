/*
 * Writes files below a temporary folder and keeps their full paths in the order written.
 */
#include "support/dataset_tree.hpp"

namespace orvane_data_processing::testing {

void DatasetTree::add(std::string_view relative, std::string_view content) {
  std::string path = dir_.file(relative);
  write_file(path, content);
  paths_.push_back(std::move(path));
}

}  // namespace orvane_data_processing::testing
