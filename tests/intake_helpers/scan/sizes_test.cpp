// Size measurement in whole mebibytes, rounded up, over files, folder trees
// and lists of paths. Files are sparse: their sizes cost no disk.

#include "intake_helpers/sizes.hpp"

#include <gtest/gtest.h>

#include "test_tree.hpp"

namespace ih = orvane_data_processing::intake_helpers;
using scan_tests::kGiB;
using scan_tests::kMiB;
using scan_tests::TestTree;

namespace {

// Ceiling division by kMiB: 1 byte gives 1, kMiB + 1 gives 2, and 5 GiB + 1 byte is 5120 MiB plus
// one started mebibyte, giving 5121. The 2 GiB and larger inputs would not fit in a 32-bit int.
TEST(MibRoundedUp, StartedMebibyteCountsInFull) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0},
      {1, 1},
      {kMiB, 1},
      {kMiB + 1, 2},
      {2 * kGiB, 2048},
      {3 * kGiB, 3072},
      {5 * kGiB + 1, 5121},
  };
  for (const auto& [bytes, mib] : cases) EXPECT_EQ(ih::mib_rounded_up(bytes), mib) << bytes;
}

// Folder sizes are summed before rounding: two files of half a MiB give exactly 1, while
// halves_plus, one of whose files sits in a subfolder, adds up to kMiB + 2 bytes and gives 2. A
// mask folder that scan_folder skips is still counted in full, and a missing path or an empty list
// gives 0.
TEST(GetSizeMb, FilesFoldersAndMissingPaths) {
  TestTree tree;
  const std::string one_byte = tree.file("one", 1);
  const std::string exact = tree.file("exact", kMiB);
  const std::string over = tree.file("over", kMiB + 1);
  tree.file("halves/a", kMiB / 2);
  tree.file("halves/b", kMiB / 2);
  tree.file("halves_plus/a", kMiB / 2 + 1);
  tree.file("halves_plus/deep/b", kMiB / 2 + 1);
  tree.file("voc/SegmentationClass/mask.png", 3 * kMiB);

  EXPECT_EQ(ih::get_size_mb(one_byte), 1);
  EXPECT_EQ(ih::get_size_mb(exact), 1);
  EXPECT_EQ(ih::get_size_mb(over), 2);
  EXPECT_EQ(ih::get_size_mb(tree.path("halves")), 1);
  EXPECT_EQ(ih::get_size_mb(tree.path("halves_plus")), 2);
  EXPECT_EQ(ih::get_size_mb(tree.path("voc")), 3) << "mask folders count in full";
  EXPECT_EQ(ih::get_size_mb(tree.path("missing")), 0);
  EXPECT_EQ(ih::get_size_mb(std::vector<std::string>{}), 0);
}

// The folder set (3 MiB) plus its own file a (2 MiB) gives 5, so overlapping entries are counted
// twice. inner listed twice plus a missing path gives 4.
TEST(GetSizeMb, ListsAddUpAndCountRepeatsTwice) {
  TestTree tree;
  const std::string inner = tree.file("set/a", 2 * kMiB);
  tree.file("set/b", kMiB);
  EXPECT_EQ(ih::get_size_mb(std::vector<std::string>{tree.path("set"), inner}), 5);
  EXPECT_EQ(ih::get_size_mb(std::vector<std::string>{inner, inner, tree.path("nothing")}), 4);
  // The sum is rounded once, not each element.
  const std::string a = tree.file("small/a", 10);
  const std::string b = tree.file("small/b", 10);
  // Two 10-byte files total 20 bytes, which rounds up to 1; rounding each file first would give 2.
  EXPECT_EQ(ih::get_size_mb(std::vector<std::string>{a, b}), 1);
}

// A link to a 5 MiB file counts 0, and so does a folder that holds only links. A link given as the
// start folder is followed and counts its target's 5.
TEST(GetSizeMb, SymbolicLinksCountNothingExceptAStartFolder) {
  TestTree tree;
  const std::string target = tree.file("data/big", 5 * kMiB);
  const std::string file_link = tree.symlink("links/big_link", target);
  const std::string folder_link = tree.symlink("links/data_link", tree.path("data"));

  EXPECT_EQ(ih::get_size_mb(target), 5);
  EXPECT_EQ(ih::get_size_mb(file_link), 0);
  EXPECT_EQ(ih::get_size_mb(tree.path("links")), 0) << "links inside a folder are not followed";
  EXPECT_EQ(ih::get_size_mb(folder_link), 5) << "a link given as the start folder is entered";
}

}  // namespace
