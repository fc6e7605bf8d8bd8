/*
 * Reads a YOLO dataset's YAML class list into ClassNames, and tells whether a name holds a hyphen,
 * a colon or a decimal digit. yaml-cpp's event parser drives TreeBuilder, which builds a small
 * tree of scalars, nulls, lists and maps. While building, it refuses a second document, nesting
 * past 64 levels and alias expansion past its budget, and parse_document turns parser errors into
 * ValueError. read_class_list then finds the top-level names entry and builds ClassNames from a
 * list, where the position is the id, or from a map of ids to names. looks_misformatted scans a
 * name's UTF-8 text.
 */
#include "format_readers/yolo_import/class_list.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <utility>

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/utf8.hpp"

namespace orvane_data_processing::yolo_import {
namespace {

// Open collections beyond this many are refused: the 65th nested list or map throws.
constexpr std::size_t kMaxDepth = 64;
// Aliases copy what they name: a few lines of anchors could otherwise expand
// into billions of values.
constexpr std::size_t kMaxAliasedValues = 100'000;

struct YamlNode {
  enum class Kind { scalar, null, sequence, map };
  Kind kind = Kind::null;
  std::string text;                // a scalar as written (quotes removed); a null's spelling
  bool plain = false;              // an unquoted, untagged scalar
  std::vector<YamlNode> children;  // a map's keys and values alternate

  bool is_scalar() const noexcept { return kind == Kind::scalar || kind == Kind::null; }

  // Counts the node and all its descendants; a list of three scalars counts 4, which is what one
  // alias of it costs.
  std::size_t value_count() const {
    std::size_t count = 1;
    for (const YamlNode& child : children) count += child.value_count();
    return count;
  }
};

const char* kind_name(const YamlNode& node) {
  return node.kind == YamlNode::Kind::sequence ? "a list" : "a map";
}

// Builds the tree of one document from the parser's events, refusing depth
// and alias expansion beyond their bounds as the events arrive.
class TreeBuilder final : public YAML::EventHandler {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text) {}

