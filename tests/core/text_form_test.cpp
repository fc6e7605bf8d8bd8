/*
 * Checks to_repr and to_text, which render Json values in a literal style: None, True and False
 * for null and booleans, floats in format_float's form, and strings in quotes with escapes.
 * to_text differs only for a top-level string, which it returns bare.
 */
#include "core/text_form.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace odp = orvane_data_processing;

namespace {

TEST(TextForm, ReprOfValues) {
  const std::pair<odp::Json, const char*> cases[] = {
      {nullptr, "None"},
      {true, "True"},
      {false, "False"},
      {-12, "-12"},
      {30.0, "30.0"},
      {1e-05, "1e-05"},
      {odp::Json::array(), "[]"},
      {odp::Json::object(), "{}"},
      {odp::parse_json(R"([1, "a", null, [2.5]])"), "[1, 'a', None, [2.5]]"},
      {odp::parse_json(R"({"b": [2.5], "a": {"x": true}})"), "{'b': [2.5], 'a': {'x': True}}"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(odp::to_repr(value), expected);
}

TEST(TextForm, StringQuotingAndEscapes) {
  // Single quotes by default, double quotes when the text holds a single quote but no double one,
  // and with both, single quotes with the inner single quote escaped.
  const std::pair<std::string, const char*> cases[] = {
      {"plain", "'plain'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"back\\slash", "'back\\\\slash'"},
      {std::string("tab\t\0\x7f\n\r", 8), "'tab\\t\\x00\\x7f\\n\\r'"},
      // Printable non-ASCII stays as it is; invisible separators are escaped.
      {"\xc3\xa9\xf0\x9f\x98\x80", "'\xc3\xa9\xf0\x9f\x98\x80'"},
      {"\xc2\xa0\xe2\x80\x8b", "'\\xa0\\u200b'"},
      // Unassigned and tag code points are escaped too.
      {"\xcd\xb8\xf3\xa0\x80\x81", "'\\u0378\\U000e0001'"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(odp::to_repr(odp::Json(text)), expected);
}

TEST(TextForm, TextLeavesTopLevelStringsBare) {
  EXPECT_EQ(odp::to_text(odp::Json("it's")), "it's");
  // A nested string keeps its quotes, here double ones because "it's" holds a single quote.
  EXPECT_EQ(odp::to_text(odp::parse_json(R"(["it's"])")), "[\"it's\"]");
  EXPECT_EQ(odp::to_text(odp::Json(nullptr)), "None");
}

}  // namespace
