#pragma once
// Identifiers: short unique ids for annotations, deployments and file names;
// uuid4 text; random hexadecimal names. Thread-safe.

#include <cstddef>
#include <string>

namespace orvane_data_processing {

// 22 URL-safe characters of a random uuid4 (unique for practical purposes).
std::string generate_short_uuid();

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case.
std::string uuid4();

// `length` lower-case hexadecimal digits.
std::string random_hex(std::size_t length);

}  // namespace orvane_data_processing
