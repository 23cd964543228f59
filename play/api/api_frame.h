#pragma once
// The frame every script API function runs in: the argument readers with
// their messages, the results as script values, and the way to the shared
// script state and the world the game lends to it while scripts run.
// Readers take values straight from the call's stack and never run script
// code, so a body reads its arguments first, borrows the state only for its
// work, and makes its results after the borrow is gone.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "luau/vm/vm.h"
#include "play/script/host_records.h"
#include "play/script/script_state.h"

namespace hv::engine {
class Engine;
struct Camera;
}  // namespace hv::engine

namespace hv::play::api {

using luau::Call;
using luau::VmResult;

// ---- readers (positions count from 1; a missing one reads as nil) ----------

// A string (valid UTF-8) or a number in its Luau text; anything else is the
// binding layer's "bad argument #<i>: error converting Lua <type> to String
// (expected string or number)".
VmResult<std::string> arg_text(const Call& c, int i);
// "expected a string, got <type>".
VmResult<std::string> read_string(const Call& c, int i);
// A Luau vector or a V3; another host object is "userdata is not expected
// type", anything else "expected a vec3, got <type>".
VmResult<engine::Vec3> read_vec3(const Call& c, int i);
// "expected a number, got <type>".
VmResult<double> read_number(const Call& c, int i);
// Whole numbers as they are, others cut toward zero (saturating, NaN 0);
// "expected an integer, got <type>".
VmResult<int64_t> read_integer(const Call& c, int i);
// An Ent's id, whether or not the entity still exists; another host object
// is "userdata is not expected type", anything else "expected an entity,
// got <type>".
VmResult<engine::EntityId> read_entity(const Call& c, int i);
bool is_entity(const Call& c, int i);
// A table as JSON (lua_to_json); "expected a map, got <type>".
VmResult<json::Value> read_map(const Call& c, int i);
// For bodies that read their arguments as a list: "missing argument" when
// the call has fewer than `i`.
VmResult<void> need_arg(const Call& c, int i);
// Whether the optional argument at `i` was given (present and not nil).
bool given(const Call& c, int i);

// ---- results --------------------------------------------------------------

VmResult<int> push_vec3(Call& c, engine::Vec3 v);
VmResult<int> push_entity(Call& c, engine::EntityId id);
VmResult<int> push_json(Call& c, const json::Value& v);
inline VmResult<int> push_number(Call& c, double n) {
  c.push_number(n);
  return 1;
}
inline VmResult<int> push_bool(Call& c, bool b) {
  c.push_bool(b);
  return 1;
}
inline VmResult<int> push_string(Call& c, std::string_view s) {
  c.push_string(s);
  return 1;
}
// A new table with these fields, set in order (nil values leave the key out).
VmResult<luau::Value> new_record(luau::Vm& vm,
                                 std::initializer_list<std::pair<std::string_view, luau::Value>> fields);
// A new array table (marked as one, as JSON arrays are) of these items.
VmResult<luau::Value> new_list(luau::Vm& vm, std::span<const luau::Value> items);
inline VmResult<int> push_value(Call& c, VmResult<luau::Value> v) {
  if (!v) return std::unexpected(std::move(v.error()));
  c.push(*v);
  return 1;
}
// A new array with one value per item, made by `make`; a failure of the VM
// ends it.
template <class Item, class Make>
VmResult<int> push_list(Call& c, std::span<const Item> items, Make make) {
  std::vector<luau::Value> values;
  values.reserve(items.size());
  for (const Item& item : items) {
    VmResult<luau::Value> v = make(item);
    if (!v) return std::unexpected(std::move(v.error()));
    values.push_back(std::move(*v));
  }
  return push_value(c, new_list(c.vm(), values));
}
// A new list of the texts, from 1.
VmResult<int> push_texts(Call& c, std::span<const std::string> texts);
// A new list holding each JSON object as a table, from 1.
VmResult<int> push_record_list(Call& c, std::span<const json::Value> records);
// A new function bound to what `fn` captured (methods of the object types).
VmResult<int> push_function(Call& c, std::string name, luau::Native fn);

// ---- the shared state -----------------------------------------------------

BorrowCell<ScriptState>& script_state(luau::Vm& vm);
// Adds a request for the game to carry out after the frame; returns no values.
VmResult<int> queue_request(Call& c, ScriptRequest request);
// The engine the game lends for the scripts' run (world_lending.h); null
// outside a run, when entity reads give their "gone" values and writes
// change nothing.
engine::Engine* lent_engine(luau::Vm& vm);
// The camera scripts steer: the lent world's, or before the first run the
// script host's own, which starts as a new engine's camera.
engine::Camera& script_camera(luau::Vm& vm);

// ---- texts ----------------------------------------------------------------

// A 32-bit float in its shortest text, no exponent: "1", "0.1", "-0", "NaN",
// "inf".
std::string float_text(float v);
// "vec3(x, y, z)".
std::string vec3_text(engine::Vec3 v);

}  // namespace hv::play::api
