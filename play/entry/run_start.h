#pragma once
// What a run of a project starts from before any thread exists: the title,
// window size and icon of the opened project, the saves folder, and the
// player's settings (after the game's old data folder has moved into place).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "play/branding/icon.h"
#include "play/entry/args.h"
#include "play/entry/engine_options.h"

namespace hv::play {

// What the opened project gives the window; nothing more of the game is kept.
struct ProjectStart {
  std::string title;
  std::optional<std::array<std::uint32_t, 2>> window;  // the manifest's, unclamped
  std::optional<std::string> icon;                     // as written in game.json
};

// The window icon: the project's icon file, shrunk to 256 x 256 when
// larger. An icon that does not load gives none, quietly.
std::optional<SquareImage> window_icon_image(const std::filesystem::path& project, const std::string& icon);

// "--saves <folder>" made absolute against the current folder (as given
// when that fails); a "--saves" with nothing after it counts as absent.
std::optional<std::filesystem::path> saves_folder_flag(Args flags);

// The settings.json the run reads. Without a saves folder the game's old
// data folder is first moved into its own one, which is said on standard
// error.
std::filesystem::path start_settings_file(const std::filesystem::path& project,
                                          const std::optional<std::filesystem::path>& saves);

// The members a run starts from, read from `file`; a file that does not
// read, or entries that are refused, start from the defaults (the game says
// why when it loads the file itself).
SettingsStart read_start_settings(const std::filesystem::path& file);

}  // namespace hv::play
