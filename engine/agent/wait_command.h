#pragma once
// The wait command: holds a request until a number of ticks or seconds has
// passed, or an engine event with given fields has arrived, by polling the
// engine's events command from the caller's own thread. It never runs on the
// simulation thread (whose dispatcher refuses it).

#include <chrono>
#include <functional>
#include <memory>

#include "engine/agent/forward.h"
#include "engine/sim/app_message.h"
#include "json/value/value.h"
#include "platform/threads/channel.h"

namespace hv::engine {

// How the wait asks the engine for events: the reply object of the events
// command, or a complete answer when it could not run.
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual Forwarded query(json::Value args) = 0;
};

// The agent channel's: through forward_to_engine.
class ForwardingEventSource : public EventSource {
 public:
  explicit ForwardingEventSource(const EngineLink& link) : link_(link) {}
  Forwarded query(json::Value args) override;

 private:
  const EngineLink& link_;
};

// Hands a request on toward the simulation thread.
using CommandSender = std::function<void(AgentRequest)>;

// The chat's: a plain request through any command sender, waited for at
// most 30 s; a late or dropped one answers 504 "the game did not answer".
class RequestEventSource : public EventSource {
 public:
  explicit RequestEventSource(CommandSender send, AgentClock::duration limit = std::chrono::seconds(30))
      : send_(std::move(send)), limit_(limit) {}
  Forwarded query(json::Value args) override;

 private:
  CommandSender send_;
  AgentClock::duration limit_;
};

// A command sender over the app-to-simulation channel: the request goes in
// the message that carries one; a closed channel drops it, which closes its
// reply slot.
void send_request_via_app_channel(Channel<AppMessage>& app, AgentRequest request);

// The events command's result for {"cmd": "events", "limit": 1000} with the
// members of `extra` laid over it; a reply whose "ok" is not true becomes
// the "200 OK" answer with that reply as its body.
Forwarded query_engine_events(EventSource& source, const json::Value& extra);

// Checks the arguments, waits and answers; every answer of its own is
// "200 OK", one of the source is passed on unchanged.
AgentAnswer run_wait_command(const json::Value& args, EventSource& source);

}  // namespace hv::engine
