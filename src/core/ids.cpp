/*
 * Draws every identifier from one process-wide Mersenne Twister, seeded once from
 * std::random_device and locked so threads can share it. uuid4_bytes takes 16 bytes and sets the
 * version and variant bits. uuid4 prints them as dashed hex, generate_short_uuid as unpadded
 * URL-safe base64, and random_hex turns raw bytes into hex digits.
 */
#include "core/ids.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

namespace orvane_data_processing {

namespace {

// Ids keep their own engine, apart from the shared random source: a test or a
// job that seeds that source must not make ids repeat across runs.
class IdEngine {
 public:
  IdEngine() {
    std::random_device device;
    // Eight device draws feed seed_seq, so the 64-bit engine starts from more than a single 32-bit
    // value.
    std::seed_seq seq{device(), device(), device(), device(),
                      device(), device(), device(), device()};
    engine_.seed(seq);
  }

  template <std::size_t N>
  std::array<std::uint8_t, N> bytes() {
    std::array<std::uint8_t, N> out{};
    std::lock_guard lock(mutex_);
    // Each 64-bit draw fills up to 8 bytes, low byte first, so N=16 takes two draws, and N=12
    // would use 4 bytes of the second draw.
    for (std::size_t i = 0; i < N; i += 8) {
      std::uint64_t word = engine_();
      for (std::size_t j = i; j < N && j < i + 8; ++j) {
        out[j] = static_cast<std::uint8_t>(word & 0xffu);
        word >>= 8;
      }
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

IdEngine& id_engine() {
  static IdEngine engine;
  return engine;
}

std::array<std::uint8_t, 16> uuid4_bytes() {
  auto bytes = id_engine().bytes<16>();
  // Byte 6 gets version 4 in its high nibble and byte 8 gets the variant bits 10, so 0xff becomes
  // 0x4f and 0xbf.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0fu) | 0x40u);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3fu) | 0x80u);
  return bytes;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string generate_short_uuid() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const auto bytes = uuid4_bytes();
  std::string out;
  out.reserve(22);
  // URL-safe base64 of 16 bytes without the "==" padding: 22 characters.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(group >> 18) & 63u];
    out += kAlphabet[(group >> 12) & 63u];
    if (i + 1 < bytes.size()) out += kAlphabet[(group >> 6) & 63u];
    if (i + 2 < bytes.size()) out += kAlphabet[group & 63u];
  }
  return out;
}

std::string uuid4() {
  const auto bytes = uuid4_bytes();
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0x0fu];
  }
  return out;
}

std::string random_hex(std::size_t length) {
  std::string out;
  out.reserve(length);
  // Draws 16 bytes (32 digits) at a time, so length 40 takes two draws and drops 24 digits; length
  // 0 draws nothing.
  while (out.size() < length) {
    const auto bytes = id_engine().bytes<16>();
    for (const auto byte : bytes) {
      if (out.size() < length) out += kHexDigits[byte >> 4];
      if (out.size() < length) out += kHexDigits[byte & 0x0fu];
    }
  }
  return out;
}

}  // namespace orvane_data_processing
