#pragma once
// The launcher's command line: the start options handed to the launcher
// window, and the start-state words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::player {

struct LaunchOptions {
  bool dark = true;
  bool theme_given = false;  // the window then ignores the saved theme
  std::uint8_t start_state = 0;

  bool operator==(const LaunchOptions&) const = default;
};

// "blank"/"empty" 0, "default" 1, "new" 2, "launch" 3, "quiet" 4,
// "loading" 5, "offline"/"error" 6; none for any other word.
std::optional<std::uint8_t> parse_start_state(std::string_view word);

// Reads --state, --theme (each also as --x=word) from the second argument
// on; a later option overrides an earlier one, others are ignored.
LaunchOptions read_launch_options(const std::vector<std::string>& args);

}  // namespace hv::player
