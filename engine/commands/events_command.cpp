/*
 * Answers the events command with one page of the engine's event log as JSON. The arguments
 * `since`, `limit` and `kinds` are checked first, so a bad one returns its error before the log is
 * touched. Then the current tick's events are handed to the log, a page is read from it, and each
 * record is turned into an object.
 */
#include "engine/commands/events_command.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "platform/text/quote.h"

namespace hv::engine {

namespace {

// Visitor that writes an event's own members into the object `o` refers to. std::visit needs an
// overload for each alternative of the event variant, so a new event type does not compile until
// it has one here.
struct Fields {
  json::Value& o;
  void operator()(const StatEvent& e) {
    static constexpr const char* kNames[] = {"min", "max", "expired"};
    o.set("entity", e.entity);
    o.set("name", e.name);
    // The clamp keeps the index inside the three names: 0 is "min", 1 is "max", and 2 or anything
    // above it, say 7, gives "expired".
    o.set("event", kNames[std::min<uint8_t>(e.event, 2)]);
  }
  void operator()(const NavEvent& e) {
    o.set("entity", e.entity);
    o.set("event", e.arrived ? "arrived" : "unreachable");
  }
  void operator()(const AiEvent& e) {
    o.set("entity", e.entity);
    o.set("from", e.from);
    o.set("to", e.to);
    o.set("reason", e.reason);
  }
  void operator()(const AnimEvent& e) {
    o.set("entity", e.entity);
    o.set("event", e.event);
    o.set("clip", e.clip);
  }
  void operator()(const SkyEvent& e) {
    // Tests whether an hour is present, not its value, so hour 0 is still reported as an hour
    // event.
    if (e.hour) {
      o.set("event", "hour");
      o.set("hour", *e.hour);
    } else {
      o.set("event", "weather_end");
      o.set("weather", e.weather);
    }
  }
  void operator()(const QuestEvent& e) {
    o.set("quest", e.quest);
    o.set("event", e.event);
    o.set("stage", e.stage);
  }
  void operator()(const InventoryEvent& e) {
    o.set("container", e.container);
    o.set("item", e.item);
    o.set("event", e.event);
    o.set("count", e.count);
  }
  void operator()(const CellEvent& e) {
    o.set("x", e.x);
    o.set("z", e.z);
    o.set("loaded", e.loaded);
    o.set("entities", e.entities);
  }
  void operator()(const UiEvent& e) {
    o.set("screen", e.screen);
    o.set("id", e.id);
    // The key is written even without an index, as null, so readers can rely on it being there.
    o.set("index", e.index ? json::Value(*e.index) : json::Value());
  }
  void operator()(const PrintEvent& e) { o.set("text", e.text); }
  void operator()(const ErrorEvent& e) { o.set("message", e.message); }
  void operator()(const DebugEvent& e) {
    o.set("event", e.event);
    o.set("file", e.file);
    o.set("line", e.line);
  }
};

// A whole number 0 or more: absent or null gives the default.
Result<uint64_t> count_arg(const json::Value& args, std::string_view key, uint64_t fallback) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  if (!v || v->is_null()) return fallback;
  if (v->kind() != json::Kind::PosInt) return fail(std::string(key) + " must be a whole number, 0 or more");
  return v->number().u;
}

std::string kind_list() {
  std::string out;
  for (std::string_view k : kEventKindNames) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

// Builds a mask in which bit i stands for kEventKindNames[i]. Absent or null selects all kinds,
// but an empty list gives mask 0, which selects none.
Result<uint32_t> kinds_arg(const json::Value& args) {
  const json::Value* v = args.is_object() ? args.find("kinds") : nullptr;
  if (!v || v->is_null()) return kAllEventKinds;
  std::vector<std::string_view> names;
  if (v->is_string()) {
    names.push_back(v->as_string());
  } else if (v->is_array()) {
    for (const json::Value& item : v->items()) {
      if (!item.is_string()) return fail("kinds must be a kind name or a list of them");
      names.push_back(item.as_string());
    }
  } else {
    return fail("kinds must be a kind name or a list of them");
  }
  uint32_t mask = 0;
  for (std::string_view name : names) {
    const auto it = std::find(kEventKindNames.begin(), kEventKindNames.end(), name);
    if (it == kEventKindNames.end())
      return fail("unknown kind " + quote(name) + "; kinds: " + kind_list());
    // A name at position 3 sets 1 << 3 = 8; together with the name at position 0 the mask is 9.
    // Repeating a name changes nothing.
    mask |= 1u << (it - kEventKindNames.begin());
  }
  return mask;
}

}  // namespace

json::Value event_to_json(const EventRecord& record) {
  json::Value o = json::Value::object();
  std::visit(Fields{o}, record.event);
  // The variant's index picks the name, so kEventKindNames must stay in the order of the variant's
  // alternatives.
  o.set("kind", kEventKindNames[record.event.index()]);
  o.set("seq", record.seq);
  o.set("tick", record.tick);
  return o;
}

Result<json::Value> run_events_command(Engine& engine, const json::Value& args) {
  const Result<uint64_t> since = count_arg(args, "since", 0);
  if (!since) return std::unexpected(since.error());
  const Result<uint64_t> limit = count_arg(args, "limit", 1000);
  if (!limit) return std::unexpected(limit.error());
  const Result<uint32_t> kinds = kinds_arg(args);
  if (!kinds) return std::unexpected(kinds.error());

  EngineEventLog& log = engine.event_log;
  // Must come before the read, so that events still waiting in tick_events can be part of this
  // page.
  log.collect(engine.tick_events, engine.tick);
  // A limit above the log's capacity is lowered to it without an error. The page holds pointers to
  // records, so they are converted before anything else is done with the log.
  const EventPage page = log.read(*since, std::min(*limit, log.capacity), *kinds);
  json::Value events = json::Value::array();
  for (const EventRecord* r : page.records) events.push_back(event_to_json(*r));
  json::Value reply = json::Value::object();
  reply.set("capacity", log.capacity);
  reply.set("dropped", page.dropped);
  reply.set("events", std::move(events));
  reply.set("more", page.more);
  reply.set("next", page.next);
  reply.set("seq", log.newest_seq());
  reply.set("tick", engine.tick);
  return reply;
}

}  // namespace hv::engine
