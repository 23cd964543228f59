#pragma once
// `halvern-play new`: a starter project written into a folder.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// Writes the template's files (blank, 3d or vr, any case, blanks around
// ignored) and the relay server folder. Refuses a folder that already has
// a game.json. A file of a starter's name already there is replaced, what
// it held kept among the project's backups. Files written before a failure
// stay.
Status create_new_game(const std::filesystem::path& folder, std::string_view title, std::string_view tmpl);

}  // namespace hv::play
