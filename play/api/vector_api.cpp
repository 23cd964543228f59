// The V3 object (fields, methods, operators, text) and the math and value
// globals: vec3, length, normalize, dot, cross, distance, lerp, fixed,
// atan2, to_string, to_debug and type_of. All arithmetic is 32-bit, in the
// order written, so results match the engine's own maths bit for bit.
//
// A V3 lives inline in script values, and its common operations are
// written in Lua over its three floats, so that compiled script code does
// vector maths without native calls and drops the vectors it does not
// keep without allocating them. Everything else (methods, text, mixed
// operands, every refusal) goes to the native bodies below, which are the
// definition of what V3 does; the Lua forms only take the cases those
// bodies would answer with a plain result, and compute it the same way:
// each step of double arithmetic on 32-bit operands, rounded back to 32
// bits, is exactly the 32-bit operation.

#include <cmath>
#include <cstdio>

#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/crash/crash_report.h"
#include "play/api/value_text.h"
#include "play/api/vector_math.h"
#include "play/script/host_records.h"

namespace hv::play::api {

using engine::Vec3;

// The brackets add the x and y squares before z, and length3 in the Lua source rounds at the same
// points, so a change to one must be made in the other. Squares can overflow long before the
// components do: 1e20 squared is past the 32-bit range, so the length becomes inf.
float vec_length(Vec3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }

Vec3 vec_normalize_or_zero(Vec3 v) {
  // One reciprocal is multiplied into all three components, as G.normalize does; dividing each
  // component by the length could round differently. For (3, 0, 4) r is 0.2 and the result is
  // about (0.6, 0, 0.8).
  float r = 1.0f / std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
  // A zero vector makes r infinite, an infinite length makes r 0, and a NaN fails both tests. The
  // negated form is what catches the NaN.
  if (!(std::isfinite(r) && r > 0)) return {};
  return {v.x * r, v.y * r, v.z * r};
}

float vec_dot(Vec3 a, Vec3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

Vec3 vec_cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The differences are rounded to 32 bits before they are squared; G.distance wraps each one in f32
// for the same reason.
float vec_distance(Vec3 a, Vec3 b) { return vec_length({a.x - b.x, a.y - b.y, a.z - b.z}); }

// Weights both ends instead of adding t * (b - a), which would round differently from G.lerp. With
// a.x = 2, b.x = 10 and t = 0.25 the sum is 2.5 + 1.5 = 4. A t outside 0 to 1 extrapolates.
Vec3 vec_lerp(Vec3 a, Vec3 b, float t) {
  float u = 1.0f - t;
  return {b.x * t + a.x * u, b.y * t + a.y * u, b.z * t + a.z * u};
}

std::string fixed_text(double x, int64_t digits) {
  // NaN and the infinities are answered first, so their spelling does not depend on what printf
  // writes for them.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Clamped while still 64 bits wide, so a huge count cannot wrap when narrowed to int: 9 becomes
  // 6 and -1 becomes 0.
  int d = int(std::clamp<int64_t>(digits, 0, 6));
  // printf rounds the exact binary value to nearest, ties to even.
  char buf[400];
  // The longest result fits the buffer: 309 integer digits for the largest double, a sign, a
  // point, 6 decimals and the end byte make 318. As an example of a tie, 0.125 with 2 digits gives
  // "0.12".
  std::snprintf(buf, sizeof buf, "%.*f", d, x);
  std::string text = buf;
  // Drops the minus when only zeros and the point follow it: -0.004 with 2 digits prints as
  // "-0.00" and becomes "0.00", while "-0.01" keeps its sign.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

namespace {

// ---- the V3 object --------------------------------------------------------

V3& self_v3(const Call& c) { return *c.userdata(1, host_record(c.vm()).v3_type); }

// A method value: a copy of the components as they were when it was read.
luau::Native vec_method(std::string_view name, Vec3 v) {
  if (name == "length") return [v](Call& c) { return push_number(c, vec_length(v)); };
  if (name == "normalize") return [v](Call& c) { return push_vec3(c, vec_normalize_or_zero(v)); };
  if (name == "dot")
    return [v](Call& c) -> VmResult<int> {
      // The receiver is already captured in v, so the other vector is argument 1 here, whereas
      // g_dot finds it at argument 2. The same shift applies to the methods below, and puts lerp's
      // t at 2 instead of 3.
      auto b = read_vec3(c, 1);
      if (!b) return std::unexpected(b.error());
      return push_number(c, vec_dot(v, *b));
    };
  if (name == "cross")
    return [v](Call& c) -> VmResult<int> {
      auto b = read_vec3(c, 1);
      if (!b) return std::unexpected(b.error());
      return push_vec3(c, vec_cross(v, *b));
    };
  if (name == "distance")
    return [v](Call& c) -> VmResult<int> {
      auto b = read_vec3(c, 1);
      if (!b) return std::unexpected(b.error());
      return push_number(c, vec_distance(v, *b));
    };
  if (name == "lerp")
    return [v](Call& c) -> VmResult<int> {
      auto b = read_vec3(c, 1);
      if (!b) return std::unexpected(b.error());
      auto t = read_number(c, 2);
      if (!t) return std::unexpected(t.error());
      return push_vec3(c, vec_lerp(v, *b, float(*t)));
    };
  // An empty function tells v3_index that the name is no method, and the script then reads nil.
  return nullptr;
}

// The Lua __index answers x, y and z itself and sends other keys here, so in practice this serves
// method names. Each read of a method builds a new function around the current components;
// changing the vector afterwards does not affect a function already read.
VmResult<int> v3_index(Call& c) {
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  const V3& v = self_v3(c);
  if (*key == "x") return push_number(c, v.x);
  if (*key == "y") return push_number(c, v.y);
  if (*key == "z") return push_number(c, v.z);
  if (luau::Native m = vec_method(*key, {v.x, v.y, v.z})) return push_function(c, *key, std::move(m));
  c.push_nil();
  return 1;
}

// The Lua __newindex stores numbers into x, y and z directly, so this sees the remaining cases.
// The value is read before the key, so when both are wrong the script is told about the value.
VmResult<int> v3_newindex(Call& c) {
  auto value = read_number(c, 3);
  if (!value) return std::unexpected(value.error());
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  V3& v = self_v3(c);
  // The components are 32-bit, so a double is rounded on the way in: 0.1 is kept as about
  // 0.100000001.
  float f = float(*value);
  if (*key == "x") v.x = f;
  else if (*key == "y") v.y = f;
  else if (*key == "z") v.z = f;
  else return luau::vm_fail("vec3 has no field " + *key);
  return 0;
}

// Uses the same vec3_text as text_at does for a V3, so both routes to text agree.
VmResult<int> v3_tostring(Call& c) {
  const V3& v = self_v3(c);
  return push_string(c, vec3_text({v.x, v.y, v.z}));
}

// Reads both operands before op runs, and reports the left one first if both are refused. op is
// pure arithmetic on two vectors; the result is always pushed as a vector, unlike with_two_vecs,
// where the callback pushes its own.
template <class Op>
VmResult<int> v3_combine(Call& c, Op op) {
  auto a = read_vec3(c, 1);
  if (!a) return std::unexpected(a.error());
  auto b = read_vec3(c, 2);
  if (!b) return std::unexpected(b.error());
  return push_vec3(c, op(*a, *b));
}

VmResult<int> v3_add(Call& c) {
  return v3_combine(c, [](Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; });
}

VmResult<int> v3_sub(Call& c) {
  return v3_combine(c, [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; });
}

// Either side may be the number, so neither read may fail the call on its own: all four readings
// are taken first and the error is raised only when no pairing fits.
VmResult<int> v3_mul(Call& c) {
  auto a = read_vec3(c, 1);
  auto b = read_vec3(c, 2);
  std::optional<double> an = c.number(1), bn = c.number(2);
  // Two vectors multiply component by component: (1, 2, 3) * (4, 5, 6) is (4, 10, 18), not a dot
  // product.
  if (a && b) return push_vec3(c, {a->x * b->x, a->y * b->y, a->z * b->z});
  if (a && bn) {
    // The factor is narrowed before the multiplication, as f32(b) does in the Lua __mul.
    // Multiplying by the double and rounding afterwards could differ in the last bit.
    float s = float(*bn);
    return push_vec3(c, {a->x * s, a->y * s, a->z * s});
  }
  if (an && b) {
    float s = float(*an);
    return push_vec3(c, {b->x * s, b->y * s, b->z * s});
  }
  return luau::vm_fail("vec3 multiply needs a vec3 or a number");
}

// Only a vector over a number is defined. The divisor is read first, so it is the one reported
// when both operands are refused.
VmResult<int> v3_div(Call& c) {
  auto s = read_number(c, 2);
  if (!s) return std::unexpected(s.error());
  auto a = read_vec3(c, 1);
  if (!a) return std::unexpected(a.error());
  float f = float(*s);
  // Each component is divided, not multiplied by 1 / f, to round as the Lua __div does. A zero
  // divisor is not refused: (1, 0, -1) / 0 gives (inf, NaN, -inf).
  return push_vec3(c, {a->x / f, a->y / f, a->z / f});
}

// ---- the Lua forms --------------------------------------------------------

// The fields are named so that no script can reach them: scripts read and
// write x, y and z through __index and __newindex.
constexpr std::string_view kV3Fields = "float \xffx, \xffy, \xffz;";

// Runs with one argument, kit, and returns the metatable and the table of global functions.
// "\255x" is the same name as "\xffx" in kV3Fields, so the two spellings must change together.
// kit.native holds the bodies listed in define_vec3_type; a name used through N must be in that
// list. f32 marks each rounding of an intermediate result, and the last rounding happens when new
// stores into float fields. ray_hit_global differs from its neighbours: it takes a native cast and
// returns the function scripts call, with a nil first result meaning no hit.
constexpr std::string_view kV3Lua = R"LUA(
local kit = ...
local new, is, f32, sqrt, huge, type, typeof, raise, N =
  kit.new, kit.is, kit.f32, kit.sqrt, kit.huge, kit.type, kit.typeof, kit.raise, kit.native

-- The fast paths return `(f(...))` rather than tail calls, as the runtime's
-- own vectors do: the trace compiler counts every tail call of a loop it
-- compiles against one unroll limit, and a loop of a dozen V3 operations
-- would not be compiled.
local function length3(x, y, z) return (f32(sqrt(f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))))) end

local mt = {}
mt.__index = function(v, k)
  if k == "x" then return v["\255x"] elseif k == "y" then return v["\255y"] elseif k == "z" then return v["\255z"] end
  return N.__index(v, k)
end
mt.__newindex = function(v, k, x)
  if type(x) == "number" then
    if k == "x" then v["\255x"] = x return elseif k == "y" then v["\255y"] = x return
    elseif k == "z" then v["\255z"] = x return end
  end
  N.__newindex(v, k, x)
end
mt.__unm = function(a) return (new(-a["\255x"], -a["\255y"], -a["\255z"])) end
mt.__tostring = N.__tostring
mt.__add = function(a, b)
  if is(a) and is(b) then return (new(a["\255x"] + b["\255x"], a["\255y"] + b["\255y"], a["\255z"] + b["\255z"])) end
  return N.__add(a, b)
end
mt.__sub = function(a, b)
  if is(a) and is(b) then return (new(a["\255x"] - b["\255x"], a["\255y"] - b["\255y"], a["\255z"] - b["\255z"])) end
  return N.__sub(a, b)
end
mt.__mul = function(a, b)
  if is(a) then
    if type(b) == "number" then
      b = f32(b)
      return (new(a["\255x"] * b, a["\255y"] * b, a["\255z"] * b))
    end
    if is(b) then return (new(a["\255x"] * b["\255x"], a["\255y"] * b["\255y"], a["\255z"] * b["\255z"])) end
  elseif type(a) == "number" and is(b) then
    a = f32(a)
    return (new(b["\255x"] * a, b["\255y"] * a, b["\255z"] * a))
  end
  return N.__mul(a, b)
end
mt.__div = function(a, b)
  if is(a) and type(b) == "number" then
    b = f32(b)
    return (new(a["\255x"] / b, a["\255y"] / b, a["\255z"] / b))
  end
  return N.__div(a, b)
end
-- Only two V3 values can be equal: a V3 is unequal to every other value.
mt.__eq = function(a, b)
  return is(a) and is(b) and a["\255x"] == b["\255x"] and a["\255y"] == b["\255y"] and a["\255z"] == b["\255z"]
end
-- A V3 has no other operators.
local function arith(op)
  return function(a, b) raise("attempt to perform arithmetic (" .. op .. ") on " .. typeof(a) .. " and " .. typeof(b)) end
end
mt.__mod = arith("mod")
mt.__pow = arith("pow")
mt.__concat = function(a, b) raise("attempt to concatenate " .. typeof(a) .. " with " .. typeof(b)) end
mt.__len = function(a) raise("attempt to get length of a " .. typeof(a) .. " value") end
mt.__lt = function(a, b) raise("attempt to compare " .. typeof(a) .. " < " .. typeof(b)) end
mt.__le = function(a, b) raise("attempt to compare " .. typeof(a) .. " <= " .. typeof(b)) end
mt.__call = function(a) raise("attempt to call a " .. typeof(a) .. " value") end

local G = {}
G.vec3 = function(x, y, z)
  if type(x) == "number" and type(y) == "number" and type(z) == "number" then return (new(x, y, z)) end
  return N.vec3(x, y, z)
end
G.length = function(a)
  if is(a) then return (length3(a["\255x"], a["\255y"], a["\255z"])) end
  return N.length(a)
end
G.normalize = function(a)
  if is(a) then
    local x, y, z = a["\255x"], a["\255y"], a["\255z"]
    local r = f32(1 / length3(x, y, z))
    if r > 0 and r < huge then return (new(x * r, y * r, z * r)) end
    return (new(0, 0, 0))
  end
  return N.normalize(a)
end
G.dot = function(a, b)
  if is(a) and is(b) then
    return (f32(f32(f32(a["\255x"] * b["\255x"]) + f32(a["\255y"] * b["\255y"])) + f32(a["\255z"] * b["\255z"])))
  end
  return N.dot(a, b)
end
G.cross = function(a, b)
  if is(a) and is(b) then
    local ax, ay, az, bx, by, bz = a["\255x"], a["\255y"], a["\255z"], b["\255x"], b["\255y"], b["\255z"]
    return (new(f32(ay * bz) - f32(az * by), f32(az * bx) - f32(ax * bz), f32(ax * by) - f32(ay * bx)))
  end
  return N.cross(a, b)
end
G.distance = function(a, b)
  if is(a) and is(b) then
    return (length3(f32(a["\255x"] - b["\255x"]), f32(a["\255y"] - b["\255y"]), f32(a["\255z"] - b["\255z"])))
  end
  return N.distance(a, b)
end
G.lerp = function(a, b, t)
  if is(a) and is(b) and type(t) == "number" then
    t = f32(t)
    local u = f32(1 - t)
    return (new(f32(b["\255x"] * t) + f32(a["\255x"] * u), f32(b["\255y"] * t) + f32(a["\255y"] * u),
               f32(b["\255z"] * t) + f32(a["\255z"] * u)))
  end
  return N.lerp(a, b, t)
end
-- A ray hit's record built on this side: the native cast returns its parts,
-- so the two vectors and the table cost no calls back from C.
G.ray_hit_global = function(cast)
  return function(...)
    local hit, px, py, pz, nx, ny, nz, d = cast(...)
    if hit == nil then return nil end
    return {entity = hit, point = new(px, py, pz), normal = new(nx, ny, nz), distance = d}
  end
end
return mt, G
)LUA";

// ---- the globals ----------------------------------------------------------

VmResult<int> g_vec3(Call& c) {
  // Reached when G.vec3 finds an argument that is not a number. Arguments are read left to right
  // and the first one refused ends the call, before any vector is pushed.
  float xyz[3];
  for (int i = 0; i < 3; ++i) {
    auto n = read_number(c, i + 1);
    if (!n) return std::unexpected(n.error());
    xyz[i] = float(*n);
  }
  return push_vec3(c, {xyz[0], xyz[1], xyz[2]});
}

// f runs only with a vector that was read successfully, and must push the result itself and return
// the count. That lets g_length push a number and g_normalize a vector through the same helper.
template <class F>
VmResult<int> with_one_vec(Call& c, F f) {
  auto a = read_vec3(c, 1);
  if (!a) return std::unexpected(a.error());
  return f(*a);
}

// The two-operand form, reporting argument 1 before argument 2. Arguments after the second are
// left to f, as g_lerp does with t.
template <class F>
VmResult<int> with_two_vecs(Call& c, F f) {
  auto a = read_vec3(c, 1);
  if (!a) return std::unexpected(a.error());
  auto b = read_vec3(c, 2);
  if (!b) return std::unexpected(b.error());
  return f(*a, *b);
}

VmResult<int> g_length(Call& c) {
  return with_one_vec(c, [&](Vec3 a) { return push_number(c, vec_length(a)); });
}
VmResult<int> g_normalize(Call& c) {
  return with_one_vec(c, [&](Vec3 a) { return push_vec3(c, vec_normalize_or_zero(a)); });
}
VmResult<int> g_dot(Call& c) {
  return with_two_vecs(c, [&](Vec3 a, Vec3 b) { return push_number(c, vec_dot(a, b)); });
}
VmResult<int> g_cross(Call& c) {
  return with_two_vecs(c, [&](Vec3 a, Vec3 b) { return push_vec3(c, vec_cross(a, b)); });
}
VmResult<int> g_distance(Call& c) {
  return with_two_vecs(c, [&](Vec3 a, Vec3 b) { return push_number(c, vec_distance(a, b)); });
}
VmResult<int> g_lerp(Call& c) {
  return with_two_vecs(c, [&](Vec3 a, Vec3 b) -> VmResult<int> {
    // Read only after both vectors are accepted, so a wrong vector is reported ahead of a wrong t.
    auto t = read_number(c, 3);
    if (!t) return std::unexpected(t.error());
    return push_vec3(c, vec_lerp(a, b, float(*t)));
  });
}

// Takes y before x, as std::atan2 does: (1, 0) gives about 1.5708, a quarter turn. The arguments
// are not narrowed to float here, unlike in the vector functions.
VmResult<int> g_atan2(Call& c) {
  auto y = read_number(c, 1);
  if (!y) return std::unexpected(y.error());
  auto x = read_number(c, 2);
  if (!x) return std::unexpected(x.error());
  return push_number(c, std::atan2(*y, *x));
}

// Passes the digit count on unchecked, since fixed_text limits it. For example, 2.71828 with 2
// digits gives "2.72".
VmResult<int> g_fixed(Call& c) {
  auto x = read_number(c, 1);
  if (!x) return std::unexpected(x.error());
  auto d = read_integer(c, 2);
  if (!d) return std::unexpected(d.error());
  return push_string(c, fixed_text(*x, *d));
}

// Also the body of to_debug, so the two globals give the same text; a string at the top level
// stays unquoted in both.
VmResult<int> g_to_string(Call& c) { return push_string(c, value_to_text(c.vm(), c.arg(1))); }

VmResult<int> g_type_of(Call& c) { return push_string(c, c.api_type_name(1)); }

}  // namespace

