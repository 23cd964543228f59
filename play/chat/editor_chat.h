#pragma once
// The editor's agent chat: a chat session on the project's agent host, as
// the editor holds it.

#include <memory>

#include "editor/chat/chat_port.h"
#include "play/mcp/agent_host.h"

namespace hv::play {

// Makes a chat session on the host each time it is called.
editor::ChatStarter editor_chat_starter(std::shared_ptr<const AgentHost> host);

}  // namespace hv::play
