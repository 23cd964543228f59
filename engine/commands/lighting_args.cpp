/*
 * Reads the arguments as a lighting patch, taking anything but an object as an empty patch rather
 * than failing.
 */
#include "engine/commands/lighting_args.h"

#include "json/names/suggest.h"
#include "json/read/read.h"

namespace hv::engine {

Result<LightingDesc> lighting_from_owned_value(json::Value object) {
  if (!object.is_object()) object = json::Value::object();
  Result<LightingDesc> r = json::read<LightingDesc>(object);
  if (!r) return fail(json::suggest_name(r.error().message));
  return r;
}

}  // namespace hv::engine
