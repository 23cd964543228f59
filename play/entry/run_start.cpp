/*
 * Gathers what a run needs before its options are built: the window icon, the saves folder and the
 * player's starting settings. start_settings_file takes the result of saves_folder_flag, and its
 * path goes to read_start_settings.
 */
#include "play/entry/run_start.h"

#include <system_error>

#include "platform/os/output.h"
#include "play/game/project_load.h"
#include "play/settings/old_data_folder.h"
#include "play/settings/player_settings.h"
#include "play/settings/settings_folder.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kLargestWindowIcon = 256;
}  // namespace

std::optional<SquareImage> window_icon_image(const fs::path& project, const std::string& icon) {
  Result<SquareImage> image = load_icon_png(project, icon);
  if (!image) return std::nullopt;
  // Smaller icons keep their size: a side of 512 becomes 256, while 128 stays 128.
  if (image->side > kLargestWindowIcon) return resize_square_rgba(*image, kLargestWindowIcon);
  return std::move(*image);
}

std::optional<fs::path> saves_folder_flag(Args flags) {
  std::optional<std::string> saves = option_value(flags, "--saves");
  if (!saves) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(*saves, ec);
  if (ec) return fs::path(*saves);
  return absolute;
}

fs::path start_settings_file(const fs::path& project, const std::optional<fs::path>& saves) {
  if (!saves) {
    // The move comes before the path is returned, so a caller reading that file sees the moved
    // settings. The message appears only when the move reports success.
    if (std::optional<fs::path> old = old_data_folder(project); old && move_old_data_folder(*old, settings_folder(project)))
      err_line("moved saves and settings from " + old->string() + " to this game's own data folder");
  }
  return player_settings_path(project, saves);
}

SettingsStart read_start_settings(const fs::path& file) {
  return start_values_from_settings(PlayerSettings::load(file).settings);
}

}  // namespace hv::play
