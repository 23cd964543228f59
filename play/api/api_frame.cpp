/*
 * Carries values between a script's call and the engine's types. A native reads its arguments by
 * position, starting at 1, and passes a reader's error straight back as its own; it then pushes
 * its results and returns how many there are. Userdata types and the shared script state are
 * reached through the VM's host record, so these functions keep no state of their own. The engine
 * is there only while it is lent, which callers have to check.
 */
#include "play/api/api_frame.h"

#include <cmath>
#include <limits>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "json/text/numbers.h"
#include "play/api/api_record.h"
#include "play/script/host_records.h"
#include "play/script/world_lending.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// Returns std::unexpected, so a reader of whatever result type can return it directly. For
// read_number the message starts "expected a number, got " and ends with the argument's type name.
std::unexpected<luau::VmError> expected(std::string_view what, const Call& c, int i) {
  return luau::vm_fail("expected " + std::string(what) + ", got " + c.api_type_name(i));
}

constexpr std::string_view kNotExpectedType = "userdata is not expected type";

}  // namespace

VmResult<std::string> arg_text(const Call& c, int i) { return c.text(i); }

VmResult<std::string> read_string(const Call& c, int i) {
  if (auto s = c.string(i)) return std::string(*s);
  return expected("a string", c, i);
}

VmResult<engine::Vec3> read_vec3(const Call& c, int i) {
  // A V3, the common case, by one check of its type.
  if (const V3* v = c.userdata(i, host_record(c.vm()).v3_type)) return engine::Vec3{v->x, v->y, v->z};
  // The argument is not a V3 from here on, so the Userdata case below means some other userdata
  // type. A native vector is converted field by field.
  switch (c.kind(i)) {
    case luau::Kind::Vector: {
      luau::Vec3 v = *c.vector(i);
      return engine::Vec3{v.x, v.y, v.z};
    }
    case luau::Kind::Userdata:
      return luau::vm_fail(std::string(kNotExpectedType));
    default:
      return expected("a vec3", c, i);
  }
}

VmResult<double> read_number(const Call& c, int i) {
  if (auto n = c.number(i)) return *n;
  return expected("a number", c, i);
}

// Drops the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN gives 0, and values out of
// range, infinities included, stop at the nearest int64_t limit.
VmResult<int64_t> read_integer(const Call& c, int i) {
  std::optional<double> n = c.number(i);
  if (!n) return expected("an integer", c, i);
  double d = std::trunc(*n);
  if (std::isnan(d)) return 0;
  // The bound is 2^63, one more than the largest int64_t, which a double cannot hold exactly;
  // hence >= here. -2^63 is itself a valid int64_t, hence the strict < below. Without these checks
  // the cast would be undefined for a value such as 1e19.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(d);
}

bool is_entity(const Call& c, int i) { return c.userdata(i, host_record(c.vm()).ent_type) != nullptr; }

// Checks the userdata's type and not whether the entity still exists; the id may belong to one
// that is gone.
VmResult<engine::EntityId> read_entity(const Call& c, int i) {
  if (c.kind(i) == luau::Kind::Userdata) {
    if (const Ent* e = c.userdata(i, host_record(c.vm()).ent_type)) return e->id;
    return luau::vm_fail(std::string(kNotExpectedType));
  }
  return expected("an entity", c, i);
}

VmResult<json::Value> read_map(const Call& c, int i) {
  // A list is a table too and passes this check.
  if (c.kind(i) != luau::Kind::Table) return expected("a map", c, i);
  return lua_to_json(c.vm(), c.arg(i));
}

// Counts arguments without looking at them, so a call f(nil) satisfies need_arg(c, 1), while
// given(c, 1) is false for it.
VmResult<void> need_arg(const Call& c, int i) {
  if (c.count() < i) return luau::vm_fail("missing argument");
  return {};
}

bool given(const Call& c, int i) { return c.count() >= i && c.kind(i) != luau::Kind::Nil; }

VmResult<int> push_vec3(Call& c, engine::Vec3 v) {
  auto pushed = c.push_userdata(host_record(c.vm()).v3_type, V3{v.x, v.y, v.z});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return 1;
}

