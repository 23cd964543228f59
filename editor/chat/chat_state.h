#pragma once
// The editor's share of the agent chat: the session (none when this game
// has no agent chat), the files dropped on the window this frame for the
// Agent tab to attach, whether the tab took Escape in its last frame and
// whether it holds the keyboard.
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
  // Ctrl+L gave the tab the keyboard, and no field of the tab has taken it
  // yet (the key form or the conversation still to show, or a view with
  // nothing to type into): what is typed is the tab's, never the Scene
  // view's shortcuts, until a click, Escape, or the tab or view going.
  bool agent_holds_keys = false;
};

}  // namespace hv::editor
