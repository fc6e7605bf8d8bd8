#pragma once
// Image sizes from the first bytes of a file: JPEG, PNG, BMP and WebP
// declare their size in a header, so a dataset's images can be measured
// without downloading or decoding them whole. Formats (or header variants)
// not understood here give nothing; callers decode the whole image then.

#include <optional>
#include <string_view>

namespace orvane_data_processing {

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Whether a JPEG's Exif orientation is applied to the size: `applied` as a
// decoder that turns the picture shows it, `stored` as the file holds it
// (what image libraries report when they only open a file).
enum class ImageOrientation { applied, stored };

// The size the image whose file starts with `bytes` has once decoded, or
// nullopt when the bytes are no header of a known format or are cut before
// the size. A JPEG whose Exif orientation turns it a quarter turn reports
// the turned size unless `orientation` is `stored`. Reads nothing outside
// `bytes`.
std::optional<ImageSize> read_image_size(std::string_view bytes,
                                         ImageOrientation orientation = ImageOrientation::applied);

// The header bytes read_image_size may need: sizes sit within the first
// kilobytes of the files it reads, JPEG's after its metadata segments.
inline constexpr std::size_t kImageHeaderBytes = 64 * 1024;

}  // namespace orvane_data_processing
