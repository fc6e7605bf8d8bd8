/*
 * Decodes Base64 by looking each character up in a 256-entry table built at compile time. It packs
 * six bits per value into a quad, which yields three bytes once it holds four values.
 */
#include "augment_api_core/base64.hpp"

#include <array>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_core {
namespace {

constexpr std::array<signed char, 256> base64_values() {
  std::array<signed char, 256> values{};
  // Every byte starts at -1, so any character outside the 64-letter alphabet reads as negative and
  // the decoder skips it.
  values.fill(-1);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return values;
}

}  // namespace

std::string decode_base64(std::string_view text) {
  static constexpr std::array<signed char, 256> kValues = base64_values();
  std::string decoded;
  // Three bytes per four characters, e.g. 8 characters reserve 6; skipped characters and padding
  // only make the real size smaller.
  decoded.reserve(text.size() / 4 * 3);
  unsigned quad = 0;
  int filled = 0;   // values in the current quad
  int padding = 0;  // '=' seen
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const signed char value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    // "=" is counted, not decoded, so an alphabet character after it means padding in the middle
    // of the data.
    if (padding > 0) throw ValueError("Invalid base64: data after padding");
    quad = (quad << 6) | static_cast<unsigned>(value);
    if (++filled == 4) {
      decoded.push_back(static_cast<char>((quad >> 16) & 0xff));
      decoded.push_back(static_cast<char>((quad >> 8) & 0xff));
      decoded.push_back(static_cast<char>(quad & 0xff));
      quad = 0;
      filled = 0;
    }
  }
  if (filled == 0 && padding == 0) return decoded;
  // A last quad of two or three values must be padded to four.
  if (filled < 2 || filled + padding != 4) throw ValueError("Incorrect padding");
  // Two values hold 12 bits, whose top 8 make one byte; three values hold 18 bits, whose top 16
  // make two bytes and whose low 2 bits are dropped.
  if (filled == 2) {
    decoded.push_back(static_cast<char>((quad >> 4) & 0xff));
  } else {
    decoded.push_back(static_cast<char>((quad >> 10) & 0xff));
    decoded.push_back(static_cast<char>((quad >> 2) & 0xff));
  }
  return decoded;
}

}  // namespace orvane_data_processing::augment_api_core
