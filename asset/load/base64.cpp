/*
 * Decodes base64 in two ways that share one 256-entry lookup table built at compile time. The
 * strict decoder checks the symbols and the padding first, then sizes the output once and writes
 * whole groups of four before the remainder. The lenient one needs no such pass: it feeds bits
 * through a small accumulator and skips what the table does not know.
 */
#include "asset/load/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace hv::asset::gltf {

namespace {

// Marks bytes outside the alphabet. Symbol values stop at 63, so 0xFF cannot clash with one.
constexpr std::uint8_t kNone = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kNone;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<std::uint8_t>(i);
    t['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  return t;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

std::string invalid_byte(unsigned char b, std::size_t at) {
  return "Invalid byte " + std::to_string(b) + ", offset " + std::to_string(at) + ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // Symbols end at the first '='; after it only '=' may follow, as many as
  // the symbols leave room for.
  std::size_t symbols = text.find('=');
  if (symbols == std::string_view::npos) symbols = text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < symbols; ++i) {
    if (kTable[in[i]] == kNone) return fail(invalid_byte(in[i], i));
  }
  // Padding that would complete the last group: 2 leftover symbols leave room for 2, 3 for 1, and
  // a full group for none.
  const std::size_t room = (4 - symbols % 4) % 4;
  for (std::size_t i = symbols; i < text.size(); ++i) {
    // Padding with text after it: the padding is out of place.
    if (text[i] != '=') return fail(invalid_byte('=', symbols));
  }
  if (text.size() - symbols > room) return fail(invalid_byte('=', symbols + room));
  std::string out;
  // Exact size, so the writes through dst need no bounds checks: 6 symbols give 3 + 1 = 4 bytes.
  out.resize(symbols / 4 * 3 + (symbols % 4 == 3 ? 2 : symbols % 4 == 2 ? 1 : 0));
  char* dst = out.data();
  std::size_t i = 0;
  for (; i + 4 <= symbols; i += 4) {
    const std::uint8_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    *dst++ = static_cast<char>(v >> 16);
    *dst++ = static_cast<char>(v >> 8);
    *dst++ = static_cast<char>(v);
  }
  const std::size_t rest = symbols - i;
  if (rest == 1) return fail("Encoded text cannot have a 6-bit remainder.");
  // For "QQ" both symbols are 16, so v is 16 * 64 + 16 = 1040; its low 4 bits are 0, and 1040 >> 4
  // is 65, the byte 'A'.
  if (rest >= 2) {
    std::uint32_t v = 0;
    for (std::size_t k = i; k < symbols; ++k) {
      v = (v << 6) | kTable[in[k]];
    }
    // The last symbol may not carry bits beyond the last whole byte.
    const std::uint32_t spare_bits = rest == 2 ? 4 : 2;
    if (v & ((1u << spare_bits) - 1)) {
      return fail("Invalid last symbol " + std::to_string(in[symbols - 1]) + ", offset " +
                  std::to_string(symbols - 1) + ".");
    }
    v >>= spare_bits;
    if (rest == 3) *dst++ = static_cast<char>(v >> 8);
    *dst++ = static_cast<char>(v);
  }
  return out;
}

std::string decode_base64_prefix(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(max_bytes, text.size() / 4 * 3 + 3));
  std::uint32_t v = 0;
  int bits = 0;
  for (const char ch : text) {
    if (out.size() >= max_bytes) break;
    const std::uint8_t s = kTable[static_cast<unsigned char>(ch)];
    if (s == kNone) continue;
    v = (v << 6) | s;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(v >> bits));
      // Drops the bits just written, so v never holds more than 12 bits, however long the input
      // is.
      v &= (1u << bits) - 1;
    }
  }
  return out;
}

}  // namespace hv::asset::gltf
