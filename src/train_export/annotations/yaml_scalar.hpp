#pragma once
// Text scalars for the "data.yaml" files, written the way the usual YAML
// dumpers write them in block style: plain where the plain form reads back as
// the same text, single-quoted where it would read as another type (a
// number, a boolean, null, a date) or where YAML indicators (": ", " #",
// leading "-", "[", quotes, ...) would change its meaning, double-quoted with
// escapes where it holds line breaks or characters outside printable ASCII.

#include <string>
#include <string_view>

namespace orvane_data_processing::train_export {

// `text` is UTF-8; the result is ASCII.
std::string yaml_scalar(std::string_view text);

}  // namespace orvane_data_processing::train_export
