#pragma once
// The port this process's agent control channel listens on, 0 while none is
// open: written by the simulation thread when it opens the channel, read by
// the relay's address check and by hosting, which both refuse it.

#include <cstdint>

namespace hv::engine {

uint16_t agent_channel_port();
void set_agent_channel_port(uint16_t port);

}  // namespace hv::engine
