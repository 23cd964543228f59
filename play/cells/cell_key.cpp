/*
 * Writes cells as text and reads them back so that each cell has one spelling. Parsing first
 * accepts extra signs and zeros, then writes the result out again and compares.
 */
#include "play/cells/cell_key.h"

#include <cstdint>

namespace hv::play {

namespace {

// An optional single sign, then one or more ASCII digits, within 32 bits.
std::optional<int32_t> read_int32(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // 2147483648 itself must pass, since its negative is INT32_MIN; the range test below settles
    // the sign. Stopping here also keeps a long run of digits from overflowing 64 bits.
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  if (text.front() == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

std::string cell_key_text(CellKey cell) { return std::to_string(cell.x) + "_" + std::to_string(cell.z); }

std::optional<CellKey> parse_cell_key(std::string_view text) {
  // Splits at the first underscore, so "1_2_3" leaves "2_3" for z, which fails as not all digits.
  const std::size_t split = text.find('_');
  if (split == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> x = read_int32(text.substr(0, split));
  const std::optional<int32_t> z = read_int32(text.substr(split + 1));
  if (!x || !z) return std::nullopt;
  // "-0_1" gets this far as x 0, z 1, is written back as "0_1" and so is refused.
  const CellKey cell{*x, *z};
  // Only the one text the program writes for a cell names it.
  if (cell_key_text(cell) != text) return std::nullopt;
  return cell;
}

std::string cell_file_naming_text(std::string_view label, bool with_examples) {
  std::string text = std::string(label) + ": cell files are named <x>_<z>.json with whole numbers";
  if (with_examples) text += ", like 0_0.json or -2_5.json";
  return text;
}

}  // namespace hv::play
