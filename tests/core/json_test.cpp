/*
 * Checks the JSON layer: format_float's shortest round-trip text, dump_json's compact and indented
 * layouts, its escaping and handling of bytes that are not UTF-8, the JavaScript names for
 * non-finite floats in both directions, file reading and writing with their error types, and
 * find_key. Parse failures of any kind surface as ValueError; missing, unreadable or unwritable
 * files map to FileNotFoundError or IoError.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "temp_folder.hpp"

namespace odp = orvane_data_processing;

namespace {

TEST(FormatFloat, MatchesTheShortestRoundTripForm) {
  // Fixed notation up to 1e15, exponent form from 1e16 and below 1e-4; exponents carry a sign and
  // at least two digits, and whole numbers keep ".0" so they read back as floats.
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {1.5e20, "1.5e+20"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {30.0, "30.0"},
      {29.97, "29.97"},
      {100.0, "100.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456789.123, "123456789.123"},
      {2.5e-7, "2.5e-07"},
      {-1234.5, "-1234.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(odp::format_float(value), expected);
}

TEST(DumpJson, CompactFormKeepsKindsOrderAndSeparators) {
  odp::Json record;
  // Keys come out in insertion order ("z" before "a") with ", " and ": " separators; 2.0 stays a
  // float and the 64-bit extremes print exactly.
  record["z"] = 1;
  record["a"] = 2.0;
  record["list"] = {1, odp::Json::array(), odp::Json::object(), nullptr, true, false};
  record["big"] = std::numeric_limits<std::uint64_t>::max();
  record["neg"] = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(odp::dump_json(record), R"({"z": 1, "a": 2.0, "list": [1, [], {}, null, true, false], )"
                                    R"("big": 18446744073709551615, "neg": -9223372036854775808})");
}

TEST(DumpJson, NonFiniteFloatsUseTheJavaScriptNames) {
  const odp::Json values = {std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  EXPECT_EQ(odp::dump_json(values), "[NaN, Infinity, -Infinity]");
}

TEST(DumpJson, EscapesStrings) {
  const odp::Json text = "\xc3\xa9\xf0\x9f\x98\x80\x7f\x01\"\\/\t\n\r\b\f";
  EXPECT_EQ(odp::dump_json(text), R"("\u00e9\ud83d\ude00\u007f\u0001\"\\/\t\n\r\b\f")");
  EXPECT_EQ(odp::dump_json(text, {.indent = std::nullopt, .ensure_ascii = false}),
            "\"\xc3\xa9\xf0\x9f\x98\x80\x7f\\u0001\\\"\\\\/\\t\\n\\r\\b\\f\"");
  // Keys are escaped like values.
  EXPECT_EQ(odp::dump_json(odp::Json{{"\xc3\xa9", 1}}), R"({"\u00e9": 1})");
}

TEST(DumpJson, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  // The literal is split so "\xff" does not take the following "b" as another hex digit.
  const odp::Json text = std::string(
      "a\xff"
      "b\xe2\x82",
      5);
  // The lone 0xff and each of the two bytes of the unfinished sequence become their own U+FFFD,
  // three in all.
  EXPECT_EQ(odp::dump_json(text), R"("a\ufffdb\ufffd\ufffd")");
  EXPECT_EQ(odp::dump_json(text, {.indent = std::nullopt, .ensure_ascii = false}),
            "\"a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(DumpJson, IndentedForms) {
  const odp::Json nested = odp::parse_json(R"({"a": [1, {"b": []}], "c": {}})");
  EXPECT_EQ(odp::dump_json(nested, {.indent = 2}),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": []\n    }\n  ],\n  \"c\": {}\n}");
  // Indent 0 still breaks lines, only without leading spaces; empty containers stay on one line at
  // any indent.
  EXPECT_EQ(odp::dump_json(odp::parse_json("[1, [2]]"), {.indent = 0}), "[\n1,\n[\n2\n]\n]");
  EXPECT_EQ(odp::dump_json(odp::Json::array(), {.indent = 4}), "[]");
}

TEST(DumpJson, AppendsToAnExistingBuffer) {
  std::string out = "prefix ";
  // dump_json_to appends and leaves what the buffer already holds.
  odp::dump_json_to(out, odp::Json{{"a", 1.5}});
  EXPECT_EQ(out, R"(prefix {"a": 1.5})");
}

TEST(DumpJson, ParsedFloatsRoundTripExactly) {
  // Values like 1/3 need all 17 significant digits; parsing the dumped text must give the
  // identical double and keep it a float.
  for (const double value : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 6.02214076e23, 29.97}) {
    const odp::Json parsed = odp::parse_json(odp::dump_json(odp::Json(value)));
    ASSERT_TRUE(parsed.is_number_float());
    EXPECT_EQ(parsed.get<double>(), value);
  }
}

TEST(JsonFiles, WriteThenReadAndErrors) {
  odp::testing_support::TempFolder folder;
  const std::string path = folder.path() + "/record.json";
  const odp::Json record = {{"name", "x"}, {"values", {1, 2.5}}};
  odp::write_json_file(path, record, {.indent = 2});
  EXPECT_EQ(odp::read_json_file(path), record);

  std::ofstream(folder.path() + "/bad.json") << "{\"a\": ";
  EXPECT_THROW(odp::read_json_file(folder.path() + "/bad.json"), odp::ValueError);
  EXPECT_THROW(odp::read_json_file(folder.path() + "/missing.json"), odp::FileNotFoundError);
  // A folder path is an IoError rather than FileNotFoundError, and writing into a folder that does
  // not exist is an IoError as well.
  EXPECT_THROW(odp::read_json_file(folder.path()), odp::IoError);  // a folder
  EXPECT_THROW(odp::write_json_file(folder.path() + "/no/such/dir.json", record), odp::IoError);
  EXPECT_THROW(odp::parse_json("[1,"), odp::ValueError);
}

TEST(ParseJson, EveryLibraryErrorIsAValueError) {
  // Overflowing numbers, empty input, a stray byte, a key without a value and an unpaired
  // surrogate escape must each become ValueError; "[NaN, 1e400]" checks that overflow still fails
  // after a non-finite name.
  for (const char* text : {"1e400", "[-1e400]", "{\"a\": 1e999}", "[NaN, 1e400]", "", "\xff",
                           "{\"a\"}", "[\"\\ud800\"]"}) {
    EXPECT_THROW(odp::parse_json(text), odp::ValueError) << text;
  }
}

TEST(ParseJson, ReadsTheNonFiniteNamesItWrites) {
  const odp::Json parsed =
      odp::parse_json(R"({"a": NaN, "b": [Infinity, -Infinity], "NaN": "NaN", "c": 1})");
  ASSERT_TRUE(parsed["a"].is_number_float());
  EXPECT_TRUE(std::isnan(parsed["a"].get<double>()));
  EXPECT_EQ(parsed["b"][0].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parsed["b"][1].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parsed["NaN"], "NaN");  // inside strings the names are plain text
  EXPECT_EQ(odp::dump_json(parsed),
            R"({"a": NaN, "b": [Infinity, -Infinity], "NaN": "NaN", "c": 1})");
  // Only the exact names NaN, Infinity and -Infinity are read, so "nan" fails; in the second case
  // the string never closes because its quote is escaped, and the NaN inside it must not be read
  // as a name.
  EXPECT_THROW(odp::parse_json("[NaN, nan]"), odp::ValueError);
  EXPECT_THROW(odp::parse_json(R"({"a": "\"NaN})"), odp::ValueError);
}

TEST(JsonFiles, LargeDocumentsAreWrittenInBlocksWithoutSeams) {
  odp::testing_support::TempFolder folder;
  odp::Json boxes = odp::Json::array();
  for (int i = 0; i < 60000; ++i) {
    boxes.push_back({{"id", i}, {"bbox", {i * 0.5, 1.25, 30.0, 2e-5}}, {"label", "caf\xc3\xa9"}});
  }
  const odp::Json document = {{"annotations", boxes}, {"after", true}};
  for (const auto& options : {odp::JsonWriteOptions{}, odp::JsonWriteOptions{.indent = 4}}) {
    const std::string path = folder.path() + "/big.json";
    odp::write_json_file(path, document, options);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text passes 2 MiB (2 << 20 bytes), and the file must match dump_json byte for byte under
    // the same options.
    ASSERT_GT(text.size(), 2u << 20);
    EXPECT_EQ(text, odp::dump_json(document, options));
  }
}

TEST(FindKey, OnlyObjectsHoldingTheKey) {
  // A key holding null still yields a pointer, to a null value; missing keys and non-object values
  // such as arrays and strings give nullptr.
  const odp::Json record = {{"a", 1}, {"b", nullptr}};
  ASSERT_NE(odp::find_key(record, "a"), nullptr);
  EXPECT_EQ(*odp::find_key(record, "a"), 1);
  ASSERT_NE(odp::find_key(record, "b"), nullptr);
  EXPECT_TRUE(odp::find_key(record, "b")->is_null());
  EXPECT_EQ(odp::find_key(record, "c"), nullptr);
  EXPECT_EQ(odp::find_key(odp::Json::array({1, 2}), "a"), nullptr);
  EXPECT_EQ(odp::find_key(odp::Json("a"), "a"), nullptr);
}

}  // namespace
