#pragma once
// What the simulation thread keeps for the main thread between ticks: the
// headset's pose, the game user interface's exchange record, and the
// textures, requests and changes that go out with the tick's results.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/texture_upload.h"
#include "engine/events/event_log.h"
#include "engine/math/vec.h"
#include "engine/sim/agent_request.h"
#include "json/value/value.h"

namespace hv::engine {

// The headset as the frame function last saw it, in the game world: the
// head, each hand while the runtime tracks both its orientation and its
// position, and the controllers' sticks and triggers. No headset on a flat
// screen, and none while the session draws no frames.
struct VrInput {
  struct HandPose {
    Quat rotation;
    Vec3 position;
    bool operator==(const HandPose&) const = default;
  };
  struct Headset {
    Quat rotation;
    Vec3 position;
    std::optional<HandPose> left, right;
    Vec2 left_stick, right_stick;
    float left_trigger = 0, right_trigger = 0;
    bool operator==(const Headset&) const = default;
  };
  std::optional<Headset> headset;
};

struct PurchaseAnswer {
  bool confirm = false;  // false: cancel
  std::string item;
};

// A line of the game's room chat as its window shows it; the sender is
// empty for the system's own notices.
struct RoomChatEntry {
  std::string sender, text;
  bool operator==(const RoomChatEntry&) const = default;
};

inline constexpr size_t kChatLogLimit = 50;

// The game UI's side of the exchange: what scripts drew this tick and what
// the player did in the game's screens, chat and store.
struct GameUiExchange {
  json::Value prompt;  // the open purchase prompt, null when none
  std::optional<PurchaseAnswer> purchase_answer;
  std::vector<std::string> ui_lines;
  std::vector<std::string> buttons;
  std::string title;
  std::vector<std::string> clicked_buttons;
  std::vector<std::string> chat_out;
  std::deque<RoomChatEntry> chat_log;  // at most kChatLogLimit
  // Set once a signed-in player's run joined its room: the chat overlay
  // shows the room chat.
  bool room_chat_available = false;
};

struct ScreenshotRequest {
  AgentRequest request;
  std::string path;
};

struct AppRequest {
  AgentRequest request;
  json::Value args;
};

// Either a size, or the fullscreen and vsync switches.
struct WindowChange {
  std::optional<std::pair<uint32_t, uint32_t>> size;
  std::optional<bool> fullscreen;
  std::optional<bool> vsync;
};

// The simulation thread's side of the exchange, handed to the game with
// each of its calls. The lists are emptied toward the main thread at the
// end of every tick, in this order.
struct MainExchange {
  VrInput vr;
  GameUiExchange ui;
  std::vector<PendingTexture> pending_textures;
  std::vector<ScreenshotRequest> screenshot_requests;
  std::vector<AppRequest> app_requests;
  std::vector<WindowChange> window_changes;
};

}  // namespace hv::engine