// Fetches a function by name from the table define_vec3_type stored for this VM, so that must have
// run first. Without the table, or with a name G does not hold, the lookup fails with an error
// instead of handing out nil.
luau::VmResult<luau::Value> vector_lua_global(luau::Vm& vm, std::string_view name) {
  const luau::Value& functions = api_record(vm).lua_functions;
  luau::Value fn;
  if (functions.kind() == luau::Kind::Table) fn = vm.raw_get(functions, luau::Value::string(name));
  if (fn.kind() != luau::Kind::Function) return luau::vm_fail("the Vec3 type made no function of this name");
  return fn;
}

// Must run on a VM before its V3 values are used: self_v3 and text_at recognise them by the handle
// stored here. The names in the list become the fields of N in the Lua source, and the bodies take
// the same argument positions as the Lua functions that fall back to them.
void define_vec3_type(luau::Vm& vm) {
  auto defined = vm.define_inline_userdata<V3>("Vec3", kV3Fields, kV3Lua,
                                               {{"__index", v3_index},
                                                {"__newindex", v3_newindex},
                                                {"__tostring", v3_tostring},
                                                {"__add", v3_add},
                                                {"__sub", v3_sub},
                                                {"__mul", v3_mul},
                                                {"__div", v3_div},
                                                {"vec3", g_vec3},
                                                {"length", g_length},
                                                {"normalize", g_normalize},
                                                {"dot", g_dot},
                                                {"cross", g_cross},
                                                {"distance", g_distance},
                                                {"lerp", g_lerp}});
  // The Lua source and field list are constants of the program, so a failure here does not come
  // from a script and is not returned as a script error.
  if (!defined) panic("Vec3: " + defined.error().text());
  // The definition yields a pair: the type handle first, then the table G, from which
  // vector_lua_global serves functions.
  host_record(vm).v3_type = defined->first;
  api_record(vm).lua_functions = std::move(defined->second);
}

