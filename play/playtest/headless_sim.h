#pragma once
// The game a play-test steps: one fresh load of a project with its own
// engine and simulation state and no window, ticked only when a step asks.
// The steps and their limits are the play-test's (playtest_run.h); what a
// command or a tick does is the simulation thread's own, reached through
// this interface.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

class HeadlessSim {
 public:
  virtual ~HeadlessSim() = default;

  // Runs one command object at once, as the simulation thread dispatches a
  // request, then publishes the engine's pending updates and drains what
  // would go to a window (a command forwarded there is answered "<name>
  // needs a window; a headless run has none"). Answers the reply object
  // ({"ok": true, "result": …} or {"ok": false, "error": …}), or nothing
  // when the command would answer later; such a request is dropped.
  virtual std::optional<json::Value> run_command(std::string_view name, const json::Value& command) = 0;

  // One tick of the simulation thread, numbered `tick` (the engine's tick
  // number; its time is tick × 1/60 s), in the thread's own order, followed
  // by publishing and draining as above.
  virtual void tick(std::uint64_t tick) = 0;

  // The engine asked to quit (the quit command, a script).
  virtual bool quit() const = 0;

  // Script and file errors the game has reported so far; only grows.
  virtual std::uint64_t script_error_count() const = 0;
  // The game's recent error log, oldest first (at most 30).
  virtual std::vector<std::string> game_errors() const = 0;
  // The engine's recent runtime errors, oldest first (at most 50).
  virtual std::vector<std::string> engine_errors() const = 0;
};

// Opens the project in `folder` for one play-test, its saves kept in
// `save_folder`, runs the start pass and waits for the terrain. The error is
// the text a loading failure reports.
using OpenHeadlessGame = std::function<Result<std::unique_ptr<HeadlessSim>>(
    const std::filesystem::path& folder, const std::filesystem::path& save_folder)>;

}  // namespace hv::play
