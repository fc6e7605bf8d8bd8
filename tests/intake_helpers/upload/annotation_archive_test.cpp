// Archive recognition by extension and the annotations ZIP.

#include "intake_helpers/upload/annotation_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace fs = std::filesystem;
using odp::testing::TempDir;
using odp::testing::write_file;

namespace {

// (member name, bytes) of every member, in archive order.
std::vector<std::pair<std::string, std::string>> read_members(const std::string& path) {
  int error = 0;
  // Opened read-only; a null handle throws so the test fails instead of reading through it.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::pair<std::string, std::string>> members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    // The buffer is sized from the member's uncompressed size, so one read fills the whole member.
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // Every member must be stored with deflate; the member name is printed with any failure.
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
    members.emplace_back(stat.name, std::move(bytes));
  }
  zip_close(archive);
  return members;
}

TEST(IsFileCompressed, LooksAtTheLastExtensionOfTheLowerCasedPath) {
  const std::pair<const char*, bool> cases[] = {
      {"/d/set.zip", true},  {"/d/set.ZIP", true},  {"/d/set.Rar", true},   {"set.tar.gz", true},
      {"set.tar.bz2", true}, {"set.7z", true},      {"set.tgz", false},     {"set.tar.zst", false},
      {"/d/.zip", false},    {"/d.zip/set", false}, {"/d/set.zip/", false}, {"set", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ih::is_file_compressed(path), expected) << path;
  }
}

// Members are named relative to the base and written in list order with their bytes intact. The
// sources are kept, the archive lands at base/annotations.zip, and exactly one info line reports
// it.
TEST(CompressAnnotationFiles, WritesMembersInOrderUnderTheirRelativeNames) {
  TempDir dir;
  write_file(dir.file("a/x.json"), "{\"x\": 1}");
  write_file(dir.file("y.txt"), std::string(10000, 'y'));
  odp::testing::LogCapture logs;
  const std::string archive =
      ih::compress_annotation_files({dir.file("a/x.json"), dir.file("y.txt")}, dir.path() + "/");
  // The base ends in "/", yet the archive path has a single slash.
  EXPECT_EQ(archive, dir.file("annotations.zip"));
  const auto members = read_members(archive);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0], std::make_pair(std::string("a/x.json"), std::string("{\"x\": 1}")));
  EXPECT_EQ(members[1].first, "y.txt");
  EXPECT_EQ(members[1].second, std::string(10000, 'y'));
  EXPECT_TRUE(fs::exists(dir.file("a/x.json")) && fs::exists(dir.file("y.txt")));
  EXPECT_EQ(logs.count(spdlog::level::info, "Files zipped successfully into " + archive), 1u);

  // A second call replaces the first archive.
  ih::compress_annotation_files({dir.file("y.txt")}, dir.path());
  EXPECT_EQ(read_members(archive).size(), 1u);
}

// An empty list still produces a readable archive with no members.
TEST(CompressAnnotationFiles, EmptyListGivesAnEmptyArchive) {
  TempDir dir;
  const std::string archive = ih::compress_annotation_files({}, dir.path());
  EXPECT_TRUE(read_members(archive).empty());
}

// A file outside the base raises ValueError mentioning "outside", and a missing member raises
// FileNotFoundError. Neither failure touches the earlier archive or leaves any extra file in the
// base folder.
TEST(CompressAnnotationFiles, FailuresLeaveThePreviousArchiveAndNoPartialFile) {
  TempDir dir;
  write_file(dir.file("set/a.json"), "a");
  write_file(dir.file("outside.json"), "o");
  const std::string base = dir.file("set");
  const std::string archive = ih::compress_annotation_files({dir.file("set/a.json")}, base);

  EXPECT_THAT([&] { ih::compress_annotation_files({dir.file("outside.json")}, base); },
              ::testing::ThrowsMessage<odp::ValueError>(::testing::HasSubstr("outside")));
  // The first member exists and the second is missing, so even a half-written archive must not
  // replace the earlier one.
  EXPECT_THROW(
      ih::compress_annotation_files({dir.file("set/a.json"), dir.file("set/gone.json")}, base),
      odp::FileNotFoundError);
  ASSERT_EQ(read_members(archive).size(), 1u);
  std::vector<std::string> names;
  // Listing the base folder shows that no temporary or partial file is left next to the archive.
  for (const auto& entry : fs::directory_iterator(base)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("a.json", "annotations.zip"));
}

}  // namespace
