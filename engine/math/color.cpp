#include "engine/math/color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Length of the white-space character at the start of `s`, 0 when none.
size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  auto starts = [&](std::string_view p) { return s.substr(0, p.size()) == p; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  static constexpr std::string_view three[] = {
      "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto p : three)
    if (starts(p)) return 3;
  return 0;
}

size_t white_space_before(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if (white_space_at(tail) == len) return len;
  }
  return 0;
}

std::string_view trim_color_text(std::string_view s) {
  while (size_t n = white_space_at(s)) s.remove_prefix(n);
  while (size_t n = white_space_before(s)) s.remove_suffix(n);
  return s;
}

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

Result<Vec3> resolve_text(const std::string& input) {
  std::string_view s = trim_color_text(input);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  std::array<int, 6> d{};
  bool ok = s.size() == 3 || s.size() == 6;
  for (size_t i = 0; ok && i < s.size(); ++i) {
    auto v = hex_digit(s[i]);
    if (!v) ok = false;
    else d[i] = *v;
  }
  if (!ok) return fail("bad color " + quote(input) + ", use \"#rrggbb\"");
  std::array<int, 3> bytes{};
  for (size_t c = 0; c < 3; ++c)
    bytes[c] = s.size() == 6 ? d[2 * c] * 16 + d[2 * c + 1] : d[c] * 17;
  auto ch = [](int byte) { return srgb_to_linear(static_cast<float>(byte) / 255.0f); };
  return Vec3{ch(bytes[0]), ch(bytes[1]), ch(bytes[2])};
}

Result<Vec3> resolve_list(const std::array<float, 3>& c) {
  if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
    return fail("color channels must be numbers from 0 to 1, not [" + json::format_debug(c[0]) +
                ", " + json::format_debug(c[1]) + ", " + json::format_debug(c[2]) + "]");
  auto ch = [](float v) { return srgb_to_linear(std::clamp(v, 0.0f, 1.0f)); };
  return Vec3{ch(c[0]), ch(c[1]), ch(c[2])};
}

}  // namespace

float srgb_to_linear(float c) {
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Result<Vec3> resolve_color(const Color& color) {
  if (auto* text = std::get_if<std::string>(&color)) return resolve_text(*text);
  return resolve_list(std::get<std::array<float, 3>>(color));
}

uint8_t linear_to_srgb8(float c) {
  c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
  const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
  return static_cast<uint8_t>(std::clamp(std::round(s * 255.0f), 0.0f, 255.0f));
}

std::array<char, 7> color_to_rgb8_chars(Vec3 linear) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 7> out{'#'};
  const unsigned bytes[3] = {linear_to_srgb8(linear.x), linear_to_srgb8(linear.y), linear_to_srgb8(linear.z)};
  for (size_t i = 0; i < 3; ++i) {
    out[1 + 2 * i] = kHex[bytes[i] >> 4];
    out[2 + 2 * i] = kHex[bytes[i] & 0xF];
  }
  return out;
}

std::string color_to_rgb8(Vec3 linear) {
  const std::array<char, 7> chars = color_to_rgb8_chars(linear);
  return std::string(chars.data(), chars.size());
}

}  // namespace hv::engine
