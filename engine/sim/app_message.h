#pragma once
// Everything the main thread (and the agent channel's wake callback) tells
// the simulation thread: input, window and editor state, the frame's user
// interface results, engine commands and quit. Moved by value over one
// channel with many senders and one receiver; applying a message never
// blocks and never replies.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/commands/dispatch.h"
#include "engine/events/event_log.h"
#include "engine/input/pad_message.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/sim_exchange.h"

namespace hv::engine {

namespace app {

struct Key {
  bool pressed = false;
  uint8_t code = 0;
  // When it went down or up, in seconds on the window layer's clock; 0 when
  // not known.
  double time = 0;
  // A press is numbered with the game UI's clicks (a key may open a screen);
  // 0: not numbered.
  uint64_t sequence = 0;
  // How long after it comes the simulation holds it back, in seconds. The
  // window reads its input once a frame, so at a few frames a second a tap
  // may be read a frame after its press yet in the frame after that for
  // its release. Held back by the time its frame could have left it unread,
  // less the time it did wait, every key change reaches the game as long
  // after it was made as the next, and the tap is held as long as it was,
  // however the frames fell. 0: at once.
  double wait = 0;
  // A release that lets go at the end of the tick that takes it, as a
  // command's tap does, even of a key held before the tap.
  bool tap = false;
};
// Kind 0 to 4 is left, right, middle, back, forward; 5 is another button
// with the window layer's number.
struct MouseButton {
  uint16_t kind = 0;
  uint16_t number = 0;
  bool pressed = false;
  // When it went down or up, on the window layer's clock, and how long the
  // simulation holds it back, as for a key; a tap's release as a key's.
  double time = 0;
  double wait = 0;
  bool tap = false;
};
using Gamepad = PadMessage;
// The motion and the wheel's steps are held back as the keys and buttons
// are, so that none reaches the game ahead of a change made before it: the
// turn after a shot is seen after it.
struct MouseMotion {
  uint64_t sequence = 0;
  float x = 0, y = 0;
  double wait = 0;
};
struct Wheel {
  float steps = 0;
  double time = 0;  // when it was made, as for a key (0: not known)
  double wait = 0;
};
struct FocusLost {};
struct MouseCaptured {
  bool captured = false;
};
struct Vr {
  VrInput input;
};
struct Pointer {
  uint32_t inside = 0;
  float x = 0, y = 0;  // -1 to 1, y up
  float aspect = 0;
};
struct RenderStats {
  FrameInfo stats;
};
// The game UI's clicks are numbered, script buttons' and screens' alike, and
// so are key presses: each frame says which the game has had
// (`RenderFrame::last_ui_sequence`).
struct ButtonClicks {
  std::vector<std::string> labels;
  uint64_t sequence = 0;
};
// A line the player sent from the room chat's prompt.
struct RoomChatSent {
  std::string text;
};
struct Purchase {
  PurchaseAnswer answer;
};
struct UiClicks {
  std::vector<UiEvent> clicks;
  uint64_t sequence = 0;
};
struct Shadows {
  bool on = true;
};
// The editor's edit mode. A game let play from paused first keeps its world
// as it is (a play session begins, unless one runs); `end_play` with
// `paused` puts that world back and ends the session.
struct Paused {
  bool paused = false;
  bool end_play = false;
};
struct PhysicsDebug {
  bool on = false;
};
struct Command {
  AgentRequest request;
};
struct RunAgentCommands {};
struct Quit {};

}  // namespace app

// The kind's position is its number.
using AppMessage =
    std::variant<app::Key, app::MouseButton, app::Gamepad, app::MouseMotion, app::Wheel, app::FocusLost,
                 app::MouseCaptured, app::Vr, app::Pointer, app::RenderStats, app::ButtonClicks,
                 app::RoomChatSent, app::Purchase, app::UiClicks, app::Shadows, app::Paused,
                 app::PhysicsDebug, app::Command, app::RunAgentCommands, app::Quit>;

}  // namespace hv::engine
