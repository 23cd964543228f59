#pragma once
// The extension commands: listing the extensions of the game and the user,
// making a starter extension in the game, running one of an extension's
// commands once in the game's script sandbox, and copying a user's
// extension into the game. The game's extensions are looked up first, so
// one of the game's hides a user's of the same id.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/project_files/extension_listing.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

// "Halvern Engine/extensions" in the roaming application-data folder;
// nothing when there is no such folder.
std::optional<std::filesystem::path> user_extensions_folder();

// The game's extensions/ ("game"), then the user's folder ("user") when
// there is one.
std::vector<ExtensionRoot> extension_roots(const std::filesystem::path& project);

// The text of the script of `command` of the extension `id`, from the first
// root that has the extension: "no extension <id>", "<path>: <load error>",
// "<id> has no command <command>; it has [<names>]" (quoted) or the
// script's own refusal.
Result<std::string> find_extension_command(const std::vector<ExtensionRoot>& roots, std::string_view id,
                                           std::string_view command);

// "<id>/<command>: <error>".
std::string extension_run_error(std::string_view id, std::string_view command, std::string_view error);

json::Value run_extensions_command(const std::filesystem::path& project);
Result<json::Value> run_extension_new_command(Game& game, const json::Value& args);
Result<json::Value> run_extension_run_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                              const json::Value& args);
// Copies from `user_folder` (user_extensions_folder(), which a computer
// may lack).
Result<json::Value> run_extension_add_command(Game& game, const std::optional<std::filesystem::path>& user_folder,
                                              const json::Value& args);

}  // namespace hv::play
