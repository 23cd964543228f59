#pragma once
// The commands that write project files: write_file, edit_file, the script
// command that every .luau write goes through, and rename_file. Each change
// is checked before it touches the disk, keeps the version it replaces,
// carries the file's notes along and is followed by the game's reload,
// whose outcome joins the reply.

#include <string_view>

#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/game/game.h"

namespace hv::play {

// The whole of write_file: {created, modified, path, size} with `reloaded`
// and `errors` when the reload ran; a .luau path answers as the script
// command does. With `make_new` a file that exists is refused.
Result<json::Value> write_project_file(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                       std::string_view path, std::string_view text, bool make_new = false);

Result<json::Value> run_write_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                           const json::Value& args);

// Exact passages replaced, one edit or a list; nothing is written unless
// every edit applies.
Result<json::Value> run_edit_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                          const json::Value& args);

// Compiles the source in the game's script host and writes it only when it
// compiles: {compiled, created, modified, path} and the undefined calls.
Result<json::Value> run_script_command(Game& game, const json::Value& args);

// Moves a file inside the project, its notes with it.
Result<json::Value> run_rename_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                            const json::Value& args);

// An image an agent made, as standard base64, into ui/ or textures/: the
// bytes are checked as a PNG before anything is written. {path, size,
// modified}.
Result<json::Value> run_write_png_command(Game& game, const json::Value& args);

}  // namespace hv::play
