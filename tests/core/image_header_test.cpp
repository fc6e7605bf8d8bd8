/*
 * Checks read_image_size against what the OpenCV decoder reports, for JPEG, PNG, BMP and WebP
 * files written by the encoder, for JPEGs whose Exif orientation turns or flips them, and for
 * hand-built header variants the encoder never writes. By default the size follows the Exif
 * orientation, while ImageOrientation::stored keeps the size written in the frame. Unknown
 * formats, headers cut before the size and zero sizes must all yield no value.
 */
#include "core/image_header.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::ImageSize;

namespace {

std::string encode(const std::string& extension, int width, int height,
                   const std::vector<int>& params = {}) {
  std::vector<unsigned char> bytes;
  // The extension picks the codec and params pass encoder flags; the result is the encoded file as
  // a byte string.
  cv::imencode(extension, odp::testing::make_test_image(width, height), bytes, params);
  return std::string(bytes.begin(), bytes.end());
}

// What a decoder that applies Exif orientation shows.
ImageSize decoded_size(const std::string& bytes) {
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  const cv::Mat image = cv::imdecode(data, cv::IMREAD_COLOR);
  return ImageSize{image.cols, image.rows};
}

std::string be16(unsigned value) {
  // Two bytes, high byte first, as JPEG segment lengths and big-endian TIFF fields need.
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// A JPEG with an Exif segment carrying `orientation`, placed after a
// comment segment so the walk has to step over metadata.
std::string jpeg_with_orientation(int width, int height, unsigned orientation) {
  const std::string jpeg = encode(".jpg", width, height);
  // "MM" marks a big-endian TIFF header whose first directory starts at byte 8.
  std::string tiff("MM\0\x2a\0\0\0\x08", 8);
  tiff += be16(1);                                                          // one entry
  // Tag 0x0112 is the Exif orientation with type 3, a 16-bit value.
  tiff += be16(0x0112) + be16(3) + std::string("\0\0\0\x01", 4);            // SHORT, count 1
  // The 16-bit value fills the first half of the four-byte value field, so two zero bytes follow
  // it before the four-byte next-directory offset.
  tiff += be16(orientation) + std::string(2, '\0') + std::string(4, '\0');  // next IFD: none
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  const std::string comment = "made by a test";
  // Inserts a COM segment and then an APP1 segment right after the two-byte SOI marker; each
  // length counts its own two length bytes, hence the +2.
  return jpeg.substr(0, 2) + "\xff\xfe" + be16(comment.size() + 2) + comment + "\xff\xe1" +
         be16(exif.size() + 2) + exif + jpeg.substr(2);
}

// Little-endian bytes of `value`; those past its four are zero padding.
std::string le(unsigned value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xff : 0);
  }
  return out;
}

TEST(ImageHeader, SizesMatchWhatTheDecoderShows) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"jpeg", encode(".jpg", 37, 21)},
      {"progressive jpeg", encode(".jpg", 50, 9, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"png", encode(".png", 1, 300)},
      {"bmp", encode(".bmp", 33, 17)},
      {"lossy webp", encode(".webp", 41, 23, {cv::IMWRITE_WEBP_QUALITY, 80})},
      {"lossless webp", encode(".webp", 45, 19, {cv::IMWRITE_WEBP_QUALITY, 101})},
      {"jpeg turned by Exif (6)", jpeg_with_orientation(40, 24, 6)},
      {"jpeg turned by Exif (8)", jpeg_with_orientation(40, 24, 8)},
      {"jpeg flipped by Exif (3)", jpeg_with_orientation(40, 24, 3)},
  };
  // Orientations 6 and 8 swap width and height, so 40x24 reads as 24x40; 3 keeps them.
  for (const auto& [name, bytes] : cases) {
    const auto size = odp::read_image_size(bytes);
    ASSERT_TRUE(size.has_value()) << name;
    EXPECT_EQ(*size, decoded_size(bytes)) << name;
  }
}

TEST(ImageHeader, StoredOrientationKeepsTheSizeTheFileHolds) {
  const std::string turned = jpeg_with_orientation(40, 24, 6);
  EXPECT_EQ(odp::read_image_size(turned, odp::ImageOrientation::stored), (ImageSize{40, 24}));
  EXPECT_EQ(odp::read_image_size(turned), (ImageSize{24, 40}));
}

TEST(ImageHeader, HeaderVariantsTheEncoderDoesNotWrite) {
  // OS/2 bitmap core header, top-down bitmap, extended WebP canvas.
  const std::string core_bmp = "BM" + le(0, 12) + le(12, 4) + le(640, 2) + le(480, 2);
  // After the 14-byte file header ("BM" plus 12 zero bytes), a 40-byte info header holds 32-bit
  // signed sizes, and the negative height -600 marks a top-down bitmap that reads as 600; the
  // 12-byte core header above holds 16-bit sizes instead.
  const std::string top_down_bmp =
      "BM" + le(0, 12) + le(40, 4) + le(800, 4) + le(static_cast<unsigned>(-600), 4);
  // VP8X stores canvas width and height minus one in 24 bits each after 4 flag bytes, so 4999 and
  // 2999 read as 5000 by 3000.
  const std::string webp_x =
      "RIFF" + le(30, 4) + "WEBPVP8X" + le(10, 4) + le(0, 4) + le(4999, 3) + le(2999, 3);
  EXPECT_EQ(odp::read_image_size(core_bmp), (ImageSize{640, 480}));
  EXPECT_EQ(odp::read_image_size(top_down_bmp), (ImageSize{800, 600}));
  EXPECT_EQ(odp::read_image_size(webp_x), (ImageSize{5000, 3000}));
}

TEST(ImageHeader, UnknownOrCutHeadersGiveNothing) {
  const std::string jpeg = jpeg_with_orientation(40, 24, 6);
  const std::string png = encode(".png", 10, 10);
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "hello, world"},
      {"gif", "GIF89a\x10\0\x10\0"},
      {"png cut in its header", png.substr(0, 20)},
      {"jpeg marker only", "\xff\xd8"},
      {"riff that is no webp", "RIFF" + le(4, 4) + "WAVEfmt "},
  };
  // A JPEG cut anywhere before its frame header.
  const std::size_t frame = jpeg.find("\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  // In the frame header the height sits at frame+5 and +6 and the width at frame+7 and +8, so
  // every cut up to frame+8 bytes leaves the size incomplete.
  for (std::size_t cut = 0; cut < frame + 9; ++cut) {
    EXPECT_FALSE(odp::read_image_size(jpeg.substr(0, cut)).has_value()) << "jpeg cut at " << cut;
  }
  // Zero sizes are no size (a JPEG height given later by a DNL segment).
  std::string zero_height = jpeg;
  // Zeroes both height bytes, giving a frame height of 0.
  zero_height[frame + 5] = 0;
  zero_height[frame + 6] = 0;
  cases.emplace_back("jpeg with height 0", zero_height);
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(odp::read_image_size(bytes).has_value()) << name;
  }
}

}  // namespace
