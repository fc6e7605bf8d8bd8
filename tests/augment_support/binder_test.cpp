// The one-declaration keyword binder: binding, defaults and type errors.

#include <gtest/gtest.h>

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;

namespace {

// Built once as a function-local static: bit_depth (Integer, default 4), prob (Double, 1.0), limit
// (Any, [-1, 1]) and name (Text, "x"), in that order. Positional binding and the key order of
// bound values both follow this order.
const Declaration& sample() {
  static const Declaration declaration{"Sample",
                                       {{"bit_depth", ParamKind::Integer, 4, ""},
                                        {"prob", ParamKind::Double, 1.0, ""},
                                        {"limit", ParamKind::Any, Json::array({-1, 1}), ""},
                                        {"name", ParamKind::Text, "x", ""}},
                                       ""};
  return declaration;
}

// Returns the TypeError message, or "<no error>" when binding succeeds, so a call that wrongly
// binds fails the find below with a readable message. Any other exception type propagates out of
// the test.
std::string type_error_of(const CallArgs& args) {
  try {
    bind_arguments(sample(), args);
  } catch (const odp::TypeError& error) {
    return error.what();
  }
  return "<no error>";
}

// Only positional values are set; keywords keep the CallArgs default.
CallArgs positional(Json values) {
  CallArgs args;
  args.positional = std::move(values);
  return args;
}

}  // namespace

TEST(Binder, FillsDefaultsInDeclarationOrderAndConvertsReals) {
  // Keywords given as limit then prob still bind in declaration order. bit_depth and name come
  // from defaults, and prob's integer 1 is stored as 1.0 because its kind is Double.
  const auto bound = bind_arguments(sample(), kwargs({{"limit", 0.3}, {"prob", 1}}));
  EXPECT_EQ(bound.values().dump(), R"({"bit_depth":4,"prob":1.0,"limit":0.3,"name":"x"})");
  EXPECT_TRUE(bound["prob"].is_number_float());
  EXPECT_TRUE(bound.was_given("limit"));
  EXPECT_FALSE(bound.was_given("bit_depth"));

  // Positional values fill parameters left to right. 3 goes to bit_depth, and true goes to prob,
  // which accepts it as a real and stores 1.0.
  const auto by_position = bind_arguments(sample(), positional({3, true}));
  EXPECT_EQ(by_position["bit_depth"], 3);
  EXPECT_EQ(by_position["prob"], 1.0);  // a boolean is a number
  EXPECT_TRUE(by_position.was_given("prob"));
}

TEST(Binder, RefusesWrongCallsWithTypeErrors) {
  struct Case {
    const char* label;
    CallArgs args;
    const char* fragment;
  };
  // bit_depth is given once by position and once by keyword, to reach the "multiple values" error.
  CallArgs twice = positional({4});
  twice.keywords = {{"bit_depth", 5}};
  const Case cases[] = {
      {"undeclared keyword", kwargs({{"strength", 2}}),
       "Sample() got an unexpected keyword argument 'strength'"},
      {"too many positional", positional({1, 1.0, 1, "a", 5}),
       "Sample() takes at most 4 arguments (5 given)"},
      {"given twice", twice, "Sample() got multiple values for argument 'bit_depth'"},
      {"keywords not a record", kwargs(Json::array({1})), "must be a mapping, not list"},
      {"prob as text", kwargs({{"prob", "0.5"}}), "prob must be a real number, not str"},
      {"prob as null", kwargs({{"prob", nullptr}}), "prob must be a real number, not NoneType"},
      {"prob as list", kwargs({{"prob", Json::array({1})}}), "not list"},
      {"integer as float", kwargs({{"bit_depth", 4.0}}),
       "type of argument \"bit_depth\" must be int; got float instead"},
      {"integer as text", kwargs({{"bit_depth", "4"}}), "must be int; got str instead"},
      {"integer as null", kwargs({{"bit_depth", nullptr}}), "must be int; got NoneType instead"},
      {"integer as boolean", kwargs({{"bit_depth", true}}),
       "must be int; got bool instead (subclasses of built-in types are refused)"},
      {"text as number", kwargs({{"name", 1}}),
       "type of argument \"name\" must be str; got int instead"},
  };
  // The second type_error_of call is in the failure message, so it only runs when the check fails.
  for (const Case& c : cases) {
    EXPECT_NE(type_error_of(c.args).find(c.fragment), std::string::npos)
        << c.label << ": " << type_error_of(c.args);
  }
}

// bit_depth (4.5) and prob ("high") are both wrong, yet the message names prob. Real-number checks
// therefore run before integer checks, even though bit_depth is declared first.
TEST(Binder, ReportsAWrongRealBeforeAWrongInteger) {
  EXPECT_NE(type_error_of(kwargs({{"bit_depth", 4.5}, {"prob", "high"}})).find("prob"),
            std::string::npos);
}

// Only a JSON array passes. Null, an object, the string "[]" and a number each throw a TypeError
// naming the argument and the type text from json_type_name.
TEST(Binder, ListArgumentsMustBeExactlyLists) {
  EXPECT_NO_THROW(require_list_argument(Json::array(), "bboxes"));
  for (const Json& value : {Json(nullptr), Json::object(), Json("[]"), Json(3)}) {
    try {
      require_list_argument(value, "bboxes");
      ADD_FAILURE() << value.dump();
    } catch (const odp::TypeError& error) {
      EXPECT_NE(
          std::string(error.what()).find("\"bboxes\" must be list; got " + json_type_name(value)),
          std::string::npos);
    }
  }
}
