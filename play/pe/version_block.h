#pragma once
// The program's version resource (VS_VERSION_INFO) and the game's version
// text that fills its numbers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace hv::play {

using GameVersion = std::array<std::uint16_t, 4>;  // first (major) to fourth

struct VersionInfo {
  std::vector<std::pair<std::string, std::string>> strings;  // one String node each, in order
  GameVersion version{};
};

// One to four whole numbers from 0 to 65535 joined by dots; missing trailing
// numbers are 0.
Result<GameVersion> parse_game_version(std::string_view text);

// The text as UTF-16LE with a final zero unit.
std::string utf16z_bytes(std::string_view text);

// One node: wLength, wValueLength, wType, the key, padding to 4, the value,
// and each child after padding to 4. Fails when the node would be longer
// than its 16-bit length field can say.
Result<std::string> version_node(std::string_view key, std::string_view value, std::uint16_t value_length,
                                 std::uint16_t type, const std::vector<std::string>& children);

Result<std::string> build_version_block(const VersionInfo& info);

}  // namespace hv::play
