#pragma once
// UTF-8 decoding shared by the JSON writer and the text forms.

#include <cstddef>

namespace orvane_data_processing::core_detail {

// Decodes one UTF-8 sequence at `p`; returns its length, or 0 when the bytes
// are not valid UTF-8.
inline std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, unsigned& code) {
  const unsigned lead = p[0];
  std::size_t length;
  unsigned min;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
    min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
    min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xc0u) != 0x80u) return 0;
    code = (code << 6) | (p[i] & 0x3fu);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace orvane_data_processing::core_detail
