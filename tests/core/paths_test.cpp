/*
 * Checks the lexical path helpers: join, split, extension handling and normalisation follow POSIX
 * string rules, and the safe_* functions refuse any part that is empty, "." or "..", or that holds
 * a "/" or a NUL byte, raising ValueError with the part quoted.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace {

TEST(Paths, JoinFollowsPosixRules) {
  // A later absolute part drops everything before it, an empty last part leaves a trailing slash,
  // and an empty first part adds nothing.
  EXPECT_EQ(odp::path_join({"a", "b", "c.jpg"}), "a/b/c.jpg");
  EXPECT_EQ(odp::path_join({"a/", "b"}), "a/b");
  EXPECT_EQ(odp::path_join({"a", "/abs", "b"}), "/abs/b");
  EXPECT_EQ(odp::path_join({"a", ""}), "a/");
  EXPECT_EQ(odp::path_join({"", "b"}), "b");
}

TEST(Paths, SplitBasenameDirname) {
  struct Case {
    const char *path, *head, *tail;
  };
  // The head loses its trailing slashes ("a//b" gives "a") unless it is all slashes, as in "//x";
  // a trailing slash leaves an empty tail.
  for (const auto& [path, head, tail] : std::initializer_list<Case>{
           {"a/b/c.jpg", "a/b", "c.jpg"},
           {"c.jpg", "", "c.jpg"},
           {"/c.jpg", "/", "c.jpg"},
           {"a/b/", "a/b", ""},
           {"a//b", "a", "b"},
           {"//x", "//", "x"},
       }) {
    EXPECT_EQ(odp::path_split(path), (std::pair<std::string, std::string>{head, tail})) << path;
    EXPECT_EQ(odp::path_dirname(path), head) << path;
    EXPECT_EQ(odp::path_basename(path), tail) << path;
  }
}

TEST(Paths, SplitextAndStemHandleLeadingDots) {
  struct Case {
    const char *path, *root, *ext, *stem;
  };
  // Dots that lead the base name start no extension (".bashrc", "..."), and a dot in a folder name
  // is ignored; a final bare dot is itself the extension. The stem is the base name minus that
  // extension.
  for (const auto& [path, root, ext, stem] : std::initializer_list<Case>{
           {"a/b.jpg", "a/b", ".jpg", "b"},
           {"a.tar.gz", "a.tar", ".gz", "a.tar"},
           {".bashrc", ".bashrc", "", ".bashrc"},
           {"a/..b.c", "a/..b", ".c", "..b"},
           {"a.d/b", "a.d/b", "", "b"},
           {"name.", "name", ".", "name"},
           {"...", "...", "", "..."},
       }) {
    EXPECT_EQ(odp::path_splitext(path), (std::pair<std::string, std::string>{root, ext})) << path;
    EXPECT_EQ(odp::path_stem(path), stem) << path;
  }
}

TEST(Paths, NormalizeCollapsesLexically) {
  // Empty text gives "."; a ".." that cannot cancel is kept in a relative path but dropped at the
  // root; exactly two leading slashes stay, while three or more become one.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},      {"a//b/./c", "a/b/c"}, {"a/../..", ".."},    {"/../a", "/a"},
      {"//a", "//a"}, {"///a/", "/a"},       {"a/b/../../c", "c"}, {"./", "."},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(odp::path_normalize(path), expected) << path;
}

TEST(SafeComponent, RefusesNamesThatLeaveTheFolder) {
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "a/b", "/abs", std::string("a\0b", 3), "/"}) {
    EXPECT_FALSE(odp::is_safe_component(name));
    EXPECT_THROW(odp::safe_component(name), odp::ValueError);
  }
  // Only "/" separates, so backslashes, drive-like names and dot runs other than "." and ".." are
  // accepted unchanged.
  for (const char* name : {"a.jpg", "..a", "a..", "...", " x ", "a\\b", "C:\\data\\x.jpg", "\\"}) {
    EXPECT_TRUE(odp::is_safe_component(name));
    EXPECT_EQ(odp::safe_component(name), name);
  }
  try {
    odp::safe_component("..");
    ADD_FAILURE();
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "unsafe path component: '..'");
  }
}

TEST(SafeJoin, JoinsCheckedComponents) {
  EXPECT_EQ(odp::safe_join("/data/export", {"train", "a.jpg"}), "/data/export/train/a.jpg");
  EXPECT_EQ(odp::safe_join("/data/export/", {"a.jpg"}), "/data/export/a.jpg");
  EXPECT_EQ(odp::safe_join("rel", std::vector<std::string>{"x", "y"}), "rel/x/y");
  EXPECT_THROW(odp::safe_join("/data", {"..", "etc"}), odp::ValueError);
  // Each entry is checked as one component, so the "/" inside it is refused rather than resolved.
  EXPECT_THROW(odp::safe_join("/data", {"a/../../etc"}), odp::ValueError);
  EXPECT_THROW(odp::safe_join("/data", std::vector<std::string>{"ok", ""}), odp::ValueError);
}

TEST(SafeJoin, RelativePaths) {
  EXPECT_EQ(odp::safe_join_relative("/base", "a/b/c.jpg"), "/base/a/b/c.jpg");
  // Empty pieces from doubled or trailing slashes are dropped, while "." and ".." pieces, absolute
  // paths and empty input are refused.
  EXPECT_EQ(odp::safe_join_relative("/base", "a//b/"), "/base/a/b");
  for (const char* bad : {"", "/etc/passwd", "a/../../x", "../x", "a/./b"}) {
    EXPECT_THROW(odp::safe_join_relative("/base", bad), odp::ValueError) << bad;
  }
  // A backslash separates nothing here: the name stays one file in the folder.
  EXPECT_EQ(odp::safe_join_relative("/base", "a\\..\\b"), "/base/a\\..\\b");
}

}  // namespace
