// V3 values made and combined inside compiled script code must give the
// engine's own 32-bit results bit for bit, for awkward operands too
// (denormals, overflow, infinities, NaN, negative zero), and must stay V3
// values to every reader: native bodies, value text, JSON, the type names.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "play/api/value_text.h"
#include "play/api/vector_math.h"
#include "play/script/host_records.h"
#include "play/script/value_json.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

using engine::Vec3;

// Every operation the compiled forms take, in the order the script returns
// them; a vector result fills three places, a number one.
constexpr std::string_view kOps = R"(
-- ops makes no closure and passes no vararg on, both of which the trace
-- compiler refuses; run in ops_hot's loop, every operation it calls is
-- hot enough to be compiled.
local function put(out, n, v)
  if type(v) == "number" then out[n] = v return n + 1 end
  out[n] = v.x out[n + 1] = v.y out[n + 2] = v.z
  return n + 3
end
function ops(ax, ay, az, bx, by, bz, s)
  local a, b = vec3(ax, ay, az), vec3(bx, by, bz)
  local out, n = {}, 1
  n = put(out, n, a + b) n = put(out, n, a - b) n = put(out, n, a * b) n = put(out, n, a * s)
  n = put(out, n, s * a) n = put(out, n, a / s) n = put(out, n, -a) n = put(out, n, dot(a, b))
  n = put(out, n, length(a)) n = put(out, n, normalize(a)) n = put(out, n, cross(a, b))
  n = put(out, n, distance(a, b)) n = put(out, n, lerp(a, b, s))
  local c = vec3(0, 0, 0)
  c.x = s c.y = ax c.z = bz
  put(out, n, c)
  return out
end
function ops_hot(ax, ay, az, bx, by, bz, s)
  local out
  for i = 1, 300 do out = ops(ax, ay, az, bx, by, bz, s) end
  return out
end
)";

// Both sides are flattened to one list, so index k here is place k + 1 in the script's table. One
// run gives 36 places: eleven vectors... counted with nine three-place results before the last
// two, plus dot, length and distance at one place each.
struct Expected {
  std::vector<float> values;
  void put(float f) { values.push_back(f); }
  void put(Vec3 v) {
    put(v.x);
    put(v.y);
    put(v.z);
  }
};

// The order of these calls must follow the put calls in the script's ops, since results are
// matched by place alone; an operation added to one side has to be added at the same point in the
// other. The scalar is narrowed to float once, before any arithmetic, so 1e39 acts as infinity and
// 1e-45 as the smallest denormal.
Expected engine_ops(Vec3 a, Vec3 b, double s) {
  const float f = float(s);
  Expected e;
  e.put(Vec3{a.x + b.x, a.y + b.y, a.z + b.z});
  e.put(Vec3{a.x - b.x, a.y - b.y, a.z - b.z});
  e.put(Vec3{a.x * b.x, a.y * b.y, a.z * b.z});
  e.put(Vec3{a.x * f, a.y * f, a.z * f});
  // The same values a second time: the line above answers a * s, this one s * a, which the script
  // computes as a separate operation.
  e.put(Vec3{a.x * f, a.y * f, a.z * f});
  e.put(Vec3{a.x / f, a.y / f, a.z / f});
  e.put(Vec3{-a.x, -a.y, -a.z});
  e.put(api::vec_dot(a, b));
  e.put(api::vec_length(a));
  e.put(api::vec_normalize_or_zero(a));
  e.put(api::vec_cross(a, b));
  e.put(api::vec_distance(a, b));
  e.put(api::vec_lerp(a, b, f));
  // Matches the vector the script fills by field writes, so storing a number in a field must
  // narrow it to float just as arithmetic does.
  e.put(Vec3{f, a.x, b.z});
  return e;
}

// The script's number is compared as a double, without narrowing it first, so a result that kept
// more than float precision fails: 0.1 is not equal to 0.1f widened, about 0.100000001. The sign
// bit is checked apart because -0 == 0 holds. NaN equals nothing, itself included, so any NaN is
// accepted for an expected NaN.
bool same_float(double got, float want) {
  if (std::isnan(want)) return std::isnan(got);
  return double(want) == got && std::signbit(got) == std::signbit(want);
}

