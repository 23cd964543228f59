#include "platform/text/base64.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace hv {

namespace {

constexpr std::uint32_t kBad = 0xffffffffu;

// One table per place in a group, each symbol's six bits already shifted to
// where they land, so a group is four loads and three ORs; a symbol outside
// the alphabet sets every bit, which no valid group can.
struct DecodeTables {
  std::array<std::uint32_t, 256> at[4];
};

constexpr DecodeTables make_tables() {
  DecodeTables t{};
  for (auto& table : t.at)
    for (auto& v : table) v = kBad;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint32_t i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(alphabet[i]);
    t.at[0][c] = i << 18;
    t.at[1][c] = i << 12;
    t.at[2][c] = i << 6;
    t.at[3][c] = i;
  }
  return t;
}

constexpr DecodeTables kTables = make_tables();

inline std::uint32_t group_bits(const unsigned char* p) {
  return kTables.at[0][p[0]] | kTables.at[1][p[1]] | kTables.at[2][p[2]] | kTables.at[3][p[3]];
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t groups = text.size() / 4;
  std::size_t pad = 0;
  if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  // Three "=" in the last group: its second symbol would be padding too.
  if (pad == 2 && text[text.size() - 3] == '=') return std::nullopt;
  std::string out(groups * 3 - pad, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const std::size_t whole = pad == 0 ? groups : groups - 1;
  for (std::size_t g = 0; g < whole; ++g, in += 4, dst += 3) {
    const std::uint32_t v = group_bits(in);
    if (v >> 24) return std::nullopt;
    dst[0] = static_cast<unsigned char>(v >> 16);
    dst[1] = static_cast<unsigned char>(v >> 8);
    dst[2] = static_cast<unsigned char>(v);
  }
  if (pad != 0) {
    const std::uint32_t a = kTables.at[0][in[0]], b = kTables.at[1][in[1]];
    const std::uint32_t c = pad == 1 ? kTables.at[2][in[2]] : 0;
    if (a == kBad || b == kBad || c == kBad) return std::nullopt;
    const std::uint32_t v = a | b | c;
    dst[0] = static_cast<unsigned char>(v >> 16);
    if (pad == 1) dst[1] = static_cast<unsigned char>(v >> 8);
  }
  return out;
}

}  // namespace hv
