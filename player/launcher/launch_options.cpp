#include "player/launcher/launch_options.h"

namespace hv::player {

std::optional<std::uint8_t> parse_start_state(std::string_view word) {
  static constexpr std::pair<std::string_view, std::uint8_t> kWords[] = {
      {"blank", 0}, {"empty", 0},   {"default", 1}, {"new", 2},   {"launch", 3},
      {"quiet", 4}, {"loading", 5}, {"offline", 6}, {"error", 6},
  };
  for (const auto& [name, state] : kWords)
    if (word == name) return state;
  return std::nullopt;
}

LaunchOptions read_launch_options(const std::vector<std::string>& args) {
  LaunchOptions options;
  auto theme = [&](std::string_view word) {
    options.theme_given = true;
    options.dark = word != "light";
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.starts_with("--state=")) {
      if (auto state = parse_start_state(arg.substr(8))) options.start_state = *state;
    } else if (arg == "--state") {
      // The next argument is taken only when it is a start-state word.
      if (i + 1 < args.size()) {
        if (auto state = parse_start_state(args[i + 1])) {
          options.start_state = *state;
          ++i;
        }
      }
    } else if (arg.starts_with("--theme=")) {
      theme(arg.substr(8));
    } else if (arg == "--theme") {
      if (i + 1 < args.size()) theme(args[++i]);
    }
  }
  return options;
}

}  // namespace hv::player
