// File values as numbers and ids: the lenient conversions with their range
// checks, the COCO id key, and the same rules over simdjson's elements.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/errors.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "format_readers/common/value_conversions.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// Booleans count as 1 and 0. Text may carry surrounding spaces and underscores between digits, and
// "-inf" gives infinity. value_as_int truncates toward zero, so 1000.7 gives 1000 and -2.9 gives
// -2.
TEST(ValueConversions, TakeNumbersBooleansAndDecimalTexts) {
  EXPECT_EQ(fr::value_as_float(Json(3)), 3.0);
  EXPECT_EQ(fr::value_as_float(Json(true)), 1.0);
  EXPECT_EQ(fr::value_as_float(Json(" 2.5 ")), 2.5);
  EXPECT_EQ(fr::value_as_float(Json("1_000")), 1000.0);
  EXPECT_TRUE(std::isinf(fr::value_as_float(Json("-inf"))));
  EXPECT_EQ(fr::value_as_int(Json(1000.7)), 1000);
  EXPECT_EQ(fr::value_as_int(Json(-2.9)), -2);
  EXPECT_EQ(fr::value_as_int(Json(false)), 0);
  EXPECT_EQ(fr::value_as_int(Json(" 480 ")), 480);
}

// Values of the wrong kind throw TypeError with a message naming that kind. Values of a usable
// kind that cannot become the number throw ValueError.
TEST(ValueConversions, FailValuesThatAreNoNumberOrDoNotFit) {
  struct Case {
    Json value;
    bool as_int;
    const char* message;
  };
  const Case type_errors[] = {
      {nullptr, false, "float() argument must be a string or a real number, not 'NoneType'"},
      {Json::array(), true, "int() argument must be a string or a real number, not 'list'"},
      {Json::object(), false, "float() argument must be a string or a real number, not 'dict'"},
  };
  for (const Case& c : type_errors) {
    try {
      // The conditional picks the conversion under test. Reaching ADD_FAILURE means that nothing
      // was thrown.
      c.as_int ? (void)fr::value_as_int(c.value) : (void)fr::value_as_float(c.value);
      ADD_FAILURE() << c.value;
    } catch (const odp::TypeError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // 9223372036854775808.0 is 2^63, one above the largest int64, so it is out of range. The uint64
  // maximum does not fit int64 either. "500.0" fails the integer conversion because of its decimal
  // point, although the float conversion would accept that text.
  const Case value_errors[] = {
      {1e300, true, "float 1e+300 is out of the 64-bit integer range"},
      {std::numeric_limits<double>::infinity(), true, "cannot convert float infinity to integer"},
      {std::numeric_limits<double>::quiet_NaN(), true, "cannot convert float NaN to integer"},
      {9223372036854775808.0, true,
       "float 9.223372036854776e+18 is out of the 64-bit integer range"},
      {Json(std::uint64_t{18446744073709551615u}), true,
       "integer 18446744073709551615 is out of the 64-bit range"},
      {"500.0", true, "invalid literal for int() with base 10: '500.0'"},
      {"x", false, "could not convert string to float: 'x'"},
  };
  for (const Case& c : value_errors) {
    try {
      c.as_int ? (void)fr::value_as_int(c.value) : (void)fr::value_as_float(c.value);
      ADD_FAILURE() << c.value;
    } catch (const odp::ValueError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // -2^63 is exactly the int64 minimum, so truncation accepts it, while +2^63 is rejected above.
  EXPECT_EQ(fr::truncate_to_int(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
}

TEST(CocoIdKey, OneIdForOneValueWhateverItsKind) {
  using K = fr::CocoIdKey;
  // Equal numeric values compare equal and hash alike across the integer, unsigned, real and
  // boolean kinds, and -0.0 matches 0. Unsigned values above the int64 range still match a real of
  // the same value.
  const std::pair<K, K> equal[] = {
      {K::integer(1), K::real(1.0)},
      {K::integer(1), K::boolean(true)},
      {K::integer(0), K::real(-0.0)},
      {K::integer(0), K::boolean(false)},
      {K::unsigned_integer(18446744073709551615u), K::unsigned_integer(18446744073709551615u)},
      {K::unsigned_integer(9223372036854775808u), K::real(9223372036854775808.0)},
      {K::unsigned_integer(7), K::integer(7)},
      {K::null(), K::null()},
      {K::text("a"), K::text("a")},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
  }
  // Text never equals a number, and null equals only null. 9007199254740993 is 2^53 + 1, which a
  // double cannot hold, so the comparison is exact and it differs from the real 2^53. -1 and the
  // uint64 maximum are different values even though the two share a bit pattern.
  const std::pair<K, K> different[] = {
      {K::integer(1), K::text("1")},
      {K::integer(1), K::real(1.5)},
      {K::null(), K::text("None")},
      {K::null(), K::integer(0)},
      {K::integer(9007199254740993), K::real(9007199254740992.0)},
      {K::integer(-1), K::unsigned_integer(18446744073709551615u)},
  };
  for (const auto& [a, b] : different) EXPECT_FALSE(a == b);

  // from_json yields the same keys, so 1.0 and true find the id stored for 1, while the text "1"
  // and null stay separate entries.
  const std::unordered_set<K, fr::CocoIdKeyHash> ids{K::from_json(Json(1)), K::from_json(Json("1")),
                                                     K::from_json(Json(nullptr))};
  EXPECT_TRUE(ids.contains(K::from_json(Json(1.0))));
  EXPECT_TRUE(ids.contains(K::from_json(Json(true))));
  EXPECT_FALSE(ids.contains(K::from_json(Json(2))));
}

// Only scalars can be ids; an array or object throws TypeError even when it holds a valid id.
TEST(CocoIdKey, ListsAndObjectsAreNoIds) {
  EXPECT_THROW(fr::CocoIdKey::from_json(Json::array({1})), odp::TypeError);
  EXPECT_THROW(fr::CocoIdKey::from_json(Json::object()), odp::TypeError);
}

class SimdjsonValues : public testing::Test {
 protected:
  // The text is padded by SIMDJSON_PADDING bytes, as simdjson requires of its input. It stays in a
  // member, and emplacing a new text replaces the previous one.
  simdjson::dom::element parse(std::string_view text) {
    text_.emplace(fr::AnnotationText::from_bytes(text, simdjson::SIMDJSON_PADDING));
    return fr::parse_json_document(parser_, *text_);
  }

  // simdjson DOM elements point into the parser that produced them, so the parser lives as long as
  // the fixture.
  simdjson::dom::parser parser_;
  std::optional<fr::AnnotationText> text_;
};

// Converting to Json keeps the last of duplicate keys, so "k" ends as 2, and 2.0 stays a float.
// The element conversions follow the same rules as the Json ones: " 3 " becomes 3.0, 2.5 truncates
// to 2, true becomes 1, the uint64 maximum is out of integer range, and null is a TypeError. The
// text form writes 2.5 as "2.5" and null as "None".
TEST_F(SimdjsonValues, FollowTheRulesOfJsonValues) {
  const auto doc = parse(
      R"({"i": 7, "u": 18446744073709551615, "d": 2.5, "s": " 3 ", "b": true, "n": null,
          "a": [1, 2.0, "x"], "o": {"k": 1, "k": 2, "j": []}})");
  const auto field = [&](const char* key) { return doc[key].value(); };
  EXPECT_EQ(fr::to_json(doc),
            odp::parse_json(
                R"({"i": 7, "u": 18446744073709551615, "d": 2.5, "s": " 3 ", "b": true, "n": null,
          "a": [1, 2.0, "x"], "o": {"k": 2, "j": []}})"));
  EXPECT_TRUE(fr::to_json(field("a"))[1].is_number_float());
  EXPECT_EQ(fr::element_as_float(field("s")), 3.0);
  EXPECT_EQ(fr::element_as_int(field("d")), 2);
  EXPECT_EQ(fr::element_as_int(field("b")), 1);
  EXPECT_THROW(fr::element_as_int(field("u")), odp::ValueError);
  EXPECT_THROW(fr::element_as_float(field("n")), odp::TypeError);
  EXPECT_TRUE(fr::element_id_key(field("b")) == fr::CocoIdKey::integer(1));
  EXPECT_THROW(fr::element_id_key(field("a")), odp::TypeError);
  EXPECT_EQ(fr::element_text_form(field("s")), " 3 ");
  EXPECT_EQ(fr::element_text_form(field("d")), "2.5");
  EXPECT_EQ(fr::element_text_form(field("n")), "None");
}

TEST_F(SimdjsonValues, RefusesWhatIsNoJsonDocumentAsSyntaxErrors) {
  // NaN and Infinity literals, a number overflowing a double, an integer too large even for
  // uint64, truncated input, empty input, two top-level values and a leading zero must all throw
  // JsonSyntaxError. A leading byte order mark is accepted.
  for (const char* text : {"{\"a\": NaN}", "[Infinity]", "[1e999999]", "[123456789012345678901234]",
                           "{\"a\": 1", "", "{} {}", "[01]"}) {
    EXPECT_THROW(parse(text), fr::JsonSyntaxError) << text;
  }
  EXPECT_NO_THROW(parse("\xEF\xBB\xBF{\"a\": 1}"));
}

TEST_F(SimdjsonValues, ParsesLargeDocumentsAndThenSmallOnesWithOneParser) {
  // Large documents get their room before the parse; a later small one
  // reuses it, and a later larger one gets more. Releasing a parse's
  // scratch leaves both the document and the parser usable.
  std::string large = "[";
  // Builds a little over 9 MiB (9 << 20 bytes) of comma-separated integers, well over a million
  // items, ending in the text "end".
  for (int index = 0; large.size() < (9u << 20); ++index) {
    large += std::to_string(index) + ",";
  }
  large += "\"end\"]";
  const auto count_and_last = [](simdjson::dom::element document) {
    const simdjson::dom::array items = fr::array_of(document);
    return std::make_pair(items.size(), fr::element_text_form(items.at(items.size() - 1).value()));
  };
  const simdjson::dom::element document = parse(large);
  // The document must stay readable after the scratch is released; the count and the last item
  // below check this.
  fr::release_parse_scratch(parser_);
  const auto [first_count, first_last] = count_and_last(document);
  EXPECT_GT(first_count, 1'000'000u);
  EXPECT_EQ(first_last, "end");
  // A two-item parse on the same parser must still work after the large one.
  EXPECT_EQ(count_and_last(parse("[1, 2]")), std::make_pair(std::size_t{2}, std::string("2")));
  // 12 << 20 spaces make this document larger than the first one, so the parser must grow again.
  const std::string larger = "[" + std::string(12u << 20, ' ') + "3]";
  EXPECT_EQ(count_and_last(parse(larger)), std::make_pair(std::size_t{1}, std::string("3")));
}

}  // namespace
