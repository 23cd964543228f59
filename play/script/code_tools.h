#pragma once
// The command-side code tools: running a piece of Luau in the live game
// (`eval`), compiling a source without running it (`check_script`), and
// reading one project text file whole or as a range of lines
// (`read_file`). Each gives the command's exact reply or its error text.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "json/value/value.h"
#include "luau/vm/vm.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class ScriptHost;

// --- eval ---------------------------------------------------------------

// The game script's environment with `this` set to `game_this`, when the
// game script is loaded.
std::optional<luau::Value> game_script_env(ScriptHost& host);

// Runs `code` in `environment` under a fresh call budget: first as
// "return <code>", then, when that does not compile, as statements. The
// first returned value as JSON (null when none); the error text otherwise.
Result<json::Value> eval_chunk(luau::Vm& vm, std::string_view code, const luau::Value& environment);

// `code` in the host's eval environment, which keeps its top-level names
// between calls and reads the rest from the game script's environment (or
// the library base). A failure takes back the names it created or changed
// (not those it set to nil) and comes back as a hinted error text.
Result<json::Value> eval_in_game(ScriptHost& host, std::string_view code);

// The `eval` command's work on the live world: lends the engine's parts to
// the scripts, evaluates, and returns the world (with what the code
// changed, even when it failed midway). The caller then serves the script
// requests the code queued before it replies.
Result<json::Value> eval_with_world(ScriptHost& host, engine::Engine& engine, std::string_view code);

// An extension command's script run once in a fresh environment of its own,
// whose lookups fall through to the game's globals and library functions:
// its top-level names are gone after the run, unlike eval's. Evaluated as
// eval evaluates, under a fresh call budget; the error text is improved.
Result<json::Value> run_extension_script(ScriptHost& host, std::string_view text);

// run_extension_script on the live world, lent and returned around it as
// eval_with_world does.
Result<json::Value> run_extension_with_world(ScriptHost& host, engine::Engine& engine, std::string_view text);

// --- check_script -------------------------------------------------------

// {compiles, error: {message, line, column}} or {compiles: true} with the
// undefined calls the scan finds (`unknown`, `note`). Runs nothing.
json::Value check_script_source(ScriptHost& host, std::string_view source);

// Adds `unknown` and `note` to `reply` when `source` calls names that
// neither it, the Luau libraries nor the script API define.
void find_undefined_calls(json::Value& reply, std::string_view source);

// --- read_file ----------------------------------------------------------

struct LineRange {
  std::uint64_t offset = 1;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
};

// `offset` and `limit` of the command object: no range when neither is
// given; "\"offset\" must be a whole number from 1" (or limit) when wrong.
Result<std::optional<LineRange>> read_line_range_args(const json::Value& args);

// The file reply of the project text file (path, text, size, modified)
// with `lines`, and with a range the chosen lines as `text` and `offset`.
Result<json::Value> read_file_reply(const std::filesystem::path& folder, std::string_view path,
                                    const std::optional<LineRange>& range);

}  // namespace hv::play
