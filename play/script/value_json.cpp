/*
 * Converts values between JSON and Luau in both directions. Going to Luau, arrays get a marker
 * metatable, so that an empty one can be told from an empty object on the way back. Going to JSON,
 * lua_to_json and lua_table_to_json call each other and share one context, whose budget bounds the
 * number of values converted and whose path holds the tables being converted, to stop cycles.
 */
#include "play/script/value_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "json/text/numbers.h"
#include "luau/vm/raw_walk.h"
#include "platform/text/utf8.h"
#include "play/script/host_records.h"

namespace hv::play {
namespace {

using luau::Kind;
using luau::Value;

// A number that is a whole signed 64-bit value, read back bit for bit (so
// negative zero is not).
bool whole_int64(double d, int64_t* out) {
  // Written as a negated range test so that NaN fails too. The upper bound is excluded because
  // 2^63 does not fit, and casting a double out of range is undefined.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  int64_t i = int64_t(d);
  double back = double(i);
  // The cast drops any fraction, so 2.5 comes back as 2.0 and differs. Negative zero comes back as
  // positive zero, equal in value but not in bits.
  if (std::memcmp(&back, &d, sizeof d) != 0) return false;
  *out = i;
  return true;
}

// 3.0 becomes the integer 3 and 2.5 stays a float; infinities and NaN, which JSON cannot express,
// become null.
json::Value number_json(double d) {
  int64_t i;
  if (whole_int64(d, &i)) return json::Value(i);
  if (!std::isfinite(d)) return json::Value();
  return json::Value(d);
}

// A non-finite component becomes null in its own place, so a vector still gives three elements.
json::Value component(float f) { return std::isfinite(f) ? json::Value(f) : json::Value(); }

json::Value vec_json(float x, float y, float z) { return json::Value::array({component(x), component(y), component(z)}); }

// Different keys can share one text: the number 1 and the string "1" both give "1". Other kinds go
// through the VM's to_string, which may run script code, and fall back to the kind's name when
// that fails.
std::string key_text(luau::Vm& vm, const Value& key) {
  switch (key.kind()) {
    case Kind::Number: {
      double d = key.as_number();
      int64_t i;
      if (whole_int64(d, &i)) return std::to_string(i);
      if (d == 0) return "0";  // negative zero
      return json::format_plain(d);
    }
    case Kind::String: return lossy_utf8(key.as_string());
    default: {
      auto text = vm.to_string(key);
      return text ? *text : std::string(luau::kind_name(key.kind()));
    }
  }
}

}  // namespace

// The marker replaces any metatable the table had.
luau::VmResult<void> mark_array(luau::Vm& vm, const Value& table) {
  Value marker = vm.new_table(0, 1);
  if (auto r = vm.raw_set(marker, Value::string("__halvern_array"), Value::boolean(true)); !r)
    return std::unexpected(r.error());
  return vm.set_metatable(table, marker);
}

luau::VmResult<Value> json_to_lua(luau::Vm& vm, const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return Value();
    case json::Kind::Bool: return Value::boolean(value.as_bool());
    case json::Kind::PosInt:
    case json::Kind::NegInt:
    // Luau numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993 arrives
    // as 9007199254740992.
    case json::Kind::Float: return Value::number(value.as_double());
    case json::Kind::String: return Value::string(value.as_string());
    case json::Kind::Array: {
      // The size is only a hint, capped so that it fits an int; longer arrays still convert in
      // full.
      Value t = vm.new_table(int(std::min<std::size_t>(value.size(), 1u << 20)), 0);
      std::size_t i = 0;
      for (const json::Value& item : value.items()) {
        // Counted before nulls are skipped, so later items keep their places: [1, null, 3] fills
        // slots 1 and 3.
        ++i;
        if (item.is_null()) continue;
        auto v = json_to_lua(vm, item);
        if (!v) return v;
        if (auto r = vm.raw_set(t, Value::number(double(i)), *v); !r) return std::unexpected(r.error());
      }
      if (auto r = mark_array(vm, t); !r) return std::unexpected(r.error());
      return t;
    }
    case json::Kind::Object: {
      Value t = vm.new_table(0, int(std::min<std::size_t>(value.size(), 1u << 20)));
      for (const json::Member& m : value.members()) {
        if (m.value.is_null()) continue;
        auto v = json_to_lua(vm, m.value);
        if (!v) return v;
        if (auto r = vm.set(t, Value::string(m.name()), *v); !r) return std::unexpected(r.error());
      }
      return t;
    }
  }
  return Value();
}

