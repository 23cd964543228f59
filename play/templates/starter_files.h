#pragma once
// The files of the three starter projects, as `new` writes them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::play {

enum class StarterTemplate { Blank, Flat3d, Vr };

// The template text as it is compared: white space trimmed at both ends,
// ASCII letters lowered.
std::string normalized_template(std::string_view text);

// "blank", "3d" or "vr" once normalized.
std::optional<StarterTemplate> starter_template(std::string_view text);

// The value Halvern.toml records: "empty", "3d" or "vr".
std::string_view template_marker(StarterTemplate t);

// The engine version that new projects and exported games record.
inline constexpr std::string_view kEngineVersion = "0.1.0";

// The host of the platform's relay that new games may reach.
inline constexpr std::string_view kPlatformRelayHost = "relay.halvern.games";

struct StarterFile {
  std::string path;  // relative, with '/'
  std::string text;  // without the line feed that is added when written
};

// The template's files in the order they are written.
std::vector<StarterFile> starter_files(StarterTemplate t, std::string_view title);

// The launcher's marker file. The title is a TOML basic string: its double
// quotes are dropped, backslashes and control characters escaped.
std::string halvern_toml_text(std::string_view title, StarterTemplate t);

// game.json: keys in ascending order, two-space indent.
std::string starter_game_json(std::string_view title);

// server/go.mod: "games/<name>/server" inside a folder named games, else
// "<name>/server"; <name> is the folder's last step ("game" when it has
// none or it is not UTF-8).
std::string relay_go_mod(const std::filesystem::path& folder);

}  // namespace hv::play
