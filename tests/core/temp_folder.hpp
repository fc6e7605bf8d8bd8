#pragma once
// A fresh folder under the system temp folder, removed with its content.

#include <filesystem>
#include <string>

#include "core/ids.hpp"

namespace orvane_data_processing::testing_support {

class TempFolder {
 public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("core-test-" + random_hex(16))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace orvane_data_processing::testing_support
