#pragma once
// The twelve worlds the launcher's sample pages know, by id.

#include <cstdint>
#include <span>
#include <string_view>

namespace hv::player {

struct WorldInfo {
  std::string_view id;
  std::string_view title;
  std::string_view art;      // "world/" + id
  std::string_view thumb;    // "thumb/" + id
  std::string_view players;  // already formatted: "48.2K"
  std::string_view studio;
  std::string_view notes;  // content notes; empty when none
  std::uint8_t rating = 0;  // 0 all ages, 1 12+, 2 16+, 3 18+
  bool mature = false;      // its card is veiled
};

std::span<const WorldInfo> world_catalogue();

// The record of `id`; any other id, the empty one too, gives skyreach.
const WorldInfo& world_info(std::string_view id);

// "All ages", "12+", "16+", "18+"; the last for anything above.
std::string_view rating_label(std::uint8_t rating);

}  // namespace hv::player
