#include "core/image_header.hpp"

#include <cstdint>

namespace odp = orvane_data_processing;

namespace orvane_data_processing {
namespace {

// Bounds-checked reads: every reader below only sees `bytes` through these.
class ByteView {
 public:
  explicit ByteView(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const noexcept { return bytes_.size(); }
  bool has(std::size_t offset, std::size_t count) const noexcept {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  bool starts_with(std::size_t offset, std::string_view text) const noexcept {
    return has(offset, text.size()) && bytes_.substr(offset, text.size()) == text;
  }
  std::uint32_t u8(std::size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
  std::uint32_t be16(std::size_t offset) const { return u8(offset) << 8 | u8(offset + 1); }
  std::uint32_t le16(std::size_t offset) const { return u8(offset) | u8(offset + 1) << 8; }
  std::uint32_t be32(std::size_t offset) const { return be16(offset) << 16 | be16(offset + 2); }
  std::uint32_t le32(std::size_t offset) const { return le16(offset) | le16(offset + 2) << 16; }
  std::uint32_t le24(std::size_t offset) const { return le16(offset) | u8(offset + 2) << 16; }
  std::uint32_t u16(std::size_t offset, bool little) const {
    return little ? le16(offset) : be16(offset);
  }
  std::uint32_t u32(std::size_t offset, bool little) const {
    return little ? le32(offset) : be32(offset);
  }
  ByteView sub(std::size_t offset, std::size_t count) const {
    return ByteView(bytes_.substr(offset, count));
  }

 private:
  std::string_view bytes_;
};

// Sizes beyond what an int holds are no image anyone can decode.
std::optional<ImageSize> size_of(std::int64_t width, std::int64_t height) {
  constexpr std::int64_t kLimit = 1 << 30;
  if (width <= 0 || height <= 0 || width > kLimit || height > kLimit) return std::nullopt;
  return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<ImageSize> png_size(const ByteView& bytes) {
  // Signature, then the first chunk, which must be IHDR: width, height.
  if (!bytes.has(16, 8) || !bytes.starts_with(12, "IHDR")) return std::nullopt;
  return size_of(bytes.be32(16), bytes.be32(20));
}

std::optional<ImageSize> bmp_size(const ByteView& bytes) {
  if (!bytes.has(14, 4)) return std::nullopt;
  const std::uint32_t info_size = bytes.le32(14);
  if (info_size == 12) {  // the OS/2 core header: 16-bit sizes
    if (!bytes.has(18, 4)) return std::nullopt;
    return size_of(bytes.le16(18), bytes.le16(20));
  }
  if (info_size < 40 || !bytes.has(18, 8)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(bytes.le32(18));
  // A negative height marks rows stored top-down.
  const auto height = static_cast<std::int32_t>(bytes.le32(22));
  return size_of(width, height < 0 ? -static_cast<std::int64_t>(height) : height);
}

std::optional<ImageSize> webp_size(const ByteView& bytes) {
  if (bytes.starts_with(12, "VP8 ")) {
    // Lossy: a 3-byte frame tag, the start code, then 14-bit sizes.
    if (!bytes.has(20, 10) || !bytes.starts_with(23, "\x9d\x01\x2a")) return std::nullopt;
    return size_of(bytes.le16(26) & 0x3fff, bytes.le16(28) & 0x3fff);
  }
  if (bytes.starts_with(12, "VP8L")) {
    // Lossless: a signature byte, then width-1 and height-1 in 14 bits each.
    if (!bytes.has(20, 5) || bytes.u8(20) != 0x2f) return std::nullopt;
    const std::uint32_t bits = bytes.le32(21);
    return size_of((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
  }
  if (bytes.starts_with(12, "VP8X")) {
    // Extended: flags, reserved bytes, then canvas width-1 and height-1 in 24 bits.
    if (!bytes.has(20, 10)) return std::nullopt;
    return size_of(std::int64_t{bytes.le24(24)} + 1, std::int64_t{bytes.le24(27)} + 1);
  }
  return std::nullopt;
}

// The Exif orientation of an APP1 payload ("Exif\0\0" + TIFF), 1 when absent.
std::uint32_t exif_orientation(const ByteView& app1) {
  constexpr std::size_t kTiff = 6;
  if (!app1.starts_with(0, std::string_view("Exif\0\0", 6)) || !app1.has(kTiff, 8)) return 1;
  const ByteView tiff = app1.sub(kTiff, app1.size() - kTiff);
  bool little = false;
  if (tiff.starts_with(0, "II")) {
    little = true;
  } else if (!tiff.starts_with(0, "MM")) {
    return 1;
  }
  if (tiff.u16(2, little) != 42) return 1;
  const std::size_t ifd = tiff.u32(4, little);
  if (!tiff.has(ifd, 2)) return 1;
  const std::size_t entries = tiff.u16(ifd, little);
  for (std::size_t index = 0; index < entries; ++index) {
    const std::size_t entry = ifd + 2 + index * 12;
    if (!tiff.has(entry, 12)) return 1;
    constexpr std::uint32_t kOrientationTag = 0x0112;
    constexpr std::uint32_t kShortType = 3;
    if (tiff.u16(entry, little) == kOrientationTag && tiff.u16(entry + 2, little) == kShortType) {
      return tiff.u16(entry + 8, little);
    }
  }
  return 1;
}

bool is_start_of_frame(std::uint32_t marker) {
  // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<ImageSize> jpeg_size(const ByteView& bytes, ImageOrientation wanted) {
  std::uint32_t orientation = 1;
  std::size_t offset = 2;
  while (bytes.has(offset, 2)) {
    if (bytes.u8(offset) != 0xff) return std::nullopt;
    const std::uint32_t marker = bytes.u8(offset + 1);
    if (marker == 0xff) {  // fill byte
      ++offset;
      continue;
    }
    // Markers without a length: TEM, RST0-7, SOI.
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      offset += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end, or scan data before a frame
    if (!bytes.has(offset + 2, 2)) return std::nullopt;
    const std::size_t length = bytes.be16(offset + 2);
    if (length < 2) return std::nullopt;
    const std::size_t payload = offset + 4;
    if (is_start_of_frame(marker)) {
      if (!bytes.has(payload, 5)) return std::nullopt;
      // Precision, then height and width; a height of 0 is set later by a
      // DNL segment, which a header cannot tell.
      const std::uint32_t height = bytes.be16(payload + 1);
      const std::uint32_t width = bytes.be16(payload + 3);
      auto size = size_of(width, height);
      // Orientations 5-8 turn the picture a quarter turn.
      if (size && orientation >= 5 && orientation <= 8) std::swap(size->width, size->height);
      return size;
    }
    if (marker == 0xe1 && orientation == 1 && wanted == ImageOrientation::applied &&
        bytes.has(payload, length - 2)) {
      orientation = exif_orientation(bytes.sub(payload, length - 2));
    }
    offset += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> read_image_size(std::string_view data, ImageOrientation orientation) {
  const ByteView bytes(data);
  if (bytes.starts_with(0, "\xff\xd8")) return jpeg_size(bytes, orientation);
  if (bytes.starts_with(0, "\x89PNG\r\n\x1a\n")) return png_size(bytes);
  if (bytes.starts_with(0, "BM")) return bmp_size(bytes);
  if (bytes.starts_with(0, "RIFF") && bytes.starts_with(8, "WEBP")) return webp_size(bytes);
  return std::nullopt;
}

}  // namespace orvane_data_processing
