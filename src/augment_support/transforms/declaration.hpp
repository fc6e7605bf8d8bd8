#pragma once
// One declaration per class: the parameters a transform or a strategy takes,
// each with its kind, default and one line of doc. The binder below turns
// the keyword (and, for strategies, positional) values that arrive as Json
// into the bound parameter record, with the type errors callers rely on.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

// How a declared parameter is tested on entry.
enum class ParamKind {
  Any,      // taken as it comes
  Double,   // any number (a boolean too) is accepted and converted to a float
  Integer,  // exactly an integer: floats, booleans, text and null are refused
  Boolean,  // exactly true or false
  Text,     // exactly a string
  List,     // exactly a list
};

struct ParamSpec {
  std::string name;
  ParamKind kind = ParamKind::Any;
  Json default_value;
  std::string doc;
};

struct Declaration {
  std::string class_name;
  std::vector<ParamSpec> params;  // also the positional order
  std::string doc;
};

// The values a caller hands to a constructor.
struct CallArgs {
  Json positional = Json::array();
  Json keywords = Json::object();
};

// Keyword-only call arguments, the way registries and configurations pass them.
CallArgs kwargs(Json keywords);

class BoundArguments {
 public:
  BoundArguments(Json values, std::vector<std::string> given)
      : values_(std::move(values)), given_(std::move(given)) {}
  // The bound value of a declared parameter (its default when not given).
  const Json& operator[](std::string_view name) const;
  // True when the caller gave the parameter (by position or keyword).
  bool was_given(std::string_view name) const;
  // Every declared parameter in declaration order.
  const Json& values() const { return values_; }
  // The names the caller gave, in the order given.
  const std::vector<std::string>& given() const { return given_; }

 private:
  Json values_;
  std::vector<std::string> given_;
};

// Binds `args` to `declaration`. Checks come in this order, each a TypeError:
// keywords that are not a record, too many positional values, a parameter
// given twice, an undeclared keyword; then every Double parameter is
// converted; then Integer, Boolean, Text and List parameters are tested.
BoundArguments bind_arguments(const Declaration& declaration, const CallArgs& args);

// The name callers see for a value's kind (core/text_form.hpp).
using orvane_data_processing::json_type_name;

// TypeError for an argument of the wrong kind, naming the argument, the
// expected kind and the kind given (a boolean given where an integer is
// expected carries the note that subclasses are refused).
[[noreturn]] void throw_argument_type_error(std::string_view argument, std::string_view expected,
                                            const Json& given);

// Tests that `value` is exactly a list, else the TypeError above.
void require_list_argument(const Json& value, std::string_view argument);

}  // namespace orvane_data_processing::augment_transforms
