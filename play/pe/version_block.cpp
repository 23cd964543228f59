#include "play/pe/version_block.h"

#include <algorithm>

#include "platform/text/quote.h"
#include "play/pe/pe_image.h"
#include "play/pe/utf16.h"

namespace hv::play {
namespace {

void pad4(std::string& node) { node.resize((node.size() + 3) / 4 * 4, '\0'); }

std::string u16_bytes(std::uint16_t v) {
  std::string s(2, '\0');
  write_u16_at(s, 0, v);
  return s;
}

std::string fixed_file_info(const GameVersion& v) {
  const std::uint32_t ms = (std::uint32_t{v[0]} << 16) | v[1];
  const std::uint32_t ls = (std::uint32_t{v[2]} << 16) | v[3];
  const std::uint32_t fields[13] = {
      0xFEEF04BD,  // dwSignature
      0x00010000,  // dwStrucVersion
      ms, ls,      // file version
      ms, ls,      // product version
      0x3F,        // dwFileFlagsMask
      0,           // dwFileFlags
      0x00040004,  // dwFileOS: Windows NT, 32-bit Windows interface
      1,           // dwFileType: application
      0, 0, 0,     // dwFileSubtype, dwFileDateMS, dwFileDateLS
  };
  std::string out(52, '\0');
  for (int i = 0; i < 13; ++i) write_u32_at(out, 4 * i, fields[i]);
  return out;
}

}  // namespace

Result<GameVersion> parse_game_version(std::string_view text) {
  auto refuse = [&] {
    return fail("game.json: version " + quote(text) +
                " must be one to four whole numbers from 0 to 65535 joined by dots, like \"1.2.0\"");
  };
  GameVersion v{};
  std::size_t part = 0, start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part == 4 || piece.empty()) return refuse();
    std::uint32_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return refuse();
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return refuse();
    }
    v[part++] = static_cast<std::uint16_t>(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return v;
}

std::string utf16z_bytes(std::string_view text) {
  std::vector<std::uint16_t> units = utf16_units(text);
  units.push_back(0);
  std::string out(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) write_u16_at(out, 2 * i, units[i]);
  return out;
}

Result<std::string> version_node(std::string_view key, std::string_view value, std::uint16_t value_length,
                                 std::uint16_t type, const std::vector<std::string>& children) {
  std::string node(6, '\0');
  node += utf16z_bytes(key);
  if (!value.empty() || !children.empty()) pad4(node);
  node += value;
  for (const std::string& child : children) {
    pad4(node);
    node += child;
  }
  if (node.size() > 0xFFFF)
    return fail("the version texts are too long for the exe's version resource (" + std::to_string(node.size()) +
                " bytes in one block; at most 65535)");
  write_u16_at(node, 0, static_cast<std::uint16_t>(node.size()));
  write_u16_at(node, 2, value_length);
  write_u16_at(node, 4, type);
  return node;
}

Result<std::string> build_version_block(const VersionInfo& info) {
  std::vector<std::string> strings;
  for (const auto& [key, value] : info.strings) {
    std::string text = utf16z_bytes(value);
    auto node = version_node(key, text, static_cast<std::uint16_t>(std::min<std::size_t>(text.size() / 2, 0xFFFF)),
                             1, {});
    if (!node) return std::unexpected(node.error());
    strings.push_back(std::move(*node));
  }
  auto table = version_node("040904B0", "", 0, 1, strings);
  if (!table) return std::unexpected(table.error());
  auto string_info = version_node("StringFileInfo", "", 0, 1, {*table});
  if (!string_info) return std::unexpected(string_info.error());
  auto var = version_node("Translation", u16_bytes(1033) + u16_bytes(1200), 4, 0, {});
  if (!var) return std::unexpected(var.error());
  auto var_info = version_node("VarFileInfo", "", 0, 1, {*var});
  if (!var_info) return std::unexpected(var_info.error());
  return version_node("VS_VERSION_INFO", fixed_file_info(info.version), 52, 0, {*string_info, *var_info});
}

}  // namespace hv::play
