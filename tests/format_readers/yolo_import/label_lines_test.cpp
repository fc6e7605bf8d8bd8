// YOLO label lines and class lists: every outcome of a line, and the forms
// a class list may take.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "format_readers/yolo_import/class_list.hpp"
#include "format_readers/yolo_import/label_file.hpp"

namespace odp = orvane_data_processing;
namespace yolo = orvane_data_processing::yolo_import;
using odp::Json;
using testing::ElementsAre;
using testing::Pair;

namespace {

// Pairs each annotation's bbox JSON with its category name, read back through to_json.
std::vector<std::pair<std::string, std::string>> boxes_and_categories(
    const yolo::LabelLines& lines) {
  std::vector<std::pair<std::string, std::string>> result;
  for (const auto& annotation : lines.annotations) {
    Json record = annotation.to_json();
    result.emplace_back(odp::dump_json(record["bbox"]), record["category"].get<std::string>());
  }
  return result;
}

// Prefixes W or E by level so that one list checks the order of warnings and errors together.
std::vector<std::string> log_texts(const yolo::LabelLines& lines) {
  std::vector<std::string> texts;
  for (const auto& log : lines.logs) {
    texts.push_back((log.level == yolo::DeferredLog::Level::warning ? "W " : "E ") + log.message);
  }
  return texts;
}

// Line numbers count from 1 over every line end (CRLF, LF and a lone CR) and include empty lines.
// Out-of-range and NaN values warn, while unparsable numbers and negative ids are errors. Short
// lines are skipped and unnamed classes are kept under their id, both without a log.
TEST(LabelLines, EveryOutcomeOfALine) {
  const auto names = yolo::ClassNames::from_list({"person", "car", "dog"});
  const std::string text =
      "0 0.5 0.5 0.25 0.5\r\n"       // 1: a box
      "1 0.5 0.5 1 1\r\n"            // 2: the whole image
      "2 0 0 0 0\n"                  // 3: an empty box is valid
      "0 0.5 0.5 1.01 0.2\n"         // 4: beyond 1
      "0 -0.1 0.5 0.2 0.2\n"         // 5: below 0
      "0 nan 0.5 0.2 0.2\n"          // 6: NaN
      "1.0 0.5 0.5 0.2 0.2\n"        // 7: a class id with a decimal point
      "0 0.5 x 0.2 0.2\n"            // 8: no number
      "0 0.5 0.5 0.2\n"              // 9: four fields, passed over
      "\n"                           // 10: empty
      "7 0.5 0.5 0.2 0.2\n"          // 11: no name for class 7
      "1 0.1 0.2 0.3 0.4 0.5 0.6\n"  // 12: a polygon of three points
      "1 0.1 0.2 0.3 0.4 0.9\n"      // 13: five numbers: the first four
      "-1 0.5 0.5 0.2 0.2\n"         // 14: a negative class id
      "\xc2\xa0"
      "2\t0.5  0.5 0.5 0.5 \r"      // 15: Unicode blanks, an old Mac line end
      "0 0.5 0.5 0.2 0.2 1.5 0.2";  // 16: a polygon with a point beyond 1
  const auto lines = yolo::read_label_lines(text, "labels/a.txt", names);
  // The polygon (0.1,0.2),(0.3,0.4),(0.5,0.6) becomes its enclosing box in center form. x spans
  // 0.1 to 0.5, giving center 0.3 and width 0.4; y spans 0.2 to 0.6, giving center 0.4 and height
  // 0.6 - 0.2, which is 0.39999999999999997 in doubles.
  EXPECT_THAT(
      boxes_and_categories(lines),
      ElementsAre(Pair("[0.5, 0.5, 0.25, 0.5]", "person"), Pair("[0.5, 0.5, 1.0, 1.0]", "car"),
                  Pair("[0.0, 0.0, 0.0, 0.0]", "dog"), Pair("[0.5, 0.5, 0.2, 0.2]", "7"),
                  Pair("[0.3, 0.4, 0.4, 0.39999999999999997]", "car"),
                  Pair("[0.1, 0.2, 0.3, 0.4]", "car"), Pair("[0.5, 0.5, 0.5, 0.5]", "dog")));
  EXPECT_THAT(
      log_texts(lines),
      ElementsAre(
          "W Invalid bbox values in labels/a.txt, line 4",
          "W Invalid bbox values in labels/a.txt, line 5",
          "W Invalid bbox values in labels/a.txt, line 6",
          "E Error processing line 7 in labels/a.txt: invalid literal for int() with base "
          "10: '1.0'",
          "E Error processing line 8 in labels/a.txt: could not convert string to float: 'x'",
          "E Error processing line 14 in labels/a.txt: class id -1 is negative",
          "W Invalid bbox values in labels/a.txt, line 16"));

  // The dump puts 8 characters before the id and a closing quote after it, 9 in all, so the cut
  // begins at the segmentation key. The area is 0.25*0.5 = 0.125.
  const Json first = lines.annotations.front().to_json();
  EXPECT_EQ(
      odp::dump_json(first).substr(first["id"].get<std::string>().size() + 9),
      R"(, "segmentation": [], "isCrowd": [], "confidence": 0.0, "bbox": [0.5, 0.5, 0.25, 0.5], )"
      R"("height": 0.5, "width": 0.25, "center": [0.5, 0.5], "area": 0.125, "category": "person", )"
      R"("masks": []})");
  // Each annotation gets its own id.
  EXPECT_NE(lines.annotations[0].id, lines.annotations[1].id);
}

// A later entry for id 0 replaces the earlier one, so class 0 reads kitten. Id 1 has no entry, so
// its line is logged as an error and dropped, while the line with id 2 comes out with the category
// "2".
TEST(LabelLines, ClassIdsThroughAMapOfNames) {
  const auto names = yolo::ClassNames::from_map({{0, "cat"}, {2, "dog"}, {0, "kitten"}});
  const auto lines =
      yolo::read_label_lines("0 .5 .5 .5 .5\n1 .5 .5 .5 .5\n2 .5 .5 .5 .5\n", "b.txt", names);
  EXPECT_THAT(boxes_and_categories(lines), ElementsAre(Pair("[0.5, 0.5, 0.5, 0.5]", "kitten"),
                                                       Pair("[0.5, 0.5, 0.5, 0.5]", "2")));
  EXPECT_THAT(log_texts(lines), ElementsAre("E Error processing line 2 in b.txt: '1'"));
  EXPECT_THAT(names.names(), ElementsAre("kitten", "dog"));
}

// Scalar names are kept as text even when YAML would read them as a number, boolean or null. An
// empty item gives an empty name, aliases repeat their anchor, and nc is ignored.
TEST(ClassList, FormsOfNames) {
  struct Case {
    const char* yaml;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"names: [a, b]\nnc: 2\n", {"a", "b"}},
      {"path: x\nnames:\n  - person\n  - 1\n  - yes\n  - \"quoted\"\n  - ~\n  - null\n  -\n  - &p "
       "car\n  - *p\n",
       {"person", "1", "yes", "quoted", "~", "null", "", "car", "car"}},
      {"names:\n  0: cat\n  1: dog\n", {"cat", "dog"}},
      {"names: {1: b, 0: a}", {"b", "a"}},
      {"nc: 3\n", {}},
      {"names: []", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yolo::read_class_list(c.yaml).names(), c.names) << c.yaml;
  }
  // names() follows the document's order, b then a, while category looks names up by id and falls
  // back to the id's text for an id with no name.
  const auto by_id = yolo::read_class_list("names: {1: b, 0: a}");
  EXPECT_EQ(by_id.category(0), "a");
  EXPECT_EQ(by_id.category(1), "b");
  EXPECT_EQ(by_id.category(2), "2");
}

