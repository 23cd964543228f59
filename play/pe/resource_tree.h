#pragma once
// A program's resources as a three-level tree: type, name, language.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "platform/core/result.h"
#include "play/pe/pe_image.h"

namespace hv::play {

// Set in a directory entry's name or offset: the name is a text, the entry a
// subdirectory.
inline constexpr std::uint32_t kResourceHighBit = 0x80000000u;

// The key of the type and name levels: a text or a 16-bit number. Every text
// orders before every number; texts by their UTF-8 bytes, numbers by value.
struct ResourceName {
  std::variant<std::string, std::uint16_t> key;

  static ResourceName text(std::string s) { return {std::move(s)}; }
  static ResourceName id(std::uint16_t n) { return {n}; }
  bool is_text() const { return key.index() == 0; }
  const std::string& as_text() const { return std::get<0>(key); }
  std::uint16_t as_id() const { return std::get<1>(key); }

  // std::string compares its bytes as unsigned char, so the variant's own
  // ordering is the one wanted.
  auto operator<=>(const ResourceName&) const = default;
};

struct ResourceData {
  std::string bytes;
  std::uint32_t code_page = 0;

  bool operator==(const ResourceData&) const = default;
};

using ResourceLanguages = std::map<std::uint16_t, ResourceData>;
using ResourceNames = std::map<ResourceName, ResourceLanguages>;
using ResourceTree = std::map<ResourceName, ResourceNames>;

// Resource type ids the export edits.
inline constexpr std::uint16_t kIconType = 3;
inline constexpr std::uint16_t kIconGroupType = 14;
inline constexpr std::uint16_t kVersionType = 16;
inline constexpr std::uint16_t kEnglishUs = 1033;

// Reads data directory 2 into a tree of copies; the image stays unchanged.
// A program without resources gives an empty tree.
Result<ResourceTree> parse_resource_tree(const PeImage& image);

}  // namespace hv::play
