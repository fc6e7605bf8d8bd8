#pragma once
// A dataset folder written file by file, listing every file's path in the
// order written: the list an import job hands to a format's first stage.
//
//   DatasetTree tree;
//   tree.add("train/seqA/seqinfo.ini", "[Sequence]\n...");
//   read_annotations(tree.paths());

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

class DatasetTree {
 public:
  // Writes `content` to `relative` below the folder and lists the path.
  void add(std::string_view relative, std::string_view content);

  // The full path of `relative` (listed or not).
  std::string file(std::string_view relative) const { return dir_.file(relative); }
  const std::vector<std::string>& paths() const noexcept { return paths_; }

 private:
  TempDir dir_;
  std::vector<std::string> paths_;
};

}  // namespace orvane_data_processing::testing
