/*
 * Builds ZIP and tar.gz archives with the test helpers, extracts them with the server's archive
 * code, then lists the whole temporary folder, so any member written outside the destination shows
 * up as an extra entry. The first test counts written and refused members for hostile paths, links
 * and duplicates. The second shows that a member-count or byte cap makes extraction throw and
 * leave no output at all. The third shows that non-archives are neither detected nor extracted.
 */
#include "platform/server/archive_extraction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
namespace server = odp::platform::server;
using odp::testing::ArchiveFormat;
using odp::testing::ArchiveMember;
using odp::testing::TempDir;

namespace {

// Every entry below `root`, relative, sorted; links shown as such.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> entries;
  // The iterator does not follow directory symlinks by default, so a link is listed once and never
  // walked into.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // Marks links, so an extracted link fails the comparison even where its name would be
    // expected.
    if (entry.is_symlink()) name += " -> link";
    entries.push_back(name);
  }
  // Directory iteration order is unspecified; sorting makes the list comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Six members to refuse (tar also carries a hard link; ZIP has none).
std::vector<ArchiveMember> hostile_members(ArchiveFormat format) {
  std::vector<ArchiveMember> members = {
      ArchiveMember::folder("set/"),
      {"set/a.txt", "alpha"},
      {"./set/sub/b.txt", "beta"},
      {"../escape.txt", "x"},
      {"set/../../escape2.txt", "x"},
      {"/tmp/odp-absolute-member.txt", "x"},
      ArchiveMember::symlink("set/link", "/etc/passwd"),
      {"set/a.txt", "again"},
  };
  // Nine members in all. Only set/a.txt and ./set/sub/b.txt are plain files inside the
  // destination, and the folder entry counts as neither. The other six are refused: the two
  // escapes, the absolute path, the first link, the repeated set/a.txt and this last member.
  members.push_back(format == ArchiveFormat::tar_gz
                        ? ArchiveMember::hardlink("set/hard", "set/a.txt")
                        : ArchiveMember::symlink("set/link2", "../../.."));
  return members;
}

TEST(ArchiveExtraction, HostileMembersAreLeftOutAndTheRestExtracted) {
  for (const ArchiveFormat format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
    odp::testing::LogCapture logs;
    TempDir dir;
    const fs::path archive = dir.file("in/dataset.archive");
    odp::testing::write_test_archive(archive, format, hostile_members(format));
    ASSERT_TRUE(server::is_extractable_archive(archive));

    // The destination sits one level inside jail. A member that climbs one level (../escape.txt,
    // or set/../../escape2.txt, which resolves to the same place) would land in jail and appear in
    // the tree.
    const fs::path jail = dir.file("jail");
    fs::create_directories(jail);
    // jail/out does not exist yet; the tree below shows that extraction created it.
    const auto result = server::extract_archive(archive, jail / "out");
    EXPECT_EQ(result.files, 2u);
    EXPECT_EQ(result.refused, 6u);
    // Nothing landed beside or above the destination.
    EXPECT_EQ(tree(dir.path()),
              (std::vector<std::string>{"in", "in/dataset.archive", "jail", "jail/out",
                                        "jail/out/set", "jail/out/set/a.txt", "jail/out/set/sub",
                                        "jail/out/set/sub/b.txt"}));
    // The first set/a.txt wins: the repeated member holding "again" is refused rather than written
    // over it.
    EXPECT_EQ(odp::testing::read_file((jail / "out/set/a.txt").string()), "alpha");
    EXPECT_FALSE(fs::exists("/tmp/odp-absolute-member.txt"));
    EXPECT_TRUE(logs.contains(spdlog::level::warn, "../escape.txt left out"));
  }
}

TEST(ArchiveExtraction, CapsFailTheWholeExtractionAndLeaveNothing) {
  TempDir dir;
  const fs::path archive = dir.file("big.zip");
  // The three members hold 4000 + 1 + 1 = 4002 bytes. The first case allows 2 members, and the
  // second allows 3000 bytes, which a.bin alone exceeds. {3, 4002} equals both totals exactly and
  // passes, so each cap admits a value equal to it.
  odp::testing::write_test_archive(archive, ArchiveFormat::zip,
                                   {{"a.bin", std::string(4000, 'a')}, {"b.bin", "b"}, {"c", "c"}});
  struct Case {
    const char* name;
    server::ArchiveLimits limits;
  };
  for (const Case& c :
       {Case{"too many members", {2, 1 << 20}}, Case{"too many bytes", {100, 3000}}}) {
    const fs::path destination = dir.file(std::string("out-") + c.name);
    EXPECT_THROW(server::extract_archive(archive, destination, c.limits), odp::IoError) << c.name;
    // Only the archive remains: the failed destination is not left behind, not even partly filled.
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"big.zip"}) << c.name;
  }
  EXPECT_NO_THROW(server::extract_archive(archive, dir.file("fits"), {3, 4002}));
}

TEST(ArchiveExtraction, PlainFilesAreNoArchives) {
  TempDir dir;
  odp::testing::write_file(dir.file("image.jpg"), "\xff\xd8\xff\xe0 not really");
  odp::testing::write_file(dir.file("empty"), "");
  EXPECT_FALSE(server::is_extractable_archive(dir.file("image.jpg")));
  EXPECT_FALSE(server::is_extractable_archive(dir.file("empty")));
  // A missing file gives false rather than throwing.
  EXPECT_FALSE(server::is_extractable_archive(dir.file("missing")));
  // The same non-archive is refused with IoError, and its destination is never created.
  EXPECT_THROW(server::extract_archive(dir.file("image.jpg"), dir.file("out")), odp::IoError);
  EXPECT_FALSE(fs::exists(dir.file("out")));
}

}  // namespace
