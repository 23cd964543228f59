/*
 * Computes where a project's settings live, using one absolute path for the hash, the name and the
 * fallback alike.
 */
#include "play/settings/settings_folder.h"

#include <cstdio>
#include <string>

#include "platform/os/folders.h"
#include "platform/text/fnv1a.h"
#include "platform/text/utf8.h"
#include "play/project_files/project_path.h"
#include "play/settings/player_settings.h"

namespace hv::play {

namespace fs = std::filesystem;

fs::path settings_folder(const fs::path& project) {
  const fs::path folder = absolute_by_text(project);
  char hex[9];
  // The cast keeps the low 32 bits, so there are exactly eight digits, and the ninth char holds
  // the closing null.
  std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(fnv1a64(lossy_utf8(folder.string()))));
  const fs::path roaming = roaming_data_folder();
  const fs::path local = local_data_folder();
  if (roaming.empty() || local.empty()) return folder / ".halvern";
  return roaming / "Halvern Engine" / (game_folder_name(folder) + "-" + hex) / "data";
}

}  // namespace hv::play
