#pragma once
// The editor's share of the agent chat: the session (none when this game
// has no agent chat), the files dropped on the window this frame for the
// Agent tab to attach, and whether the tab took Escape in its last frame.
// Part of the editor state.

#include <memory>
#include <string>
#include <vector>

namespace hv::editor {

class ChatSession;  // chat_session.h

struct ChatState {
  std::unique_ptr<ChatSession> chat;
  std::vector<std::string> dropped_files;
  bool agent_takes_escape = false;  // a popup, a field, a turn to stop
};

}  // namespace hv::editor
