/*
 * Turns the wait arguments into a checked plan, then polls an EventSource in a loop until the plan
 * is met or its deadline passes. A first query fixes the starting tick and the event cursor; later
 * ones ask from the cursor, which moves on with the replies. A failed query comes back as a
 * complete answer and ends the wait at once. The sources differ in how they carry the events
 * command: through forward_to_engine, or as a request handed to a sender with a reply slot.
 */
#include "engine/agent/wait_command.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <limits>
#include <string_view>
#include <thread>

#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {

namespace {

// Bounds both seconds and timeout. The refusal texts spell out 300 themselves, so they must change
// along with it.
constexpr double kMostSeconds = 300;
constexpr double kDefaultTimeout = 10;

// Field names fill the array from the front and unused slots stay empty; joined_fields stops at
// the first empty one, so a gap would hide the names after it.
struct EventKind {
  std::string_view name;
  std::array<std::string_view, 4> fields;
};

// The kinds a wait may filter on, in the order its message lists them.
constexpr std::array<EventKind, 12> kEventKinds = {{
    {"stat", {"entity", "name", "event"}},
    {"nav", {"entity", "event"}},
    {"ai", {"entity", "from", "to", "reason"}},
    {"anim", {"entity", "event", "clip"}},
    {"sky", {"event", "hour", "weather"}},
    {"quest", {"quest", "event", "stage"}},
    {"inventory", {"container", "item", "event", "count"}},
    {"cell", {"x", "z", "loaded", "entities"}},
    {"ui", {"screen", "id", "index"}},
    {"print", {"text"}},
    {"error", {"message"}},
    {"debug", {"event", "file", "line"}},
}};

std::string joined_fields(const EventKind& kind) {
  std::string out;
  for (std::string_view f : kind.fields) {
    if (f.empty()) break;
    if (!out.empty()) out += ", ";
    out += f;
  }
  return out;
}

std::string joined_kinds() {
  std::string out;
  for (const EventKind& k : kEventKinds) {
    if (!out.empty()) out += ", ";
    out += k.name;
  }
  return out;
}

// A member that is absent or null.
const json::Value* given(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  return v && !v->is_null() ? v : nullptr;
}

// Only a non-negative integer passes; -1, 2.5 and "3" all give nothing, which the callers turn
// into a refusal.
std::optional<uint64_t> whole(const json::Value* v) {
  if (v && v->kind() == json::Kind::PosInt) return v->number().u;
  return std::nullopt;
}

// NaN fails both comparisons and is refused with the rest.
bool seconds_in_range(const json::Value& v) {
  return v.is_number() && v.as_double() > 0 && v.as_double() <= kMostSeconds;
}

// Numbers equal by value (1 and 1.0), anything else as JSON.
bool same_value(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) {
    // Integers are compared exactly, because as doubles large neighbours such as 9007199254740992
    // and 9007199254740993 would count as equal.
    if (a.is_integer() && b.is_integer()) return a.kind() == b.kind() && a.number() == b.number();
    return a.as_double() == b.as_double();
  }
  return a == b;
}

// The filter is a subset test: its members must all be in the event with the same value, and
// further event members are ignored. {"kind": "nav"} alone therefore matches the first nav event.
bool event_matches(const json::Value& filter, const json::Value& event) {
  if (!event.is_object()) return false;
  for (const json::Member& m : filter.members()) {
    const json::Value* v = event.find(m.name());
    if (!v || !same_value(m.value, *v)) return false;
  }
  return true;
}

json::Value seconds_value(double s) { return std::isfinite(s) ? json::Value(s) : json::Value(); }

AgentAnswer success(json::Value result) {
  json::Value body = json::Value::object();
  body.set("ok", true);
  body.set("result", std::move(result));
  return {std::string(kStatusOk), std::move(body)};
}

struct WaitPlan {
  std::optional<uint64_t> ticks;
  std::optional<double> seconds;
  // Points into the argument object, which must outlive the plan.
  const json::Value* event = nullptr;
  std::optional<uint64_t> since;
  std::optional<double> timeout;  // as given
};

