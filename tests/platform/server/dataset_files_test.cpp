/*
 * Exercises the server's dataset file helpers against a local platform fixture that stores objects
 * and answers scripted backend routes. Annotation files named in a dataset record are fetched into
 * the current folder, and archives among them are unpacked into numbered folders. Source URLs are
 * downloaded and, for ZIP or tar.gz, extracted to their top folder, while the file scheme and
 * oversized bodies are refused. Image sizes are measured for a batch, and failures leave a sample
 * without size fields.
 */
#include "platform/server/dataset_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "platform/server/sample_properties.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
namespace server = odp::platform::server;
using odp::Json;
using odp::testing::ArchiveFormat;
using odp::testing::ArchiveMember;
using odp::testing::LocalPlatformFixture;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// Writes the archive to disk only to read its bytes back, so put_object can store it as an object.
std::string archive_bytes(ArchiveFormat format, const std::vector<ArchiveMember>& members) {
  TempDir dir;
  odp::testing::write_test_archive(dir.file("a"), format, members);
  return odp::testing::read_file(dir.file("a"));
}

// Relative paths of every entry below folder, sorted because iteration order is unspecified.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AnnotationFiles, AreFetchedUnpackedAndNamedRelativeToTheJobFolder) {
  LocalPlatformFixture platform;
  // The archive carries ../evil.txt, which must not appear anywhere in the job folder.
  const std::string zip = platform.put_object(
      "ds1/annotations.zip",
      archive_bytes(ArchiveFormat::zip, {{"train/labels/a.txt", "0 0.5"}, {"../evil.txt", "x"}}));
  const std::string plain = platform.put_object("ds1/p2/instances_val2017.json", "{}");
  // The record lists the archive first and the plain file second; that order gives folder numbers
  // 0 and 1 under annotations.
  platform.write_response("GET", "/v2/dataset/ds1",
                          Json{{"success", true},
                               {"data", {{"_id", "ds1"}, {"annotationPaths", {zip, plain}}}},
                               {"message", ""}});
  TempDir job;
  // Annotations are written below the current folder, so it is switched to the job folder for this
  // scope.
  const odp::testing::ScopedCurrentFolder in_job(job.path());
  const auto files = server::get_annotation_files(*platform.session().rpc, "ds1", "v1.0");
  // Relative: no folder above the job's can name a split.
  EXPECT_EQ(files, (std::vector<std::string>{"annotations/0/train/labels/a.txt",
                                             "annotations/1/instances_val2017.json"}));
  // Neither the downloaded ZIP nor evil.txt remains, and the plain JSON sits in its own numbered
  // folder.
  EXPECT_EQ(
      entries_of(job.path()),
      (std::vector<std::string>{"annotations", "annotations/0", "annotations/0/train",
                                "annotations/0/train/labels", "annotations/0/train/labels/a.txt",
                                "annotations/1", "annotations/1/instances_val2017.json"}));
}

TEST(SourceDownload, ArchivesOfEitherKindGiveTheirTopFolder) {
  LocalPlatformFixture platform;
  const std::vector<ArchiveMember> members = {{"set/a.jpg", "a"}, {"set/b/c.jpg", "c"}};
  for (const auto& [name, format] :
       {std::pair{"set.zip", ArchiveFormat::zip}, std::pair{"set.tar.gz", ArchiveFormat::tar_gz}}) {
    const std::string url = platform.put_object(name, archive_bytes(format, members));
    TempDir job;
    const std::string folder = server::handle_source_url_dataset_download(url, job.path());
    // The returned folder is the archive's top folder, placed under source in the job folder.
    EXPECT_EQ(folder, job.file("source/set")) << name;
    EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"a.jpg", "b", "b/c.jpg"})) << name;
    // The five entries are source, source/set, source/set/a.jpg, source/set/b and
    // source/set/b/c.jpg.
    EXPECT_EQ(entries_of(job.path()).size(), 5u) << name;  // no download left behind
  }
}

TEST(SourceDownload, OtherSchemesAndOversizedBodiesAreRefusedUnread) {
  LocalPlatformFixture platform;
  // A 5000-byte body, five times the cap set below.
  const std::string url = platform.put_object("big.zip", std::string(5000, 'x'));
  TempDir job;
  // The file scheme is refused as a ValueError, unlike the IoError raised for the size cap.
  EXPECT_THROW(server::handle_source_url_dataset_download("file:///etc/passwd", job.path()),
               odp::ValueError);
  server::SourceDownloadLimits small;
  small.max_bytes = 1000;
  EXPECT_THROW(server::handle_source_url_dataset_download(url, job.path(), small), odp::IoError);
  // Only folders may remain, so no partial body was left in a file.
  for (const auto& entry : fs::recursive_directory_iterator(job.path())) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
}

TEST(ImageProperties, SizesComeFromHeadersOrTheWholeImage) {
  LogCapture logs;
  LocalPlatformFixture platform;
  std::vector<unsigned char> tiff;
  cv::imencode(".tiff", odp::testing::make_test_image(13, 11), tiff);
  // Expected sizes are 40 × 30 = 1200, 7 × 9 = 63 and 13 × 11 = 143. d points at an object that
  // was never stored, and e has no location.
  const Json batch = Json::array({
      {{"_id", "a"},
       {"fileLocation", platform.put_object("a.jpg", odp::testing::make_test_jpeg(40, 30))}},
      {{"_id", "b"},
       {"fileLocation", platform.put_object("b.png", odp::testing::make_test_png(7, 9))}},
      {{"_id", "c"},
       {"fileLocation", platform.put_object("c.tiff", std::string(tiff.begin(), tiff.end()))}},
      {{"_id", "d"}, {"fileLocation", platform.object_url("missing.jpg")}},
      {{"_id", "e"}},
  });
  const Json measured = server::batch_calculate_sample_properties(batch);
  // One result comes back per input, failed ones included, so indexes line up with the batch.
  ASSERT_EQ(measured.size(), 5u);
  // value with a null default keeps a missing field from throwing and compares it as null.
  const auto size_of = [&](std::size_t index) {
    return std::vector<Json>{measured[index].value("image_width", Json()),
                             measured[index].value("image_height", Json()),
                             measured[index].value("image_area", Json())};
  };
  EXPECT_EQ(size_of(0), (std::vector<Json>{40, 30, 1200}));
  EXPECT_EQ(size_of(1), (std::vector<Json>{7, 9, 63}));
  EXPECT_EQ(size_of(2), (std::vector<Json>{13, 11, 143}));
  EXPECT_FALSE(measured[3].contains("image_width"));
  EXPECT_FALSE(measured[4].contains("image_width"));
  // A failed sample still keeps its id.
  EXPECT_EQ(measured[3]["_id"], "d");
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "missing.jpg"));
  // The warning names the missing object, yet the text X-Signature appears in no log line.
  EXPECT_FALSE(logs.contains("X-Signature"));
}

}  // namespace