class VectorPathsTest : public ScriptApiTest {};

TEST_F(VectorPathsTest, CompiledArithmeticMatchesTheEngineBitForBit) {
  ASSERT_EQ(load(kOps), "");
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Vec3> vectors = {
      {0.1f, 0.2f, 0.3f},      {1.0f / 3, -2.5f, 7},      {1e-40f, -1e-42f, 3e-39f}, {3e38f, 3e38f, -3e38f},
      {0, -0.0f, 0},           {inf, 1, -inf},            {nan, 0, 1},               {123456.79f, -0.001f, 42},
      {1e19f, 1e19f, 1e19f},   {-1e-20f, 2e-20f, 5e-21f},
  };
  // Chosen for the edges of the float range as well as plain values: 1e39 overflows, 1e-45 is
  // denormal, and 0 makes a / s give infinities or NaN.
  const std::vector<double> scalars = {0.5, 0.1, -3, 1e-45, 1e39, 0, 1.0 / 3, 2};
  int cases = 0;
  for (size_t i = 0; i < vectors.size(); ++i) {
    for (size_t j = 0; j < vectors.size(); ++j) {
      const Vec3 a = vectors[i], b = vectors[j];
      // The pair's running number picks the scalar, so the scalars rotate over the pairs instead
      // of multiplying the cases. For i = 1, j = 0 it is 10 % 8 = 2, which gives -3. Each scalar
      // is met 12 or 13 times in the 100 pairs, but not with each pair.
      const double s = scalars[(i * vectors.size() + j) % scalars.size()];
      std::vector<luau::Value> args;
      // Widening a float to double is exact, so the script starts from the same components. The
      // scalar goes over as the full double, which leaves the narrowing to the script's side.
      for (double x : {double(a.x), double(a.y), double(a.z), double(b.x), double(b.y), double(b.z), s})
        args.push_back(luau::Value::number(x));
      HookResult r = call("ops_hot", args);
      ASSERT_TRUE(r && r->has_value()) << (r ? "no result" : r.error().text());
      const Expected want = engine_ops(a, b, s);
      // Checked before the loop, so that a missing or extra place is reported as a wrong length
      // and not as a row of shifted values.
      ASSERT_EQ(host.vm.raw_len(**r), want.values.size());
      for (size_t k = 0; k < want.values.size(); ++k) {
        const luau::Value got = host.vm.raw_get(**r, luau::Value::number(double(k + 1)));
        ASSERT_EQ(got.kind(), luau::Kind::Number);
        EXPECT_TRUE(same_float(got.as_number(), want.values[k]))
            << "vectors " << i << ", " << j << ", scalar " << s << ", place " << k + 1 << ": got " << got.as_number()
            << ", the engine gives " << want.values[k];
      }
      ++cases;
    }
  }
  // Ten vectors against ten. The count has to be changed with the table, which keeps a shortened
  // table from passing unnoticed.
  EXPECT_EQ(cases, 100);
}

