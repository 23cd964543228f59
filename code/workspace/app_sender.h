#pragma once
// A command sender onto the window's channel to the simulation thread:
// each request goes inside an app message.

#include <memory>

#include "code/workspace/commands.h"
#include "engine/sim/app_message.h"
#include "platform/threads/channel.h"

namespace hv::code {

CommandSender app_command_sender(std::shared_ptr<Channel<engine::AppMessage>> app);

}  // namespace hv::code