// Table keys are distinct, so n whole keys between 1 and n must be exactly 1 to n. For {10, 20, x
// = 1} n is 2, but the key "x" counts as 0 and the table becomes an object. An empty table gives
// false, and the marker then decides.
bool is_sequence(luau::Vm& vm, const Value& table) {
  std::size_t n = vm.raw_len(table);
  if (n == 0) return false;
  std::size_t count = 0;
  bool keys_ok = true;
  luau::raw_walk(vm, table, [&](const Value& k, const Value&) {
    double d = k.kind() == Kind::Number ? k.as_number() : 0;
    keys_ok = d >= 1 && d <= double(n) && d == std::floor(d) && ++count <= n;
    return keys_ok;
  });
  return keys_ok && count == n;
}

json::Value lua_table_to_json(luau::Vm& vm, const Value& table, ConversionContext& context) {
  // Entries stop where the budget ends: a table larger than the budget is
  // cut there rather than filled with nulls, so no conversion does more
  // work than its budget.
  std::size_t n = vm.raw_len(table);
  if (is_sequence(vm, table) ||
      (n == 0 && vm.raw_get(vm.get_metatable(table), Value::string("__halvern_array")).truthy())) {
    std::vector<json::Value> items;
    items.reserve(std::min(n, context.budget));
    for (std::size_t i = 1; i <= n && context.budget > 0; ++i) {
      Value v = vm.raw_get(table, Value::number(double(i)));
      // Converting an earlier item may run script code that changes the table, so a slot can be
      // empty by now.
      if (v.is_nil()) break;
      items.push_back(lua_to_json(vm, v, context));
    }
    return json::ValueBuilder::array_from(items.data(), items.size());
  }
  std::vector<json::Member> members;
  // Keys whose text may run script code (a __tostring) wait until the walk
  // is over.
  std::vector<std::pair<Value, Value>> later;
  luau::raw_walk(vm, table, [&](const Value& k, const Value& v) {
    if (context.budget == 0) return false;
    if (k.kind() == Kind::Number || k.kind() == Kind::String || k.kind() == Kind::Boolean) {
      members.push_back({json::Value(key_text(vm, k)), lua_to_json(vm, v, context)});
    } else {
      // Without this reserve, entries met later in the walk could use up the budget. Each waiting
      // entry gets its unit back just before its conversion, so that value has at least one to
      // spend.
      --context.budget;  // held back for the value's conversion below
      later.emplace_back(k, v);
    }
    return true;
  });
  for (auto& [k, v] : later) {
    ++context.budget;
    members.push_back({json::Value(key_text(vm, k)), lua_to_json(vm, v, context)});
  }
  // Sorted once: a later equal key text replaces an earlier.
  return json::ValueBuilder::object_from(members.data(), members.size());
}

json::Value lua_to_json(luau::Vm& vm, const Value& value, ConversionContext& context) {
  if (context.budget == 0) return json::Value();
  --context.budget;
  switch (value.kind()) {
    case Kind::Nil: return json::Value();
    case Kind::Boolean: return json::Value(value.as_bool());
    case Kind::Number: return number_json(value.as_number());
    case Kind::Vector: {
      luau::Vec3 v = value.as_vector();
      return vec_json(v.x, v.y, v.z);
    }
    case Kind::String: return json::Value(lossy_utf8(value.as_string()));
    case Kind::Table: {
      const void* id = vm.identity(value);
      if (context.path.size() >= kConversionDepth) return json::Value();
      // Only tables on the way down to this one count: with t.self = t the inner reference becomes
      // null, while a table used twice side by side is converted twice.
      if (std::find(context.path.begin(), context.path.end(), id) != context.path.end()) return json::Value();
      context.path.push_back(id);
      json::Value out = lua_table_to_json(vm, value, context);
      // Must match the push above, or a sibling use of the same table would be taken for a cycle.
      context.path.pop_back();
      return out;
    }
    case Kind::Userdata: {
      if (HostRecord* host = vm.record<HostRecord>()) {
        if (const V3* v = vm.userdata(value, host->v3_type)) return vec_json(v->x, v->y, v->z);
        if (const Ent* e = vm.userdata(value, host->ent_type)) {
          json::Value out = json::Value::object();
          out.set("entity", json::Value(e->id));
          return out;
        }
      }
      return json::Value();
    }
    default: {
      auto text = vm.to_string(value);
      return json::Value(text ? lossy_utf8(*text) : std::string(luau::kind_name(value.kind())));
    }
  }
}

// Starts with a fresh budget and an empty path on each call.
json::Value lua_to_json(luau::Vm& vm, const Value& value) {
  ConversionContext context;
  return lua_to_json(vm, value, context);
}

}  // namespace hv::play