  std::optional<YamlNode> take_root() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {
    if (documents_++ > 0) throw ValueError("expected a single document in the stream");
  }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    YamlNode node;
    node.text = null_spelling_at(mark.pos);
    node.plain = true;
    add(std::move(node), anchor);
  }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    const auto found = anchors_.find(anchor);
    if (found == anchors_.end()) throw ValueError("found undefined alias");
    // The budget adds up across every alias in the document. An anchored list of 999 scalars costs
    // 1000 per alias, so its 101st alias passes 100000 and throws.
    aliased_values_ += found->second.value_count();
    if (aliased_values_ > kMaxAliasedValues) {
      throw ValueError("aliases expand to more than 100000 values");
    }
    // The alias inserts a full copy of the anchored node and registers no anchor of its own.
    add(found->second, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    YamlNode node;
    node.kind = YamlNode::Kind::scalar;
    node.text = value;
    // Only the tag '?' counts as plain, so quoted or explicitly tagged scalars are not plain, and
    // a quoted number is never read as a class id.
    node.plain = tag == "?";
    add(std::move(node), anchor);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(YamlNode::Kind::sequence, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(YamlNode::Kind::map, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    YamlNode node;
    YAML::anchor_t anchor;
  };

  // The parser reports ~, null, Null and NULL as nulls without their text;
  // the name is the text written, so it is taken from the source.
  std::string null_spelling_at(std::size_t pos) const {
    if (pos >= text_.size()) return "";
    const std::string_view rest = text_.substr(pos);
    for (const std::string_view spelling : {"~", "null", "Null", "NULL"}) {
      if (!rest.starts_with(spelling)) continue;
      const std::string_view after = rest.substr(spelling.size());
      // A spelling counts only when it ends the text or is followed by a blank, a comma, a closing
      // bracket or a comment sign, so 'nullable' is no null. With no match the text is empty.
      if (after.empty() ||
          std::string_view(" \t\r\n,]}#").find(after.front()) != std::string_view::npos) {
        return std::string(spelling);
      }
    }
    return "";
  }

  void open(YamlNode::Kind kind, YAML::anchor_t anchor) {
    if (open_.size() >= kMaxDepth) throw ValueError("the document nests deeper than 64 levels");
    YamlNode node;
    node.kind = kind;
    open_.push_back(Open{std::move(node), anchor});
  }

  void close() {
    // A collection joins its parent only when it closes, so an anchor on it records the full
    // contents.
    Open done = std::move(open_.back());
    open_.pop_back();
    add(std::move(done.node), done.anchor);
  }

  void add(YamlNode node, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = node;
    if (open_.empty()) {
      root_ = std::move(node);
    } else {
      open_.back().node.children.push_back(std::move(node));
    }
  }

  std::string_view text_;
  std::vector<Open> open_;
  std::map<YAML::anchor_t, YamlNode> anchors_;
  std::optional<YamlNode> root_;
  std::size_t documents_ = 0;
  std::size_t aliased_values_ = 0;
};

YamlNode parse_document(std::string_view yaml_text) {
  std::istringstream input{std::string(yaml_text)};
  TreeBuilder builder(yaml_text);
  try {
    YAML::Parser parser(input);
    while (parser.HandleNextDocument(builder)) {
    }
  } catch (const YAML::Exception& error) {
    // Only yaml-cpp's own errors are rewrapped here; the builder's ValueErrors pass through
    // unchanged.
    throw ValueError(error.what());
  }
  std::optional<YamlNode> root = builder.take_root();
  if (!root) throw ValueError("the document is empty");
  return std::move(*root);
}

std::string name_text(const YamlNode& node, std::string_view position) {
  // Nulls pass as scalars, so '- ~' gives the name '~'.
  if (!node.is_scalar()) {
    throw ValueError("class name " + std::string(position) + " is " + kind_name(node) +
                     ", not a text");
  }
  return node.text;
}

std::int64_t class_id_of(const YamlNode& key) {
  // Only plain scalars parse as ids: the key 3 gives 3, while a quoted '3' or 'cat' is refused
  // with the key's text in the message.
  if (key.kind == YamlNode::Kind::scalar && key.plain) {
    try {
      return parse_int(key.text);
    } catch (const ValueError&) {
    }
  }
  throw ValueError("names maps class ids to names, and '" + key.text + "' is no class id");
}

// The decimal digits of Unicode come in runs of ten; these are the zeros.
constexpr std::array<char32_t, 68> kDecimalDigitZeros = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,
    0x0C66,  0x0CE6,  0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

bool is_decimal_digit(char32_t code) {
  // upper_bound finds the first zero above the code, so the entry before it is the nearest zero at
  // or below the code. The code is a digit when it lies fewer than ten past that zero, and a code
  // below every zero fails at begin. The table must stay in ascending order for this search to
  // work.
  const auto* zero = std::upper_bound(kDecimalDigitZeros.begin(), kDecimalDigitZeros.end(), code);
  return zero != kDecimalDigitZeros.begin() && code - *(zero - 1) < 10;
}

}  // namespace

ClassNames ClassNames::from_list(std::vector<std::string> names) {
  ClassNames result;
  result.names_ = std::move(names);
  return result;
}

ClassNames ClassNames::from_map(std::vector<std::pair<std::int64_t, std::string>> names) {
  ClassNames result;
  auto& index = result.index_by_id_.emplace();
  for (auto& [class_id, name] : names) {
    // A repeated id keeps its first place and takes its last name.
    const auto [found, added] = index.emplace(class_id, result.names_.size());
    if (added) {
      result.names_.push_back(std::move(name));
    } else {
      result.names_[found->second] = std::move(name);
    }
  }
  return result;
}

std::string ClassNames::category(std::int64_t class_id) const {
  if (class_id < 0) throw ValueError("class id " + std::to_string(class_id) + " is negative");
  if (static_cast<std::uint64_t>(class_id) >= names_.size()) return std::to_string(class_id);
  // The list form holds no index, so the id is the position itself.
  if (!index_by_id_) return names_[static_cast<std::size_t>(class_id)];
  const auto found = index_by_id_->find(class_id);
  if (found == index_by_id_->end()) throw KeyError(std::to_string(class_id));
  return names_[found->second];
}

ClassNames read_class_list(std::string_view yaml_text) {
  const YamlNode root = parse_document(yaml_text);
  if (root.kind != YamlNode::Kind::map) {
    throw ValueError("the top level of the document is not a map");
  }
  const YamlNode* names = nullptr;
  // Keys and values alternate, so keys sit at even positions. A later names key replaces an
  // earlier one, and a key matches whether it is quoted or not.
  for (std::size_t i = 0; i + 1 < root.children.size(); i += 2) {
    const YamlNode& key = root.children[i];
    if (key.kind == YamlNode::Kind::scalar && key.text == "names") names = &root.children[i + 1];
  }
  // A document without a names key yields a default ClassNames rather than an error.
  if (names == nullptr) return {};
  switch (names->kind) {
    case YamlNode::Kind::sequence: {
      std::vector<std::string> list;
      list.reserve(names->children.size());
      for (std::size_t i = 0; i < names->children.size(); ++i) {
        list.push_back(name_text(names->children[i], std::to_string(i)));
      }
      return ClassNames::from_list(std::move(list));
    }
    case YamlNode::Kind::map: {
      std::vector<std::pair<std::int64_t, std::string>> by_id;
      for (std::size_t i = 0; i + 1 < names->children.size(); i += 2) {
        const std::int64_t class_id = class_id_of(names->children[i]);
        by_id.emplace_back(class_id, name_text(names->children[i + 1], std::to_string(class_id)));
      }
      return ClassNames::from_map(std::move(by_id));
    }
    default:
      throw ValueError("names must be a list or a map of class names, not a text");
  }
}

bool looks_misformatted(std::string_view name) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    if (*p < 0x80) {
      // ASCII is judged byte by byte: 'person' passes, while 'class-1' is flagged at the hyphen.
      if (*p == '-' || *p == ':' || (*p >= '0' && *p <= '9')) return true;
      ++p;
      continue;
    }
    unsigned code = 0;
    const std::size_t length = core_detail::decode_utf8(p, end, code);
    if (length == 0) {
      ++p;
      continue;
    }
    // A non-ASCII code point flags the name only when it is a decimal digit in some script.
    if (is_decimal_digit(code)) return true;
    p += length;
  }
  return false;
}

}  // namespace orvane_data_processing::yolo_import