// An entity's value is only its id: one is kept per entity while scripts
// hold it (entity_value gives the same one), so natives that return
// entities (a ray's hit) seldom make one.
VmResult<int> push_entity(Call& c, engine::EntityId id) {
  auto pushed = c.push_kept_userdata(host_record(c.vm()).ent_type, id, Ent{id});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return 1;
}

// The conversion comes before the push, so a failure leaves no result behind.
VmResult<int> push_json(Call& c, const json::Value& v) {
  auto value = json_to_lua(c.vm(), v);
  if (!value) return std::unexpected(std::move(value.error()));
  c.push(*value);
  return 1;
}

VmResult<luau::Value> new_record(luau::Vm& vm,
                                 std::initializer_list<std::pair<std::string_view, luau::Value>> fields) {
  luau::Value table = vm.new_table(0, int(fields.size()));
  for (const auto& [key, value] : fields) {
    // A nil field is left out, which a script reads as nil all the same. The table's size hint
    // still counts it.
    if (value.kind() == luau::Kind::Nil) continue;
    if (auto r = vm.raw_set(table, luau::Value::string(key), value); !r) return std::unexpected(r.error());
  }
  return table;
}

VmResult<luau::Value> new_list(luau::Vm& vm, std::span<const luau::Value> items) {
  luau::Value table = vm.new_table(int(items.size()), 0);
  double i = 0;
  for (const luau::Value& item : items)
    if (auto r = vm.raw_set(table, luau::Value::number(++i), item); !r) return std::unexpected(r.error());
  // push_texts and push_record_list build their tables without this mark.
  if (auto r = mark_array(vm, table); !r) return std::unexpected(r.error());
  return table;
}

VmResult<int> push_texts(Call& c, std::span<const std::string> texts) {
  luau::Vm& vm = c.vm();
  luau::Value list = vm.new_table(int(texts.size()), 0);
  double at = 1;
  for (const std::string& text : texts)
    if (auto r = vm.raw_set(list, luau::Value::number(at++), luau::Value::string(text)); !r)
      return std::unexpected(r.error());
  c.push(list);
  return 1;
}

// The list is pushed after the last record is in, so a record that fails to convert ends the call
// with an error and no half-filled list.
VmResult<int> push_record_list(Call& c, std::span<const json::Value> records) {
  luau::Vm& vm = c.vm();
  luau::Value list = vm.new_table(int(records.size()), 0);
  double at = 1;
  for (const json::Value& record : records) {
    auto value = json_to_lua(vm, record);
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto r = vm.raw_set(list, luau::Value::number(at++), *value); !r) return std::unexpected(r.error());
  }
  c.push(list);
  return 1;
}

VmResult<int> push_function(Call& c, std::string name, luau::Native fn) {
  auto value = c.vm().new_function(std::move(name), std::move(fn));
  if (!value) return std::unexpected(std::move(value.error()));
  c.push(*value);
  return 1;
}

// Returns the cell and not the state: callers borrow with read() or write() and hold that no
// longer than they need.
BorrowCell<ScriptState>& script_state(luau::Vm& vm) { return *host_record(vm).state; }

VmResult<int> queue_request(Call& c, ScriptRequest request) {
  // The borrow lasts for this statement alone. The request is only queued here, behind those made
  // earlier, and the script gets no result.
  script_state(c.vm()).write()->requests.push_back(std::move(request));
  return 0;
}

engine::Engine* lent_engine(luau::Vm& vm) { return lent_world(script_state(vm)); }

// Without a lent world the API record's own camera stands in, so callers need no null check. Which
// camera it is can change with the loan, so fetch it again instead of keeping the reference.
engine::Camera& script_camera(luau::Vm& vm) {
  if (engine::Engine* world = lent_engine(vm)) return world->camera;
  return api_record(vm).camera;
}

std::string float_text(float v) { return json::format_plain(v); }

std::string vec3_text(engine::Vec3 v) {
  return "vec3(" + float_text(v.x) + ", " + float_text(v.y) + ", " + float_text(v.z) + ")";
}

}  // namespace hv::play::api
