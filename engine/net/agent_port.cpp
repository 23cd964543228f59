/*
 * Keeps one process-wide port number in an atomic, so threads share it without a mutex.
 */
#include "engine/net/agent_port.h"

#include <atomic>

namespace hv::engine {

namespace {
std::atomic<uint16_t> open_agent_port{0};
}  // namespace

uint16_t agent_channel_port() { return open_agent_port.load(); }

void set_agent_channel_port(uint16_t port) { open_agent_port.store(port); }

}  // namespace hv::engine
