#pragma once
// What the editor holds of its agent chat: the session polled once a frame,
// its settings that editor.json keeps, and whether a turn runs. The chat
// session itself lives with the game's program for now; the program hands
// the editor a starter that makes one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sim/app_message.h"
#include "platform/threads/channel.h"

namespace hv::editor {

// The chat's settings as the editor reads and writes them.
struct ChatSettings {
  std::vector<std::string> model_ids;  // the model list, in order
  size_t model = 0;                    // the current model's place in it
  std::optional<std::string> pending_model;  // chosen once a list holding it arrives
  size_t effort = 0;  // a place in the effort values
  bool auto_permissions = false;
  bool web = true;
  bool technical_replies = false;
  bool operator==(const ChatSettings&) const = default;
};

class ChatPort {
 public:
  virtual ~ChatPort() = default;
  // Whether the agent program runs.
  virtual bool has_helper() const = 0;
  virtual bool turn_running() const = 0;
  // Reads the agent program's lines and runs the tool calls, whose engine
  // commands go to the simulation over `to_sim`.
  virtual void poll(const std::shared_ptr<Channel<engine::AppMessage>>& to_sim) = 0;
  // Raised each time a tool call of the agent finished.
  virtual uint64_t change_counter() const = 0;
  virtual ChatSettings settings() const = 0;
  virtual void set_settings(const ChatSettings& settings) = 0;
};

using ChatStarter = std::function<std::unique_ptr<ChatPort>()>;

}  // namespace hv::editor
