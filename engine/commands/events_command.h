#pragma once
// The events command: the engine event log as a change feed, read after a
// sequence number, filtered by kind, a bounded number at a time, with what
// a reader needs to go on without gaps or to see that the ring dropped some.

#include "engine/events/event_log.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_events_command(Engine& engine, const json::Value& args);

// One record as the command writes it: the kind's fields, kind, seq and tick.
json::Value event_to_json(const EventRecord& record);

}  // namespace hv::engine
