#include "train_export/video/image_validity.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "train_export/video/image_decoding.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr int kMinimumSide = 10;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool has_image_signature(std::string_view header) {
  using namespace std::string_view_literals;
  return starts_with(header, "\xFF\xD8\xFF"sv) || starts_with(header, "\x89PNG\r\n\x1A\n"sv) ||
         starts_with(header, "GIF87a"sv) || starts_with(header, "GIF89a"sv) ||
         (starts_with(header, "RIFF"sv) && header.find("WEBP") != std::string_view::npos) ||
         starts_with(header, "BM"sv);
}

bool looks_like_html(std::string_view header) {
  std::string lowered(header);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return starts_with(lowered, "<!doctype") || starts_with(lowered, "<html");
}

std::string read_header(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw odp::IoError("cannot open " + path + " for reading");
  std::string header(kHeaderBytes, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<std::size_t>(file.gcount()));
  return header;
}

void remove_if_present(const std::string& path) {
  if (fs::exists(path)) fs::remove(path);
}

}  // namespace

std::optional<std::string> check_image_validity(const std::string& local_filename,
                                                std::int64_t frame_num) {
  const std::string prefix = frame_prefix(frame_num);
  try {
    if (!fs::exists(local_filename)) {
      odp::log_warning("%s: Downloaded file does not exist at %s", prefix, local_filename);
      return std::nullopt;
    }
    if (fs::file_size(local_filename) == 0) {
      odp::log_warning("%s: Downloaded file is empty", prefix);
      remove_if_present(local_filename);
      return std::nullopt;
    }

    try {
      const std::string header = read_header(local_filename);
      if (!has_image_signature(header)) {
        if (looks_like_html(header)) {
          odp::log_warning("%s: Downloaded HTML instead of image (likely 403/404 error)", prefix);
        } else {
          odp::log_warning("%s: Downloaded file does not have valid image signature", prefix);
        }
        remove_if_present(local_filename);
        return std::nullopt;
      }
    } catch (const std::exception& error) {
      odp::log_warning("%s: Could not read file header for validation: %s", prefix, error.what());
      remove_if_present(local_filename);
      return std::nullopt;
    }

    try {
      const ImageDimensions size = image_library_load(local_filename);
      if (size.width <= 0 || size.height <= 0) {
        odp::log_warning("%s: Invalid %s dimensions %dx%d", prefix, kImageLibraryName, size.width,
                         size.height);
        remove_if_present(local_filename);
        return std::nullopt;
      }
      if (size.width < kMinimumSide || size.height < kMinimumSide) {
        odp::log_warning("%s: Suspiciously small dimensions %dx%d", prefix, size.width,
                         size.height);
        remove_if_present(local_filename);
        return std::nullopt;
      }
    } catch (const std::exception& error) {
      odp::log_warning("%s: %s validation failed - %s", prefix, kImageLibraryName, error.what());
      remove_if_present(local_filename);
      return std::nullopt;
    }
    return local_filename;
  } catch (const std::exception& error) {
    odp::log_error("%s: Unexpected error during validation: %s", prefix, error.what());
    std::error_code ignored;
    if (fs::exists(local_filename, ignored)) fs::remove(local_filename, ignored);
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::train_export