// Rows with LuaBody name a lookup instead of a native body, so their first column must match a key
// of G exactly. Renaming such a global means renaming it in the Lua source too. The rows after
// lerp have no Lua form and go straight to native code.
void add_vector_globals(GlobalRows& globals) {
  globals.add({
      {"vec3", "vec3(x, y, z) -> Vec3", LuaBody{vector_lua_global}},
      {"length", "v.length() -> float", LuaBody{vector_lua_global}},
      {"normalize", "v.normalize() -> Vec3", LuaBody{vector_lua_global}},
      {"dot", "a.dot(b) -> float", LuaBody{vector_lua_global}},
      {"cross", "a.cross(b) -> Vec3", LuaBody{vector_lua_global}},
      {"distance", "a.distance(b) -> float", LuaBody{vector_lua_global}},
      {"lerp", "a.lerp(b, t) -> Vec3", LuaBody{vector_lua_global}},
      {"fixed", "x.fixed(digits) -> string", g_fixed},
      {"atan2", "atan2(y, x) -> float", g_atan2},
      {"to_string", "v.to_string() -> string", g_to_string},
      {"to_debug", "v.to_debug() -> string", g_to_string},
      {"type_of", "type_of(value) -> string", g_type_of},
  });
}

}  // namespace hv::play::api
