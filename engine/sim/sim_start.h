#pragma once
// Layer 5 of the engine, the simulation thread: what the program entry hands
// it to start (settings, channels, the game's hooks, the agent channel's
// server) and the thread's start. The state the thread then owns is in
// sim_state.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/audio_tick.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/app_message.h"
#include "engine/sim/sim_hooks.h"
#include "engine/sim/sim_message.h"
#include "platform/core/result.h"
#include "platform/net/loopback.h"
#include "platform/threads/channel.h"

namespace hv {
class ProjectChanges;  // platform/fs/project_changes.h
}

namespace hv::engine {

class CommandSet;
class DebugGate;
class FrameExtraction;
class FrameMailbox;

// The program entry's settings as the simulation thread reads them.
struct SimSettings {
  std::string title;           // the profile reply's first text
  std::optional<float> bench;  // --bench: the camera orbits the origin
};

// What the agent channel's server is handed once --agent opened its
// listener: the socket, the requests' way to this thread, the call that
// runs them at once, and the debugger gate where a stopped script waits.
struct AgentChannelStart {
  net::Listener listener;
  std::shared_ptr<Channel<AgentRequest>> requests;
  std::function<void()> wake;
  std::shared_ptr<DebugGate> pause;
  const CommandSet* commands = nullptr;  // the program's rows; lives as long as the program
};
// Starts the server's accept thread. The server sits above this layer, so
// the program supplies it; without one the channel is not in the build.
using AgentChannelServe = std::function<Status(AgentChannelStart)>;

// The room a player's run joins: none, the game's own room, or the game
// id given with --game-id. Outside player mode it is always None.
struct JoinChoice {
  enum class Kind { None, Default, Id };
  Kind kind = Kind::None;
  std::string id;  // for Id
  bool operator==(const JoinChoice&) const = default;
};

struct SimStart {
  std::shared_ptr<Channel<AppMessage>> app;  // from the main thread; also the wake callback's
  std::shared_ptr<Channel<SimMessage>> sim;  // to the main thread
  SimSettings settings;
  std::optional<uint16_t> agent_port;  // --agent
  uint32_t tick_rate = 60;             // as given
  std::string project_folder;
  std::optional<std::string> saves_folder;
  JoinChoice join;
  bool code_mode = false;
  bool player_mode = false;
  // The editor opens on the world: it starts paused, and no script runs
  // and nothing moves until the editor lets the game play.
  bool start_paused = false;
  // The window's editor decides when the run ends: a quit that the game or
  // an agent asks for goes to it (it asks first while work is unsaved), and
  // the thread runs on until the app's own Quit.
  bool app_decides_quit = false;
  std::shared_ptr<FrameMailbox> mailbox;
  // A window's run plays on the default device; a headless one mixes offline.
  AudioOutput audio_output = AudioOutput::Offline;
  std::shared_ptr<DebugGate> debug_gate;  // shared with the script host and the main thread; made when absent
  // The project files the editor's collaboration changed beside the game's
  // commands, for the game to reload; none without an editor.
  std::shared_ptr<ProjectChanges> project_changes;
  std::unique_ptr<SimHooks> hooks;  // the game and the other parts; defaults without one
  AgentChannelServe agent_server;   // for --agent
  // A window's share of each frame; without one the frames carry none.
  std::shared_ptr<const FrameExtraction> extraction;
};

// The thread body; returns when its loop ends.
void sim_thread_main(SimStart start);
// Starts the body on a thread named "halvern-sim".
std::thread start_sim_thread(SimStart start);

}  // namespace hv::engine
