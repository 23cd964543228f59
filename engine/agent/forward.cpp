/*
 * Carries a command from a connection thread to the engine's request queue and waits for its one
 * reply. hand_to_engine queues the request with the sending half of a one-shot channel, and
 * forward_to_engine waits on the receiving half. It waits in short slices so that it can notice a
 * breakpoint stop, a dropped sender or the time limit, each of which becomes a finished answer for
 * the client.
 */
#include "engine/agent/forward.h"

#include <cmath>

namespace hv::engine {

namespace {

// The longest single wait for a reply, and so roughly how late a breakpoint stop or a passed
// deadline may be noticed.
constexpr auto kSlice = std::chrono::milliseconds(50);

}  // namespace

std::optional<AgentAnswer> paused_answer(const DebugGate& gate) {
  if (std::optional<DebugStop> stop = gate.current_stop()) return paused_at_breakpoint_reply(stop->file, stop->line);
  return std::nullopt;
}

AgentAnswer unanswered_reply() { return error_response(kStatusGatewayTimeout, "engine did not answer"); }

AgentAnswer late_reply(std::chrono::seconds limit) {
  return error_response(kStatusGatewayTimeout, "engine did not answer in " + std::to_string(limit.count()) + " s");
}

std::expected<void, AgentAnswer> hand_to_engine(const EngineLink& link, std::string cmd, json::Value args,
                                                OneShotSender<json::Value> reply) {
  // Checked before queueing, so a command sent while the game is stopped is answered at once and
  // never enters the queue.
  if (link.pause)
    if (std::optional<AgentAnswer> paused = paused_answer(*link.pause)) return std::unexpected(std::move(*paused));
  AgentRequest request{std::move(cmd), std::move(args), true, std::move(reply)};
  // A refused send drops the request, and with it the reply's sender.
  if (!link.requests || !link.requests->send(std::move(request)))
    return std::unexpected(error_response(kStatusUnavailable, "engine is shutting down"));
  // Called after the send, so the request is already queued when the engine is woken.
  if (link.wake) link.wake();
  return {};
}

AgentClock::duration AgentTiming::real(AgentClock::duration stated) const {
  // The usual scale returns the duration exactly, without a trip through double. Otherwise a scale
  // of 0.5 turns 30 s into 15 s, and a negative product is raised to 0.
  if (scale == 1.0) return stated;
  const double ticks = std::max(0.0, std::round(static_cast<double>(stated.count()) * scale));
  return AgentClock::duration(static_cast<AgentClock::rep>(ticks));
}

std::chrono::seconds command_time_limit(const CommandSet& commands, std::string_view cmd) {
  const CommandRow* row = commands.find(cmd);
  // A command without a row gets the default limit that a fresh CommandRow carries.
  return std::chrono::seconds(row ? row->time_limit_s : CommandRow{}.time_limit_s);
}

AgentAnswer paused_at_breakpoint_reply(std::string_view file, uint32_t line) {
  AgentAnswer answer = failure_reply("the game is paused at a breakpoint (" + std::string(file) + ":" +
                                     std::to_string(line) + "); send {\"cmd\":\"debug\",\"action\":\"continue\"} first");
  answer.body.set("paused", true);
  return answer;
}

Forwarded forward_to_engine(const EngineLink& link, std::string cmd, json::Value args) {
  // Looked up first because `cmd` is moved away below. link.commands is used without a null check,
  // so it must be set.
  const std::chrono::seconds limit = command_time_limit(*link.commands, cmd);
  auto [sender, receiver] = one_shot<json::Value>();
  if (std::expected<void, AgentAnswer> sent = hand_to_engine(link, std::move(cmd), std::move(args), std::move(sender));
      !sent)
    return std::unexpected(std::move(sent.error()));
  // The wait uses the scaled limit, but late_reply states the unscaled one.
  const AgentClock::time_point deadline = AgentClock::now() + link.timing.real(limit);
  for (;;) {
    std::optional<json::Value> reply = receiver.recv_until(AgentClock::now() + kSlice);
    if (!reply) {
      // An empty wait may mean that the slice ran out or that the sender is gone, and poll tells
      // these apart. It also picks up a reply that arrived just after the slice ended.
      switch (receiver.poll(reply)) {
        case OneShotReceiver<json::Value>::State::Ready: break;
        case OneShotReceiver<json::Value>::State::Closed:
          return std::unexpected(unanswered_reply());
        case OneShotReceiver<json::Value>::State::Waiting:
          // Looked at before the deadline, so a command held up by a breakpoint is reported as
          // paused rather than late.
          if (link.pause)
            if (std::optional<AgentAnswer> paused = paused_answer(*link.pause))
              return std::unexpected(std::move(*paused));
          if (AgentClock::now() >= deadline)
            return std::unexpected(late_reply(limit));
          continue;
      }
    }
    return std::move(*reply);
  }
}

}  // namespace hv::engine
