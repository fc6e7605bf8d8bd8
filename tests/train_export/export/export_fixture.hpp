#pragma once
// A test that exports into a fresh working folder (the export folder is
// relative to it) against the local platform over loopback HTTP, with the
// service's log captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

class ExportFixture : public ::testing::Test {
 protected:
  ExportFixture();
  ~ExportFixture() override;

  LocalPlatformFixture& platform() { return platform_; }

  // Stores an object and returns its signed URL.
  std::string put_object(const std::string& relative_path, const std::string& bytes);
  // A small image, PNG or JPEG after the name's extension.
  std::string put_image(const std::string& relative_path, std::uint32_t seed);
  std::string object_bytes(const std::string& relative_path) const;

  // Every regular file under `folder` (relative to the working folder), as
  // sorted paths relative to `folder`.
  static std::vector<std::string> files_under(const std::string& folder);

  TempDir work_;
  LogCapture logs;

 private:
  LocalPlatformFixture platform_;
  std::string previous_directory_;
};

}  // namespace orvane_data_processing::testing
