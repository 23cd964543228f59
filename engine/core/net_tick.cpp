/*
 * Polls the relay session first, then reads the event list this leaves in it; reporting errors
 * does not remove any event.
 */
#include "engine/core/net_tick.h"

#include <variant>

#include "engine/core/engine.h"
#include "engine/net/net_session.h"

namespace hv::engine {

void poll_network(Engine& engine) {
  poll_relay_events(engine.net);
  for (const net::RelayEvent& event : engine.net.events)
    if (const net::RelayError* error = std::get_if<net::RelayError>(&event))
      engine.report_error("Network: " + error->message);
}

}  // namespace hv::engine
