#pragma once
// Layer 3 of the engine: the relay's share of a playing tick, for the
// simulation thread, the play-test's headless tick and the project check.

namespace hv::engine {

class Engine;

// Takes this tick's relay events into the engine's session and reports the
// message of each error event as "Network: <message>".
void poll_network(Engine& engine);

}  // namespace hv::engine