// Reports the first problem found: unknown names, then each value by itself, then the event's kind
// and fields, and last the combinations. A null member counts as not given.
Result<WaitPlan> read_wait_args(const json::Value& args) {
  WaitPlan plan;
  if (args.is_object()) {
    // "expr" is listed here so that it gets past the unknown-name check and reaches its own
    // message below.
    static constexpr std::array<std::string_view, 7> kKnown = {"cmd",     "expr",  "ticks", "seconds",
                                                               "event",   "timeout", "since"};
    for (const json::Member& m : args.members())
      if (std::find(kKnown.begin(), kKnown.end(), m.name()) == kKnown.end())
        return fail("unknown argument " + quote(m.name()) +
                    " for wait; known: ticks, seconds, event, timeout, since");
    if (args.contains("expr"))
      return fail("expr is not supported: the engine has no read-only evaluator. Wait for ticks or an event.");
  }
  if (const json::Value* t = given(args, "timeout")) {
    if (!seconds_in_range(*t)) return fail("timeout must be seconds above 0 and at most 300");
    plan.timeout = t->as_double();
  }
  if (const json::Value* t = given(args, "ticks")) {
    if (!(plan.ticks = whole(t))) return fail("ticks must be a whole number, 0 or more");
  }
  if (const json::Value* s = given(args, "seconds")) {
    if (!seconds_in_range(*s)) return fail("seconds must be above 0 and at most 300");
    plan.seconds = s->as_double();
  }
  if (const json::Value* e = given(args, "event")) {
    if (!e->is_object()) return fail("event must be an object like {\"kind\": \"nav\"}");
    plan.event = e;
  }
  if (const json::Value* s = given(args, "since")) {
    if (!(plan.since = whole(s))) return fail("since must be a whole number, 0 or more");
  }
  if (plan.event) {
    const json::Value* kind = plan.event->find("kind");
    if (!kind || !kind->is_string()) return fail("event needs a \"kind\" string");
    const auto k = std::find_if(kEventKinds.begin(), kEventKinds.end(),
                                [&](const EventKind& e) { return e.name == kind->as_string(); });
    if (k == kEventKinds.end())
      return fail("unknown event kind " + quote(kind->as_string()) + "; kinds: " + joined_kinds());
    for (const json::Member& m : plan.event->members()) {
      if (m.name() == "kind") continue;
      // The empty name is refused separately, since it would otherwise match an unused slot of the
      // kind's field array.
      if (std::find(k->fields.begin(), k->fields.end(), m.name()) == k->fields.end() || m.name().empty())
        return fail("unknown event field " + quote(m.name()) + " for " + std::string(k->name) +
                    "; fields: " + joined_fields(*k));
    }
  }
  // Counts which modes were given, not their values, so ticks 0 is a valid mode of its own.
  const int modes = int(plan.ticks.has_value()) + int(plan.seconds.has_value()) + int(plan.event != nullptr);
  if (modes != 1) return fail("give exactly one of ticks, seconds or event");
  if (plan.since && !plan.event) return fail("since only goes with event");
  if (plan.seconds && plan.timeout)
    return fail("timeout goes with ticks or event; seconds already says how long to wait");
  return plan;
}

}  // namespace

Forwarded ForwardingEventSource::query(json::Value args) { return forward_to_engine(link_, "events", std::move(args)); }

Forwarded RequestEventSource::query(json::Value args) {
  auto [request, reply] = CommandRequest::make("events", std::move(args));
  send_(std::move(request));
  if (std::optional<json::Value> value = reply.recv_until(AgentClock::now() + limit_)) return std::move(*value);
  return std::unexpected(error_response(kStatusGatewayTimeout, "the game did not answer"));
}

void send_request_via_app_channel(Channel<AppMessage>& app, AgentRequest request) {
  app.send(app::Command{std::move(request)});
}

Forwarded query_engine_events(EventSource& source, const json::Value& extra) {
  json::Value args = json::Value::object();
  args.set("cmd", "events");
  args.set("limit", 1000);
  // The members of extra go in last, so the wait's own limit of 0 takes the place of 1000.
  if (extra.is_object())
    for (const json::Member& m : extra.members()) args.set(m.name(), m.value);
  Forwarded reply = source.query(std::move(args));
  if (!reply) return reply;
  const json::Value* ok = reply->is_object() ? reply->find("ok") : nullptr;
  if (ok && ok->is_bool() && ok->as_bool()) return member_or_null(*reply, "result");
  return std::unexpected(AgentAnswer{std::string(kStatusOk), std::move(*reply)});
}

