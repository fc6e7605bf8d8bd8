/*
 * Tests fetching, decoding, encoding and uploading pictures through a local platform fixture.
 * put_object stores bytes and returns their URL, and set_faults makes a named request answer with
 * a given status. Downloads must always come back as 8-bit, three-channel RGB. Errors split two
 * ways: transport errors throw HttpError, while bytes that are not a picture decode to an empty
 * matrix. The pixel cap is checked from the image header before any pixels are decoded.
 */
#include "augment_support/image_transfer.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/errors.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::augment_support::decode_rgb_image;
using odp::augment_support::download_rgb_image;
using odp::augment_support::encode_jpeg;
using odp::augment_support::ImageDownloadLimits;
using odp::augment_support::upload_jpeg;
using odp::augment_support::without_query;
using odp::testing::LocalPlatformFixture;

namespace {

// OpenCV picks the format from the extension and reads the matrix as BGR; the bytes are returned
// as a string because the fixture and the decoder take that form.
std::string encoded(const cv::Mat& image, const char* extension) {
  std::vector<uchar> bytes;
  cv::imencode(extension, image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A PNG signature and header chunk announcing width × height, no pixels.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    // Writes each dimension big-endian; for example, 100000 becomes the bytes 0x00 0x01 0x86 0xA0.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  }
  bytes += std::string("\x08\x02\0\0\0\0\0\0\0", 9);
  return bytes;
}

}  // namespace

TEST(ImageTransfer, EveryKindOfPictureArrivesAsThreeChannelRgb) {
  LocalPlatformFixture platform;
  // Matrices here are BGR, so Scalar(255, 0, 0) is blue and should arrive as RGB {0, 0, 255}.
  cv::Mat blue_bgr(6, 8, CV_8UC3, cv::Scalar(255, 0, 0));
  cv::Mat grey(6, 8, CV_8UC1, cv::Scalar(90));
  // This pixel is red with alpha 10; the alpha channel is dropped, leaving {255, 0, 0}.
  cv::Mat bgra(6, 8, CV_8UC4, cv::Scalar(0, 0, 255, 10));
  struct Case {
    std::string name;
    std::string bytes;
    cv::Vec3b first_pixel;
  };
  const std::vector<Case> cases{{"blue.png", encoded(blue_bgr, ".png"), {0, 0, 255}},
                                {"grey.png", encoded(grey, ".png"), {90, 90, 90}},
                                {"red-alpha.png", encoded(bgra, ".png"), {255, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty braces give default limits.
    const cv::Mat rgb = download_rgb_image(platform.put_object(c.name, c.bytes), {});
    ASSERT_EQ(rgb.type(), CV_8UC3);
    EXPECT_EQ(rgb.size(), cv::Size(8, 6));
    EXPECT_EQ(rgb.at<cv::Vec3b>(0, 0), c.first_pixel);
  }
}

TEST(ImageTransfer, FailuresOfTheDownload) {
  LocalPlatformFixture platform;
  platform.set_faults({{"GET /objects/flaky.jpg", {500}}});
  platform.put_object("flaky.jpg", odp::testing::make_test_jpeg(8, 6));
  try {
    download_rgb_image(platform.object_url("missing.jpg"), {});
    FAIL() << "a 404 passed";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(std::string(error.what()).find("X-Signature"), std::string::npos) << error.what();
  }
  // The injected 500 on this object also throws.
  EXPECT_THROW(download_rgb_image(platform.object_url("flaky.jpg"), {}), odp::HttpError);

  // An error page sent with 200 is no picture.
  const std::string page = platform.put_object("page.html", "<html>not found</html>");
  // Undecodable bytes give an empty matrix, not an exception.
  EXPECT_TRUE(download_rgb_image(page, {}).empty());

  ImageDownloadLimits small_body;
  small_body.http.max_body_bytes = 100;
  // The fault has been used up by the previous request, so this throw comes from the 100-byte body
  // cap, which is below this JPEG's size.
  EXPECT_THROW(download_rgb_image(platform.object_url("flaky.jpg"), small_body), odp::HttpError);
}

TEST(ImageTransfer, APictureAboveThePixelCapIsRefusedFromItsHeader) {
  // The header alone announces 100000 × 100000: refused without decoding.
  try {
    decode_rgb_image(png_header(100000, 100000), 50'000'000);
    FAIL() << "the header was not read";
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "image of 100000x100000 pixels is above the limit of 50000000");
  }
  const std::string jpeg = odp::testing::make_test_jpeg(40, 30);
  // The picture has 40 × 30 = 1200 pixels: a cap of 1199 refuses it and 1200 accepts it, so the
  // cap is inclusive.
  EXPECT_THROW(decode_rgb_image(jpeg, 40 * 30 - 1), odp::ValueError);
  EXPECT_EQ(decode_rgb_image(jpeg, 40 * 30).size(), cv::Size(40, 30));
  EXPECT_TRUE(decode_rgb_image("", 10).empty());
}

TEST(ImageTransfer, JpegsKeepTheChannelOrderAndUploadsReturnTheStatus) {
  LocalPlatformFixture platform;
  cv::Mat rgb(16, 24, CV_8UC3, cv::Scalar(200, 30, 10));
  const std::string jpeg = encode_jpeg(rgb);
  const cv::Mat back = decode_rgb_image(jpeg, 1000);
  const cv::Vec3b pixel = back.at<cv::Vec3b>(8, 12);
  // Channel 0 must stay near 200 and channel 2 near 10, so a red-blue swap would fail; the
  // tolerance of 3 allows for JPEG loss.
  EXPECT_NEAR(pixel[0], 200, 3);
  EXPECT_NEAR(pixel[2], 10, 3);
  EXPECT_THROW(encode_jpeg(cv::Mat()), std::exception);

  platform.set_faults({{"PUT /objects/augmented/1.jpg", {403}}});
  const std::string url = platform.object_url("augmented/1.jpg");
  // The upload returns the 403 status instead of throwing; the fault answers only once, so the
  // retry stores the bytes.
  EXPECT_EQ(upload_jpeg(url, jpeg, {}), 403);
  EXPECT_EQ(upload_jpeg(url, jpeg, {}), 200);
  EXPECT_EQ(platform.read_object("augmented/1.jpg"), jpeg);
}

TEST(ImageTransfer, WithoutQueryCutsAtTheFirstQuestionMark) {
  // Everything from the first '?' on is dropped, including the second '?'.
  EXPECT_EQ(without_query("https://h/b/k.jpg?X-Sig=1?2"), "https://h/b/k.jpg");
  EXPECT_EQ(without_query("https://h/b/k.jpg"), "https://h/b/k.jpg");
  EXPECT_EQ(without_query("?q"), "");
}
