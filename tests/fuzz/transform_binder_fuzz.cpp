// The transform parameter binder: keyword and positional values from a
// request are bound against a declaration holding every parameter kind, or
// refused with a TypeError; what is bound holds the declared kinds.

#include <cstdlib>

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace at = odp::augment_transforms;

namespace {

const at::Declaration& every_kind() {
  static const at::Declaration declaration{
      "EveryKind",
      {{"anything", at::ParamKind::Any, nullptr, ""},
       {"real", at::ParamKind::Double, 0.5, ""},
       {"whole", at::ParamKind::Integer, 3, ""},
       {"flag", at::ParamKind::Boolean, false, ""},
       {"name", at::ParamKind::Text, "x", ""},
       {"values", at::ParamKind::List, odp::Json::array(), ""}}};
  return declaration;
}

}  // namespace

// Input: a JSON object {"args": [...], "kwargs": {...}}, or any JSON value
// taken as the keywords.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data, size);
  if (!parsed) return 0;
  odp::Json input = std::move(*parsed);
  at::CallArgs args;
  if (const odp::Json* positional = odp::find_key(input, "args")) args.positional = *positional;
  if (const odp::Json* keywords = odp::find_key(input, "kwargs")) {
    args.keywords = *keywords;
  } else if (!input.contains("args")) {
    args.keywords = input;
  }
  try {
    const at::BoundArguments bound = at::bind_arguments(every_kind(), args);
    if (!bound["real"].is_number_float() || !bound["whole"].is_number_integer() ||
        !bound["flag"].is_boolean() || !bound["name"].is_string() || !bound["values"].is_array()) {
      std::abort();
    }
  } catch (const odp::TypeError&) {
  }
  return 0;
}
