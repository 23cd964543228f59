/*
 * Optionally forces one entity's AI into a state, then answers with the full listing.
 */
#include "engine/commands/ai_command.h"

#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"

namespace hv::engine {

Result<json::Value> run_ai_command(Engine& engine, const json::Value& args) {
  // Without set_state the command changes nothing and only reports.
  if (const json::Value* state = args.is_object() ? args.find("set_state") : nullptr) {
    if (!state->is_string()) return fail("set_state must be a state name");
    Result<EntityId> id = resolve_entity_arg(engine, args);
    if (!id) return std::unexpected(id.error());
    // The tick's AI event list is passed along with the change.
    if (Status s = set_ai_state(engine.ai, *id, state->as_string(), engine.tick_events.ai); !s) {
      return std::unexpected(s.error());
    }
  }
  // Built last, so the reply is read after the change.
  return ai_listing_json(engine.ai, engine.entities, engine.nav.agents);
}

}  // namespace hv::engine