TEST_F(VectorPathsTest, CompiledValuesAreV3ToEveryReader) {
  add("crate");
  // Made in a compiled loop, so the values come out of compiled code.
  ASSERT_EQ(load("function made()\n"
                 "  local a = vec3(0, 0, 0)\n"
                 "  for i = 1, 300 do a = a + vec3(1, 2, 3) * 0.5 end\n"
                 "  return a\n"
                 "end\n"),
            "");
  // Each pass adds (0.5, 1, 1.5), so 300 passes give (150, 300, 450). Every partial sum is a
  // multiple of one half and exact in a float, which is why the checks below can ask for plain
  // equality.
  HookResult r = call("made");
  ASSERT_TRUE(r && r->has_value());
  // A reference into r, so r must stay alive and unassigned as long as v is in use, down to the
  // table at the end of the test.
  const luau::Value& v = **r;
  EXPECT_EQ(v.kind(), luau::Kind::Userdata);
  EXPECT_EQ(host.vm.type_name(v), "Vec3");
  EXPECT_EQ(host.vm.api_type_name(v), "userdata");
  const V3* native = host.vm.userdata(v, host_record(host.vm).v3_type);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->x, 150.0f);
  EXPECT_EQ(native->z, 450.0f);
  EXPECT_EQ(api::value_to_text(host.vm, v), "vec3(150, 300, 450)");
  EXPECT_EQ(host.vm.to_string(v).value_or(""), "vec3(150, 300, 450)");
  // Another host type is never taken for a V3, nor a V3 for a Luau vector.
  EXPECT_EQ(host.vm.userdata(v, host_record(host.vm).ent_type), nullptr);

  // Each pair is a script body and the text of its result, with a failure shown as "error: " and
  // the message. Equality goes by components, so a NaN makes a value unequal to itself, yet table
  // keys go by identity: an equal vec3 made anew does not find the entry, hence "5nil". A NaN
  // component therefore does not stop a vec3 from being a key, as a NaN number would be.
  run_cases(*this, {
      {"local v = vec3(1, 2, 3) return typeof(v) .. ' ' .. type(v) .. ' ' .. type_of(v)", "Vec3 userdata userdata"},
      {"return getmetatable(vec3(1, 2, 3))", "false"},
      {"return vector.dot(vec3(1, 2, 3), vector.create(1, 1, 1))",
       "error: invalid argument #1 to 'dot' (vector expected, got Vec3)"},
      {"return tostring(vector.create(1, 2, 3) + vec3(1, 1, 1))", "vec3(2, 3, 4)"},
      {"return vec3(1, 2, 3) == vector.create(1, 2, 3)", "false"},
      {"return vector.create(1, 2, 3) == vec3(1, 2, 3)", "false"},
      {"local v = vec3(0/0, 0, 0) return v == v", "false"},
      {"return vec3(1, 2, 3) == nil", "false"},
      {"return vec3(1, 2, 3) == find('crate')", "false"},
      {"local t = {} t[vec3(0/0, 0, 0)] = 1 return 'stored'", "stored"},
      {"local t = {} local k = vec3(1, 2, 3) t[k] = 5 return tostring(t[k]) .. tostring(t[vec3(1, 2, 3)])", "5nil"},
      {"local e = find('crate') e.position = vec3(1, 2, 3) * 2 return tostring(e.position + vec3(1, 1, 1))",
       "vec3(3, 5, 7)"},
      {"return to_string({vec3(1, 2, 3)})", "[vec3(1, 2, 3)]"},
      {"return vec3(1, 2, 3) % 2", "error: attempt to perform arithmetic (mod) on Vec3 and number"},
      {"return #vec3(1, 2, 3)", "error: attempt to get length of a Vec3 value"},
      {"return vec3(1, 2, 3) .. 'x'", "error: attempt to concatenate Vec3 with string"},
      {"return vec3(1, 2, 3) < vec3(1, 2, 3)", "error: attempt to compare Vec3 < Vec3"},
      {"return vec3(1, 2, 3)()", "error: attempt to call a Vec3 value"},
      {"local v = vec3(1, 2, 3) v.x = '1'", "error: expected a number, got string"},
      {"local v = vec3(1, 2, 3) v[1] = 1", "error: vec3 has no field 1"},
      {"return vec3(1, 2, 3)[true]",
       "error: bad argument #2: error converting Lua boolean to String (expected string or number)"},
  });
  // The value is nested in a table to show that conversion keeps it an array of components inside
  // an outer array. The script's place 1 becomes index 0 in JSON, so [0][1] is the y component,
  // 300.
  luau::Value list = host.vm.new_table();
  ASSERT_TRUE(host.vm.raw_set(list, luau::Value::number(1), v));
  const json::Value as_json = lua_to_json(host.vm, list);
  ASSERT_TRUE(as_json.is_array() && as_json[0].is_array());
  EXPECT_EQ(as_json[0][1].as_double(), 300.0);
}

}  // namespace
}  // namespace hv::play
