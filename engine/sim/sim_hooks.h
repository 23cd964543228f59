#pragma once
// What the simulation thread asks of the parts of the program that live
// above the engine or are not part of it: the game runtime with its scripts
// (opening and loading the project, the game's share of each tick, the
// watcher, the game command table), the audio mixer, the agent channel's
// server, recording, the profile report, crash reports, the relay, the
// terrain and the sky. The defaults are those of a world without a game:
// each does nothing, or answers that the part is not in this build.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "engine/commands/command_table.h"
#include "engine/commands/dispatch.h"
#include "engine/math/vec.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/sim_stats.h"
#include "engine/world/world_tick.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "platform/threads/channel.h"

namespace hv::engine {

class Engine;
struct SimStart;

class SimHooks {
 public:
  virtual ~SimHooks() = default;

  // -- The game. --
  // Opens the project (in code mode as a plain folder), sets player mode,
  // the join permission, the game id and the player-settings flag, starts
  // the watcher and stores the saves folder. A failure leaves an empty game
  // with the failure reported as a script error.
  virtual void open_game(const SimStart&) {}
  // Loads the project into the engine and starts the platform session.
  virtual void pump_platform(Engine&) {}
  // The game's share of a playing tick, with its scripts.
  virtual void game_tick(Engine&) {}
  // Whether a paused tick polls the project for changes (a project is open
  // and the game is not in player mode), and the engine time of the next poll.
  virtual bool watches_files() const { return false; }
  double next_poll_at = 0;
  virtual void poll_file_changes(Engine&) {}
  virtual void collect_engine_events(Engine&) {}
  // The game command table and its executor; nothing when the name is not
  // the game's.
  virtual CommandTable game_table() const { return {}; }
  virtual std::optional<EngineCommandResult> execute_play_command(Engine&, std::string_view,
                                                                  const json::Value&) {
    return std::nullopt;
  }

  // -- The rest of the program. --
  virtual audio::AudioEngine open_audio() { return audio::AudioEngine::silent("no audio output in this build"); }
  // Places the listener (10 ms transitions while the mixer runs), moves
  // entity sounds and updates the mixer; the messages go to the error log.
  virtual std::vector<std::string> update_audio(Engine&, Vec3 listener, Quat orientation) {
    (void)listener, (void)orientation;
    return {};
  }
  // Starts the accept thread of the agent channel on a bound listening
  // socket, which it then owns; `wake` runs the queued requests at once.
  virtual Status serve_agent_channel(int listener, std::shared_ptr<Channel<AgentRequest>> requests,
                                     std::function<void()> wake) {
    (void)listener, (void)requests, (void)wake;
    return fail("the agent channel server is not part of this build");
  }
  // Recording: the running recording's countdown to its next picture
  // (nothing when none runs), its per-tick step, and a new recording that
  // holds the request until it ends (a refusal is the error text).
  virtual std::optional<uint32_t> recording_countdown(const Engine&) const { return std::nullopt; }
  virtual void record_step(Engine&) {}
  virtual std::optional<std::string> start_recording(Engine&, const json::Value& args, AgentRequest& request) {
    (void)args, (void)request;
    return "record is not available in this build yet";
  }
  virtual std::optional<json::Value> profile_report(const Engine&, const FrameInfo&, const SimStats&) {
    return std::nullopt;
  }
  // The crash reports' folder and their ring of recent commands and errors.
  virtual void set_crash_report_folder(const std::string&) {}
  virtual void note_recent_event(std::string_view kind, std::string_view text) { (void)kind, (void)text; }
  // The relay's received events, with their errors logged as "Network: ...".
  virtual void poll_relay(Engine&) {}
  virtual void terrain_update(Engine&, bool paused) { (void)paused; }
  virtual void sky_update(Engine&, float dt) { (void)dt; }
  virtual TickTimes tick_world(Engine& engine) { return ::hv::engine::tick_world(engine); }
};

}  // namespace hv::engine
