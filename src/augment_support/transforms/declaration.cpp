/*
 * Binds a class's Json call arguments to its parameter declaration and reports every mismatch as a
 * TypeError. bind_arguments first checks the shapes of the positional list and the keyword
 * mapping. It then maps positional values onto parameters in declaration order, adds the keywords,
 * fills defaults, converts Double parameters and finally tests the exact kinds through test_kind.
 * The resulting BoundArguments holds a value for each declared parameter and the names the caller
 * gave, read back through operator[] and was_given.
 */
#include "augment_support/transforms/declaration.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

// The positional list keeps its default empty array, so binding uses only the keywords.
CallArgs kwargs(Json keywords) {
  CallArgs args;
  args.keywords = std::move(keywords);
  return args;
}

const Json& BoundArguments::operator[](std::string_view name) const {
  const Json* value = odp::find_key(values_, name);
  // bind_arguments stores a value for every declared parameter, so only an undeclared name reaches
  // this throw.
  if (value == nullptr) throw odp::KeyError(name);
  return *value;
}

bool BoundArguments::was_given(std::string_view name) const {
  // A linear scan over the given names, in the order they were given.
  return std::find(given_.begin(), given_.end(), name) != given_.end();
}

void throw_argument_type_error(std::string_view argument, std::string_view expected,
                               const Json& given) {
  std::string message = "type of argument \"" + std::string(argument) + "\" must be " +
                        std::string(expected) + "; got " + json_type_name(given) + " instead";
  // A boolean is not a Json integer, so true given for an int parameter fails the check and gets
  // this extra note.
  if (expected == "int" && given.is_boolean()) {
    message += " (subclasses of built-in types are refused)";
  }
  throw odp::TypeError(message);
}

void require_list_argument(const Json& value, std::string_view argument) {
  if (!value.is_array()) throw_argument_type_error(argument, "list", value);
}

namespace {

const ParamSpec* find_param(const Declaration& declaration, std::string_view name) {
  for (const ParamSpec& spec : declaration.params) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

Json convert_double(const ParamSpec& spec, const Json& value) {
  // true becomes 1.0 and false 0.0, and an integer such as 3 becomes 3.0; null, text, lists and
  // records throw.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  throw odp::TypeError(spec.name + " must be a real number, not " + json_type_name(value));
}

void test_kind(const ParamSpec& spec, const Json& value) {
  switch (spec.kind) {
    case ParamKind::Integer:
      if (!value.is_number_integer()) throw_argument_type_error(spec.name, "int", value);
      break;
    case ParamKind::Boolean:
      if (!value.is_boolean()) throw_argument_type_error(spec.name, "bool", value);
      break;
    case ParamKind::Text:
      if (!value.is_string()) throw_argument_type_error(spec.name, "str", value);
      break;
    case ParamKind::List:
      if (!value.is_array()) throw_argument_type_error(spec.name, "list", value);
      break;
    // Double needs no test here because bind_arguments has already replaced each Double value with
    // a float.
    case ParamKind::Any:
    case ParamKind::Double:
      break;
  }
}

}  // namespace

BoundArguments bind_arguments(const Declaration& declaration, const CallArgs& args) {
  const std::string call = declaration.class_name + "()";
  if (!args.keywords.is_object()) {
    throw odp::TypeError(call + " argument after ** must be a mapping, not " +
                         json_type_name(args.keywords));
  }
  if (!args.positional.is_array()) {
    throw odp::TypeError(call + " argument after * must be a list, not " +
                         json_type_name(args.positional));
  }
  const std::size_t declared = declaration.params.size();
  // For example, three declared parameters with four positional values gives "takes at most 3
  // arguments (4 given)".
  if (args.positional.size() > declared) {
    throw odp::TypeError(call + " takes at most " + std::to_string(declared) + " arguments (" +
                         std::to_string(args.positional.size()) + " given)");
  }

  std::vector<std::string> given;
  Json values = Json::object();
  for (std::size_t i = 0; i < args.positional.size(); ++i) {
    // Positional value i binds to params[i], so the declaration order is also the positional
    // order.
    values[declaration.params[i].name] = args.positional[i];
    given.push_back(declaration.params[i].name);
  }
  for (const auto& [name, value] : args.keywords.items()) {
    // Every keyword is checked against the declaration before the duplicate test runs.
    if (find_param(declaration, name) == nullptr) {
      throw odp::TypeError(call + " got an unexpected keyword argument '" + name + "'");
    }
    // Catches a keyword that names a parameter already filled by position: with params (radius,
    // p), positional [5] plus keyword radius throws here.
    if (std::find(given.begin(), given.end(), name) != given.end()) {
      throw odp::TypeError(call + " got multiple values for argument '" + name + "'");
    }
    values[name] = value;
    given.push_back(name);
  }

  // Declaration order, defaults for what was not given.
  Json ordered = Json::object();
  for (const ParamSpec& spec : declaration.params) {
    const Json* value = odp::find_key(values, spec.name);
    // Defaults are copied in for absent names, so each declared parameter gets exactly one value.
    ordered[spec.name] = value != nullptr ? *value : spec.default_value;
  }
  // Reals first, then the exact kinds: a wrong `prob` is reported before a
  // wrong integer parameter.
  for (const ParamSpec& spec : declaration.params) {
    if (spec.kind == ParamKind::Double)
      ordered[spec.name] = convert_double(spec, ordered[spec.name]);
  }
  // The kind tests run after defaults are filled, so a default value must also pass its kind.
  for (const ParamSpec& spec : declaration.params) test_kind(spec, ordered[spec.name]);
  // given lists the positional names first, then the keywords in the iteration order of
  // args.keywords.
  return BoundArguments(std::move(ordered), std::move(given));
}

}  // namespace orvane_data_processing::augment_transforms
