// Userdata types held inline as plain data, with metamethods written in
// Lua: native code sees them as userdata of their type, scripts see the
// type's name and a hidden metatable, Luau's own vectors stay vectors, and
// what the Lua forms pass on reaches the natives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/vm/vm.h"

namespace hv::luau {
namespace {

// Checks that Pair values mean the same to scripts and to native code, whichever side makes them.
// SetUp starts a VM, defines the type from a field list, a Lua builder and three natives, and
// publishes the builder's functions as globals. The tests then run a script and inspect what it
// returns, or hand a native value to a script and read it there. Native access goes through the
// type handle that SetUp stores, so the definition comes before any use of the values.
struct Pair {
  // Two floats take 8 bytes; kFields has to describe the same layout in the same order.
  float a = 0, b = 0;
};

// The literal is split because a hex escape swallows the hex digits that follow it, and both a and
// b are hex digits. The byte 0xff is the \255 that the builder puts before a field's name.
constexpr std::string_view kFields = "float \xff" "a, \xff" "b;";

// `sum` is compiled Lua; anything but two numbers goes to the native.
constexpr std::string_view kBuilder = R"(
local kit = ...
local new, is, N = kit.new, kit.is, kit.native
local mt = {}
mt.__index = function(p, k)
  if k == "a" then return p["\255a"] elseif k == "b" then return p["\255b"] end
  return nil
end
mt.__tostring = N.text
local F = {}
F.pair = function(a, b)
  if kit.type(a) == "number" and kit.type(b) == "number" then return new(a, b) end
  return N.refuse(a, b)
end
F.isvec = kit.isvec
F.make = N.make
return mt, F
)";

class InlineUserdataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto v = Vm::create();
    ASSERT_TRUE(v) << v.error().text();
    vm.emplace(std::move(*v));
    // The natives capture `this` and read `type` only when called, because it is assigned after
    // this call has returned.
    auto defined = vm->define_inline_userdata<Pair>(
        "Pair", kFields, kBuilder,
        {{"text",
          [this](Call& c) -> VmResult<int> {
            const Pair* p = c.userdata(1, type);
            c.push_string(p ? "pair " + std::to_string(int(p->a)) + " " + std::to_string(int(p->b)) : "?");
            return 1;
          }},
         {"make",
          [this](Call& c) -> VmResult<int> {
            auto pushed = c.push_userdata(type, Pair{5, 6});
            if (!pushed) return std::unexpected(pushed.error());
            return 1;
          }},
         {"refuse", [](Call& c) -> VmResult<int> { return vm_fail("a pair needs numbers, got " + c.api_type_name(1)); }}});
    ASSERT_TRUE(defined) << defined.error().text();
    type = defined->first;
    functions = defined->second;
    for (const char* name : {"pair", "isvec", "make"})
      ASSERT_TRUE(vm->set(vm->globals(), Value::string(name), vm->raw_get(functions, Value::string(name))));
  }

  // Gives the first result, or an empty Value once a failure is recorded, so the calling test
  // carries on. EXPECT is used because ASSERT needs a function that returns void.
  Value run(const std::string& source) {
    auto fn = vm->load("t.luau", source);
    EXPECT_TRUE(fn) << fn.error().text();
    if (!fn) return {};
    auto r = vm->call(*fn);
    EXPECT_TRUE(r) << r.error().text();
    return r && !r->empty() ? r->front() : Value();
  }

  std::optional<Vm> vm;
  UserdataType<Pair> type;
  Value functions;
};

TEST_F(InlineUserdataTest, ScriptMadeValuesAreUserdataOfTheTypeToNativeCode) {
  // Each round adds 1 and 0.5, both exact in a float, so 200 rounds give exactly 200 and 100.
  Value p = run("local p = pair(0, 0) for i = 1, 200 do p = pair(p.a + 1, p.b + 0.5) end return p");
  EXPECT_EQ(p.kind(), Kind::Userdata);
  EXPECT_EQ(vm->type_name(p), "Pair");
  EXPECT_EQ(vm->api_type_name(p), "userdata");
  const Pair* native = vm->userdata(p, type);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->a, 200.0f);
  EXPECT_EQ(native->b, 100.0f);
  EXPECT_EQ(vm->to_string(p).value_or(""), "pair 200 100");
}

TEST_F(InlineUserdataTest, NativeMadeValuesReachScriptsWithTheirData) {
  auto made = vm->new_userdata(type, Pair{3, 4});
  ASSERT_TRUE(made);
  ASSERT_TRUE(vm->set(vm->globals(), Value::string("given"), *made));
  EXPECT_EQ(run("return given.a + given.b").as_number(), 7);
  EXPECT_EQ(run("return typeof(given) .. ' ' .. type(given) .. ' ' .. tostring(getmetatable(given))").as_string(),
            "Pair userdata false");
  // Fields are reached only through the metatable: a field's plain name
  // and numbers give nothing.
  EXPECT_TRUE(run("return given.c").is_nil());
  // A number key also ends in the builder's __index, which answers nil for keys other than "a" and
  // "b".
  EXPECT_TRUE(run("return given[1]").is_nil());
  EXPECT_EQ(run("local p = make() return typeof(p) .. ' ' .. tostring(p.a + p.b)").as_string(), "Pair 11");
}

TEST_F(InlineUserdataTest, VectorsStayVectorsAndRefusalsComeFromTheNatives) {
  Value v = run("return vector.create(1, 2, 3)");
  EXPECT_EQ(v.kind(), Kind::Vector);
  EXPECT_EQ(vm->userdata(v, type), nullptr);
  EXPECT_EQ(run("return tostring(isvec(vector.create(1, 2, 3))) .. tostring(isvec(pair(1, 2)))").as_string(),
            "truefalse");
  EXPECT_EQ(run("local ok, e = pcall(vector.magnitude, pair(1, 2)) return e").as_string(),
            "[string \"t.luau\"]:1: invalid argument #1 to 'magnitude' (vector expected, got Pair)");
  EXPECT_EQ(run("local ok, e = pcall(pairs, pair(1, 2)) return e").as_string(),
            "[string \"t.luau\"]:1: bad argument #1 to 'pairs' (table expected, got userdata)");
  // run() would record the expected error as a test failure, so the script is loaded and called
  // directly. 'x' is not a number, so pair passes it to refuse, which names the type of argument
  // 1.
  auto fn = vm->load("t.luau", "return pair('x', 1)");
  ASSERT_TRUE(fn);
  auto r = vm->call(*fn);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("a pair needs numbers, got string"), std::string::npos) << r.error().text();
}

TEST_F(InlineUserdataTest, FieldsThatDoNotMatchTheNativeTypeAreRefused) {
  // One float makes 4 bytes against the 8 of Pair, so the definition fails before a type exists.
  auto wrong = vm->define_inline_userdata<Pair>("Wrong", "float \xff" "a;", "return {}, nil", {});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().text().find("size"), std::string::npos) << wrong.error().text();
}

}  // namespace
}  // namespace hv::luau
