#pragma once
// The "Your worlds" row: the heading, one pill per recently played world,
// the "Make a world" pill and "Library" at the right end.

#include <span>
#include <string_view>

#include "player/hearth/sample_content.h"

namespace hv::player {

// max(name in fira-semibold 13.5, subtitle in fira-medium 11.5) + 78.
float world_pill_width(std::string_view name, std::string_view subtitle);

// True in the frame "Make a world" was clicked with the primary button.
bool your_worlds_strip(bool dark, std::span<const YourWorldEntry> entries);

}  // namespace hv::player
