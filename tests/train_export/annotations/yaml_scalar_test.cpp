#include "train_export/annotations/yaml_scalar.hpp"

#include <gtest/gtest.h>

using orvane_data_processing::train_export::yaml_scalar;

namespace {

// Expected forms as the common YAML dumpers write a text value in block style.
TEST(YamlScalar, QuotesOnlyWhereThePlainFormWouldChangeMeaning) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"person", "person"},
      {"hot dog", "hot dog"},
      {"", "''"},
      // Would read back as booleans, null, numbers or dates.
      {"yes", "'yes'"},
      {"Off", "'Off'"},
      {"null", "'null'"},
      {"~", "'~'"},
      {"123", "'123'"},
      {"012", "'012'"},
      {"+1", "'+1'"},
      {"1_000", "'1_000'"},
      {"1.5", "'1.5'"},
      {".5", "'.5'"},
      {".inf", "'.inf'"},
      {"0x1F", "'0x1F'"},
      {"1:20", "'1:20'"},
      {"2024-01-01", "'2024-01-01'"},
      {"2001-12-14t21:59:43.10-05:00", "'2001-12-14t21:59:43.10-05:00'"},
      {"<<", "'<<'"},
      {"=", "'='"},
      // Texts that only look like other types stay plain.
      {"1e3", "1e3"},
      {"0o7", "0o7"},
      {"y", "y"},
      {"key=value", "key=value"},
      // Indicators.
      {"a: b", "'a: b'"},
      {"a:", "'a:'"},
      {"a:b", "a:b"},
      {":x", ":x"},
      {"a #b", "'a #b'"},
      {"a#b", "a#b"},
      {"#x", "'#x'"},
      {"- x", "'- x'"},
      {"-x", "-x"},
      {"? x", "'? x'"},
      {"?x", "?x"},
      {"---", "'---'"},
      {"[x]", "'[x]'"},
      {"x]", "x]"},
      {"a,b", "a,b"},
      {"@home", "'@home'"},
      {"*x", "'*x'"},
      {"\"x", "'\"x'"},
      {"a \"b\"", "a \"b\""},
      {"it's", "it's"},
      {"'q", "'''q'"},
      {" lead", "' lead'"},
      {"trail ", "'trail '"},
      // Outside printable ASCII: double quotes with escapes.
      {"caf\xc3\xa9", "\"caf\\xE9\""},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\"\\u65E5\\u672C\""},
      {"\xf0\x9f\x98\x80", "\"\\U0001F600\""},
      {"x\xc2\xa0y", "\"x\\_y\""},
      {"tab\there", "\"tab\\there\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yaml_scalar(c.text), c.expected) << "for " << c.text;
  }
}

}  // namespace