// deep nests 70 lists, past the 64-level limit. laughs anchors ten values at a and lets each later
// key hold ten aliases of the one before, so j would expand to 10^10 values.
TEST(ClassList, RefusedDocuments) {
  const std::string deep = "names: " + std::string(70, '[') + std::string(70, ']');
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  struct Case {
    std::string yaml;
    const char* message;
  };
  // Each refusal is a ValueError with a fixed message, except a syntax error, which passes on the
  // yaml-cpp text.
  const Case cases[] = {
      {"", "the document is empty"},
      {"# only a comment\n", "the document is empty"},
      {"- a\n- b\n", "the top level of the document is not a map"},
      {"names: [a]\n---\nnames: [b]\n", "expected a single document in the stream"},
      {"names: [a, [b]]", "class name 1 is a list, not a text"},
      {"names: {0: {x: 1}}", "class name 0 is a map, not a text"},
      {"names: {a: cat}", "names maps class ids to names, and 'a' is no class id"},
      {"names: {'0': cat}", "names maps class ids to names, and '0' is no class id"},
      {"names: cat", "names must be a list or a map of class names, not a text"},
      {deep, "the document nests deeper than 64 levels"},
      {laughs, "aliases expand to more than 100000 values"},
      {"names: [a", "yaml-cpp: error at line 1, column 1: end of sequence flow not found"},
  };
  for (const Case& c : cases) {
    try {
      yolo::read_class_list(c.yaml);
      ADD_FAILURE() << c.yaml;
    } catch (const odp::ValueError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.yaml;
    }
  }
}

// A hyphen, a colon or a digit of any script marks a name as misformatted; spaces, accented
// letters and a superscript two do not.
TEST(ClassList, NamesThatLookMisformatted) {
  for (const char* name : {"class-1", "car2", "a:b", "\xd9\xa3" /* ARABIC-INDIC THREE */,
                           "\xef\xbc\x95" /* FULLWIDTH FIVE */}) {
    EXPECT_TRUE(yolo::looks_misformatted(name)) << name;
  }
  for (const char* name :
       {"person", "traffic light", "caf\xc3\xa9", "\xc2\xb2" /* SUPERSCRIPT TWO */}) {
    EXPECT_FALSE(yolo::looks_misformatted(name)) << name;
  }
}

// A name with no dot strips to an empty string, not to itself.
TEST(StripLastExtension, KeepsEverythingBeforeTheLastDot) {
  EXPECT_EQ(yolo::strip_last_extension("a.b.jpg"), "a.b");
  EXPECT_EQ(yolo::strip_last_extension("img.png"), "img");
  EXPECT_EQ(yolo::strip_last_extension("name."), "name");
  EXPECT_EQ(yolo::strip_last_extension("noext"), "");
}

}  // namespace