AgentAnswer run_wait_command(const json::Value& args, EventSource& source) {
  Result<WaitPlan> read = read_wait_args(args);
  if (!read) return failure_reply(std::move(read.error().message));
  const WaitPlan& plan = *read;
  const double timeout = plan.timeout.value_or(kDefaultTimeout);
  const double budget = plan.seconds.value_or(timeout);
  // Fixed before the first query, so the time that query takes is part of the budget.
  const AgentClock::time_point deadline =
      AgentClock::now() + std::chrono::duration_cast<AgentClock::duration>(std::chrono::duration<double>(budget));

  // Limit 0 asks for the counters alone; no events are needed to find the starting point.
  json::Value limit0 = json::Value::object();
  limit0.set("limit", 0);
  Forwarded first = query_engine_events(source, limit0);
  if (!first) return std::move(first.error());
  const uint64_t start_tick = whole(first->is_object() ? first->find("tick") : nullptr).value_or(0);
  // Without since the cursor starts at the present sequence number, so only events from here on
  // count. A given since can also match events that came before the wait.
  uint64_t cursor = plan.since ? *plan.since : whole(first->is_object() ? first->find("seq") : nullptr).value_or(0);
  uint64_t target = std::numeric_limits<uint64_t>::max();
  // Compared by subtraction so that the sum cannot wrap. From tick 100, 50 ticks give target 150;
  // a count too large to add leaves the target at the maximum, and the wait then normally ends at
  // its deadline.
  if (plan.ticks && *plan.ticks <= target - start_tick) target = start_tick + *plan.ticks;
  json::Value last = std::move(*first);
  json::Value last_event;
  uint64_t events_checked = 0;
  const std::string kind = plan.event ? std::string(plan.event->find("kind")->as_string()) : std::string();

  // A reply without a usable tick counts as no progress: the starting tick stands in.
  auto current_tick = [&] { return whole(last.is_object() ? last.find("tick") : nullptr).value_or(start_tick); };
  auto with_paused = [&](json::Value result) {
    if (const json::Value* p = last.is_object() ? last.find("paused") : nullptr) result.set("paused", *p);
    return result;
  };

  for (;;) {
    // Tested before the deadline, so ticks 0 succeeds without sleeping, and a target reached in
    // the last poll still counts as success.
    if (plan.ticks && current_tick() >= target) {
      json::Value r = json::Value::object();
      r.set("started", start_tick);
      r.set("tick", current_tick());
      r.set("ticks", *plan.ticks);
      return success(with_paused(std::move(r)));
    }
    const AgentClock::time_point now = AgentClock::now();
    if (now >= deadline) break;
    // Sleeps no longer than the time left: with 1 ms to go it sleeps about 1 ms, not 4. One more
    // query follows that last sleep before the loop ends.
    std::this_thread::sleep_for(std::min<AgentClock::duration>(deadline - now, kAgentPollPause));
    json::Value ask = json::Value::object();
    ask.set("since", cursor);
    if (plan.event) {
      ask.set("kinds", json::Value::array({json::Value(kind)}));
    } else {
      // Ticks and seconds read only the counters of the reply, so no events are fetched for them.
      ask.set("limit", 0);
    }
    Forwarded got = query_engine_events(source, ask);
    if (!got) return std::move(got.error());
    last = std::move(*got);
    if (plan.event)
      if (const json::Value* events = last.is_object() ? last.find("events") : nullptr; events && events->is_array()) {
        events_checked += events->size();
        for (const json::Value& e : events->items()) {
          // Remembered even when it does not match, so that a timeout can show the caller the
          // latest event of the kind and how the filter differs from it.
          last_event = e;
          if (event_matches(*plan.event, e)) {
            json::Value r = json::Value::object();
            r.set("event", e);
            r.set("tick", member_or_null(last, "tick"));
            return success(std::move(r));
          }
        }
      }
    // Moves past what this reply covered; otherwise the next poll would fetch and count the same
    // events again. A reply without next leaves the cursor where it was.
    if (std::optional<uint64_t> next = whole(last.is_object() ? last.find("next") : nullptr)) cursor = *next;
  }

  // For seconds, reaching the deadline is the success; a ticks or event wait that gets here has
  // timed out.
  if (plan.seconds) {
    const uint64_t now_tick = current_tick();
    json::Value r = json::Value::object();
    r.set("seconds", seconds_value(*plan.seconds));
    r.set("tick", now_tick);
    // A tick counter that started again during the wait counts no ticks.
    r.set("ticks", now_tick >= start_tick ? now_tick - start_tick : 0);
    return success(with_paused(std::move(r)));
  }
  // Tells a wait that saw no events of the kind (events_checked 0, last event null) from one whose
  // filter matched none of those it saw.
  json::Value seen = json::Value::object();
  seen.set("events_checked", events_checked);
  seen.set("last_event_of_kind", std::move(last_event));
  seen.set("seq", member_or_null(last, "seq"));
  seen.set("started_tick", start_tick);
  seen.set("tick", member_or_null(last, "tick"));
  AgentAnswer answer = failure_reply("wait timed out after " + json::format_plain(timeout) + " s");
  answer.body.set("error_kind", "timeout");
  answer.body.set("timeout", seconds_value(timeout));
  answer.body.set("last_seen", std::move(seen));
  return answer;
}

}  // namespace hv::engine
