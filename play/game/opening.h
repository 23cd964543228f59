#pragma once
// Turning a folder given on the command line into a Game before its first
// load, and reading game.json with the checks every opening makes.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"
#include "play/game/game.h"
#include "play/project_files/manifest.h"

namespace hv::play {

// game.json of the project, checked in this order, the first failure being
// the answer: the path (a link is refused), the read ("<full path>:
// <error>", 64 MB at most), the reader ("game.json: <message>"), scene,
// script and icon inside the project ("game.json: <key>: <why>"), and the
// relay servers ("game.json: net.servers: ...").
Result<Manifest> read_manifest(const std::filesystem::path& folder);

// A game folder: the path made absolute by text, the manifest read and
// checked, the first file snapshot taken, the scene path from the manifest.
// The error is read_manifest's.
Result<Game> open_project(const std::filesystem::path& folder);

// Any folder, for code editing: one with a game.json file opens as a
// project; another becomes an empty game that loads nothing; a path that is
// no folder fails with "<folder> is not a folder".
Result<Game> open_folder(const std::filesystem::path& folder);

}  // namespace hv::play
