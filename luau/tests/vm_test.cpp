// The facade the script host uses: chunks and environments, protected calls
// and error kinds, natives, userdata types, records, values, the number
// metatable, frozen tables through the raw operations, output.

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "luau/vm/vm.h"

namespace hv::luau {
namespace {

// Gives each test a VM of its own and two ways to run a script on it: one for scripts that must
// succeed, one for scripts that must fail. GoogleTest builds a new fixture object per test, so
// globals, metatables, userdata types and records that one test installs never reach another.
// Natives are put into the VM's globals with raw_set, and a later chunk loaded without an
// environment finds them there.
class VmTest : public ::testing::Test {
 protected:
  // Vm::create can fail, and a fatal assertion here makes GoogleTest skip the test body, so no
  // test dereferences an empty vm.
  void SetUp() override {
    auto v = Vm::create();
    ASSERT_TRUE(v) << v.error().text();
    vm.emplace(std::move(*v));
  }

  // Loads and calls one chunk and returns all its results. The chunk is named test.luau, which
  // shows up in messages as [string "test.luau"]. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value. On failure the result is an empty vector, so callers
  // assert the size before they index. A nil env means the VM's own globals.
  std::vector<Value> run(const std::string& source, const Value& env = {}) {
    auto fn = vm->load("test.luau", source, env);
    EXPECT_TRUE(fn) << fn.error().text();
    if (!fn) return {};
    auto r = vm->call(*fn);
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : std::vector<Value>{};
  }

  // Returns the error whether the source fails to load or fails when called, so a test that cares
  // which one it got has to check the kind. A script that succeeds fails the test and gives a
  // blank VmError.
  VmError fail(const std::string& source) {
    auto fn = vm->load("test.luau", source);
    if (!fn) return fn.error();
    auto r = vm->call(*fn);
    EXPECT_FALSE(r) << source;
    return r ? VmError{} : r.error();
  }

  // Empty until SetUp fills it. Values are locals of the test body, so they are gone before the
  // fixture destroys the VM they refer to.
  std::optional<Vm> vm;
};

TEST_F(VmTest, ChunksReturnValuesOfEveryKind) {
  // coroutine.create(print) makes a thread that is never resumed, so nothing is printed; only its
  // kind matters here.
  auto r = run("return nil, true, 2.5, 'text', vector.create(1, 2, 3), {}, print, coroutine.create(print), "
               "buffer.fromstring('ab')");
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0].kind(), Kind::Nil);
  EXPECT_TRUE(r[1].as_bool());
  EXPECT_EQ(r[2].as_number(), 2.5);
  EXPECT_EQ(r[3].as_string(), "text");
  EXPECT_EQ(r[4].as_vector(), (Vec3{1, 2, 3}));
  EXPECT_EQ(r[5].kind(), Kind::Table);
  EXPECT_EQ(r[6].kind(), Kind::Function);
  EXPECT_EQ(r[7].kind(), Kind::Thread);
  EXPECT_EQ(r[8].kind(), Kind::Buffer);
  EXPECT_EQ(vm->buffer_bytes(r[8]), "ab");
  EXPECT_EQ(vm->type_name(r[4]), "vector");
  EXPECT_EQ(vm->type_name(r[8]), "buffer");
}

TEST_F(VmTest, ValuesGoBackIntoScripts) {
  // Arguments given to call arrive as the chunk's varargs, in order. Interpolation turns each into
  // text, so a single string comparison checks all four.
  auto fn = vm->load("args.luau", "local a, b, c, d = ... return `{a} {b} {c.x} {typeof(d)}`");
  ASSERT_TRUE(fn);
  Value t = vm->new_table();
  ASSERT_TRUE(vm->raw_set(t, Value::string("x"), Value::number(7)));
  std::vector<Value> args{Value::number(1.5), Value::string("s"), t, Value::vector({1, 2, 3})};
  auto r = vm->call(*fn, args);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)[0].as_string(), "1.5 s 7 vector");
}

TEST_F(VmTest, KeysThatCannotHoldAValueAreRefused) {
  Value t = vm->new_table();
  // The NaN sits in the second component below and in the first one for set, so a check that
  // looked at a single component would not pass both.
  const float nan = std::nanf("");
  struct Case {
    Value key;
    const char* message;
  };
  const Case cases[] = {
      {Value(), "table index is nil"},
      {Value::number(std::nan("")), "table index is NaN"},
      {Value::vector({1, nan, 0}), "table index contains NaN"},
  };
  for (const Case& c : cases) {
    // A NaN is not equal to itself, so an entry stored under it could never be found again; the
    // write has to be refused instead of being lost.
    auto raw = vm->raw_set(t, c.key, Value::number(1));
    ASSERT_FALSE(raw) << c.message;
    EXPECT_EQ(raw.error().text(), c.message);
  }
  // set is the route that honours metamethods. Its error is only searched for the message, while
  // raw_set must give exactly the message and nothing else.
  auto set = vm->set(t, Value::vector({nan, 0, 0}), Value::number(1));
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().text().find("table index contains NaN"), std::string::npos);
  // A vector without NaN is an ordinary key, so the refusals above are about the NaN and not about
  // vectors.
  EXPECT_TRUE(vm->raw_set(t, Value::vector({1, 2, 3}), Value::number(1)));
}

TEST_F(VmTest, EnvironmentsKeepGlobalsApart) {
  Value env_a = vm->new_table();
  Value env_b = vm->new_table();
  // Each environment falls back to the VM's globals for the library.
  Value meta = vm->new_table();
  // Only __index is set, so the fallback works for reads alone. Assignments to new names stay in
  // the environment, which is why both environments can share this metatable.
  ASSERT_TRUE(vm->raw_set(meta, Value::string("__index"), vm->globals()));
  ASSERT_TRUE(vm->set_metatable(env_a, meta));
  ASSERT_TRUE(vm->set_metatable(env_b, meta));
  run("score = 10", env_a);
  // score is missing from env_b and from the globals behind it, so it reads as nil, while math is
  // found through the fallback.
  auto r = run("return score, math.floor(2.5)", env_b);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].is_nil());
  EXPECT_EQ(r[1].as_number(), 2);
  EXPECT_EQ(vm->raw_get(env_a, Value::string("score")).as_number(), 10);
  // Shows that the write in env_a did not pass through to the shared globals, which would have
  // made score visible to every environment.
  EXPECT_TRUE(vm->raw_get(vm->globals(), Value::string("score")).is_nil());
}

TEST_F(VmTest, GlobalLookupFallsBackToTheNativeOnlyForMissingNames) {
  int misses = 0;
  // The lookup value serves as __index: it answers from the given table and calls the native only
  // when the name is absent there. The native gets the missing name as argument 1, not as argument
  // 2 as a plain __index function would.
  auto lookup = vm->new_global_lookup(vm->globals(), [&](Call& c) -> VmResult<int> {
    ++misses;
    auto name = c.string(1);
    return vm_fail("unknown variable " + std::string(name ? *name : "?"));
  });
  ASSERT_TRUE(lookup) << lookup.error().text();
  Value env = vm->new_table();
  Value meta = vm->new_table();
  ASSERT_TRUE(vm->raw_set(meta, Value::string("__index"), *lookup));
  ASSERT_TRUE(vm->set_metatable(env, meta));
  // math is not in env, so every pass resolves it through the lookup. The sum of floor(i / 2) for
  // i from 1 to 1000 is 1000 * 1000 / 4 = 250000, and misses must still be 0 afterwards.
  auto r = run("local s = 0 for i = 1, 1000 do s += math.floor(i / 2) end return s", env);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].as_number(), 250000);
  EXPECT_EQ(misses, 0);
  auto fn = vm->load("test.luau", "local x = 1\nreturn raycst(x)", env);
  ASSERT_TRUE(fn);
  auto e = vm->call(*fn);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text(), "[string \"test.luau\"]:2: unknown variable raycst");
  EXPECT_EQ(misses, 1);
}

TEST_F(VmTest, RuntimeErrorsCarryLocationAndCallStack) {
  VmError e = fail("local function inner()\n  error('boom')\nend\nlocal function outer() inner() end\nouter()");
  EXPECT_EQ(e.kind, VmError::Kind::Runtime);
  EXPECT_TRUE(e.text().starts_with("[string \"test.luau\"]:2: boom\nstack traceback:\n")) << e.text();
  EXPECT_NE(e.text().find("[string \"test.luau\"]:2 function inner"), std::string::npos) << e.text();
  EXPECT_NE(e.text().find("[string \"test.luau\"]:4 function outer"), std::string::npos) << e.text();
}

TEST_F(VmTest, NativeFailuresAreHostFunctionErrors) {
  // A failure returned by a native reaches the host with kind HostFunction: cause holds the
  // native's own error and stack holds where the script was.
  auto fn = vm->new_function("explode", [](Call&) -> VmResult<int> { return vm_fail("no fuel"); });
  ASSERT_TRUE(fn);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("explode"), *fn));
  VmError e = fail("local x = 1\n\nexplode()");
  ASSERT_EQ(e.kind, VmError::Kind::HostFunction);
  ASSERT_TRUE(e.cause);
  EXPECT_EQ(e.cause->text(), "no fuel");
  EXPECT_NE(e.stack.find("[string \"test.luau\"]:3"), std::string::npos) << e.stack;
  EXPECT_EQ(e.text(), "[string \"test.luau\"]:3: no fuel");
  // Scripts can catch it and read its text.
  auto r = run("local ok, err = pcall(explode) return ok, tostring(err), typeof(err)");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_FALSE(r[0].as_bool());
  EXPECT_EQ(r[1].as_string(), "[string \"test.luau\"]:1: no fuel");
  EXPECT_EQ(r[2].as_string(), "error");
}

TEST_F(VmTest, HostErrorWithLocatedCauseKeepsIt) {
  VmError cause = VmError::runtime("[string \"a.luau\"]:9: inner");
  // The stack offers b.luau:3, but the cause already begins with a location. That one is nearer to
  // the failure, so it stays and no second prefix is added.
  VmError e = VmError::host_function(cause, "[string \"b.luau\"]:3 function f\n");
  EXPECT_EQ(e.text(), "[string \"a.luau\"]:9: inner");
  // The inner error has an empty stack and adds no location, so the outer stack supplies it: deep
  // becomes [string "c"]:1: deep, with one prefix for two levels of wrapping.
  VmError nested = VmError::host_function(VmError::host_function(VmError::runtime("deep"), ""), "[string \"c\"]:1\n");
  EXPECT_EQ(nested.text(), "[string \"c\"]:1: deep");
  // A stack without a recognisable location adds nothing to the message.
  EXPECT_EQ(VmError::host_function(VmError::runtime("plain"), "no location here").text(), "plain");
}

// A native called inside a coroutine reads its arguments from that
// coroutine and gives its values to it, whichever way it pushes them.
TEST_F(VmTest, NativesInsideCoroutinesReturnTheirOwnValues) {
  auto table = vm->new_function("table_of", [](Call& c) -> VmResult<int> {
    Value t = c.vm().new_table(1, 0);
    if (auto r = c.vm().raw_set(t, Value::number(1), Value::string("made")); !r) return std::unexpected(r.error());
    if (auto r = c.vm().raw_set(t, Value::number(2), c.arg(1)); !r) return std::unexpected(r.error());
    c.push(t);
    c.push(Value::string("text"));
    c.push(Value::vector({1, 2, 3}));
    // The count returned must match the number of values pushed; the script receives them in push
    // order as t, s and v.
    return 3;
  });
  ASSERT_TRUE(table);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("table_of"), *table));
  // The table passed to table_of comes back as t[2], which proves where the argument was read. The
  // local a must still be 'arg' afterwards, which shows that the pushes did not disturb the
  // coroutine's own values.
  auto r = run(
      "local co = coroutine.wrap(function(a) local t, s, v = table_of({}) return t[1], s, v.y, a, type(t[2]) end)\n"
      "return co('arg')");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].as_string(), "made");
  EXPECT_EQ(r[1].as_string(), "text");
  EXPECT_EQ(r[2].as_number(), 2);
  EXPECT_EQ(r[3].as_string(), "arg");
  EXPECT_EQ(r[4].as_string(), "table") << "the native read its argument from the coroutine";
}

// Natives made one per use (as a method value read from an object is) keep
// their own captured state, and every native reads as a built-in.
TEST_F(VmTest, NativesMadePerUseKeepTheirOwnState) {
  auto maker = vm->new_function("bound", [](Call& c) -> VmResult<int> {
    double x = c.number(1).value_or(0);
    // x is captured by value because the new function is called after the call that made it has
    // returned.
    auto f = c.vm().new_function("get", [x](Call& inner) -> VmResult<int> {
      inner.push_number(x + inner.number(1).value_or(0));
      return 1;
    });
    if (!f) return std::unexpected(f.error());
    c.push(*f);
    return 1;
  });
  ASSERT_TRUE(maker);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("bound"), *maker));
  auto r = run(
      "local s = 0\n"
      "for i = 1, 2000 do s += bound(i)(0.5) end\n"
      "local f, g = bound(1), bound(2)\n"
      "local envok = pcall(setfenv, f, {})\n"
      "return s, f(0) + g(0), debug.info(f, 's'), typeof(f), f ~= g, f(0), envok, getfenv(f) == _G");
  ASSERT_EQ(r.size(), 8u);
  // The numbers 1 to 2000 add up to 2001000, and the 0.5 passed to each of the 2000 calls adds
  // 1000. A native that picked up another one's x would change the sum.
  EXPECT_EQ(r[0].as_number(), 2000 * 2001 / 2 + 1000);
  EXPECT_EQ(r[1].as_number(), 3);
  EXPECT_EQ(r[2].as_string(), "[C]");
  EXPECT_EQ(r[3].as_string(), "function");
  EXPECT_TRUE(r[4].as_bool());
  // f still answers 1 after g was made and called, and after the attempt to change its
  // environment.
  EXPECT_EQ(r[5].as_number(), 1);
  EXPECT_FALSE(r[6].as_bool());  // a built-in's environment cannot be changed
  EXPECT_TRUE(r[7].as_bool());
  // Their boxes go with them.
  auto before = vm->memory_used();
  run("for i = 1, 5000 do local _ = bound(i) end");
  vm->collect_garbage();
  EXPECT_LT(vm->memory_used(), before + 64 * 1024);
}

TEST_F(VmTest, ArgumentConversionErrorsNameThePosition) {
  auto fn = vm->new_function("needs_text", [](Call& c) -> VmResult<int> {
    // text accepts strings and numbers, and an integral number is written without a fraction: 5
    // becomes "5", not "5.0". Its error already names the argument position, so the native just
    // passes it on.
    auto t = c.text(1);
    if (!t) return std::unexpected(t.error());
    c.push_string(*t + "!");
    return 1;
  });
  ASSERT_TRUE(fn);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("needs_text"), *fn));
  auto r = run("return needs_text(5), needs_text(2.5), needs_text('s')");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].as_string(), "5!");
  EXPECT_EQ(r[1].as_string(), "2.5!");
  EXPECT_EQ(r[2].as_string(), "s!");
  VmError e = fail("needs_text()");
  ASSERT_EQ(e.kind, VmError::Kind::HostFunction);
  ASSERT_TRUE(e.cause);
  // An argument that was not passed is reported as nil. The cause has no script location; that
  // part is kept in the stack.
  EXPECT_EQ(e.cause->text(), "bad argument #1: error converting Lua nil to String (expected string or number)");
  e = fail("needs_text({})");
  EXPECT_EQ(e.cause->text(), "bad argument #1: error converting Lua table to String (expected string or number)");
}

TEST_F(VmTest, ApiTypeNamesTellIntegersFromNumbers) {
  std::vector<std::string> names;
  // Returns no results; the names leave through the captured vector, in argument order, with
  // positions counted from 1.
  auto fn = vm->new_function("kinds", [&](Call& c) -> VmResult<int> {
    for (int i = 1; i <= c.count(); ++i) names.push_back(c.api_type_name(i));
    return 0;
  });
  ASSERT_TRUE(fn);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("kinds"), *fn));
  // Only 5 counts as an integer. 5.5 has a fraction, -0 would lose its sign, 0/0 is NaN, and 2^63
  // is one more than the largest signed 64-bit integer.
  run("kinds(5, 5.5, -0, 0/0, 2^63, nil, 'x', {}, vector.zero, buffer.create(1), print)");
  EXPECT_EQ(names, (std::vector<std::string>{"integer", "number", "number", "number", "number", "nil", "string",
                                               "table", "vector", "buffer", "function"}));
}

TEST_F(VmTest, NativesReadArgumentsAndPushResults) {
  auto fn = vm->new_function("sum3", [](Call& c) -> VmResult<int> {
    auto v = c.vector(1);
    if (!v) return vm_fail("expected a vector");
    c.push_number(double(v->x + v->y + v->z));
    // The components are pushed in reverse so that v.x reads 3. Had the script got its own
    // argument back, it would read 1.
    c.push(Value::vector({v->z, v->y, v->x}));
    return 2;
  });
  ASSERT_TRUE(fn);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("sum3"), *fn));
  auto r = run("local s, v = sum3(vector.create(1, 2, 3)) return s, v.x");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].as_number(), 6);
  EXPECT_EQ(r[1].as_number(), 3);
}

// Counts its own destruction through a pointer, so a test can tell when the collector has
// destroyed the object held in a userdata.
struct Counter {
  int value = 0;
  int* destroyed = nullptr;
  ~Counter() {
    if (destroyed) ++*destroyed;
  }
  Counter(int v, int* d) : value(v), destroyed(d) {}
  // Takes the pointer away from the source, so destroying a moved-from temporary is not counted.
  // Declaring this constructor also removes the implicit copy, so two objects never count for the
  // same value.
  Counter(Counter&& o) noexcept : value(o.value), destroyed(o.destroyed) { o.destroyed = nullptr; }
};

TEST_F(VmTest, UserdataTypesHaveTagsMetamethodsAndDestructors) {
  int destroyed = 0;
  // Declared before it is defined because the __index handler captures it by reference. The
  // handler runs only after the assignment, when type holds its real tag.
  UserdataType<Counter> type;
  type = vm->define_userdata<Counter>(
      "Counter", {{"__index", [&](Call& c) -> VmResult<int> {
                     // Asking with a type gives null for values of another type, so the handler
                     // has to check before it reads the field.
                     Counter* self = c.userdata(1, type);
                     if (!self) return vm_fail("not a counter");
                     if (c.string(2) == "value") {
                       c.push_number(self->value);
                       return 1;
                     }
                     c.push_nil();
                     return 1;
                   }}});
  struct Other {};
  auto other = vm->define_userdata<Other>("Other", {});
  EXPECT_NE(type.tag, other.tag);
  {
    // The inner scope ends the lives of u, fn and r before the collection below. A Value still
    // held by the host would keep the userdata alive.
    auto u = vm->new_userdata(type, Counter(41, &destroyed));
    ASSERT_TRUE(u);
    EXPECT_EQ(vm->userdata(*u, type)->value, 41);
    EXPECT_EQ(vm->userdata(*u, other), nullptr);
    auto fn = vm->load("u.luau", "local c = ... return c.value + 1, typeof(c), type(c)");
    ASSERT_TRUE(fn);
    auto r = vm->call(*fn, std::vector<Value>{*u});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)[0].as_number(), 42);
    // typeof gives the name the type was defined with, while type gives the general userdata.
    EXPECT_EQ((*r)[1].as_string(), "Counter");
    EXPECT_EQ((*r)[2].as_string(), "userdata");
  }
  vm->collect_garbage();
  // Exactly one: the temporary Counter that was moved into the userdata does not count.
  EXPECT_EQ(destroyed, 1);
}

// A host vector type mixes with the built-in vector in arithmetic: whichever
// side it is on, its own metamethods decide.
TEST_F(VmTest, HostTypesTakePartInVectorArithmetic) {
  UserdataType<Vec3> type;
  // Reads operand i as a built-in vector first and as the host type second, and is empty for
  // anything else. It lets one handler serve both orders of operands.
  auto operand = [&](Call& c, int i) -> std::optional<Vec3> {
    if (auto v = c.vector(i)) return v;
    if (Vec3* u = c.userdata(i, type)) return *u;
    return std::nullopt;
  };
  // Builds the handler for addition (sign 1) or subtraction (sign -1). sign is captured by value
  // because the parameter is gone when the handler runs; operand and type are captured by
  // reference and live as long as the test body.
  auto binary = [&](float sign) {
    return [&, sign](Call& c) -> VmResult<int> {
      auto a = operand(c, 1), b = operand(c, 2);
      // If the first operand was read, the second is the one at fault, and the other way round; if
      // neither was read, the first is named.
      if (!a || !b) return vm_fail("expected a vec3, got " + c.api_type_name(a ? 2 : 1));
      auto r = c.vm().new_userdata(type, Vec3{a->x + sign * b->x, a->y + sign * b->y, a->z + sign * b->z});
      if (!r) return std::unexpected(r.error());
      c.push(*r);
      return 1;
    };
  };
  type = vm->define_userdata<Vec3>("V3", {{"__add", binary(1)},
                                          {"__sub", binary(-1)},
                                          {"__index", [&](Call& c) -> VmResult<int> {
                                             Vec3* self = c.userdata(1, type);
                                             auto key = c.string(2);
                                             if (!self || !key || key->size() != 1) {
                                               c.push_nil();
                                               return 1;
                                             }
                                             c.push_number((*key)[0] == 'x' ? self->x : (*key)[0] == 'y' ? self->y : self->z);
                                             return 1;
                                           }}});
  auto u = vm->new_userdata(type, Vec3{10, 20, 30});
  ASSERT_TRUE(u);
  struct Case {
    const char* expression;
    const char* want;
  };
  // h is 10, 20, 30. Subtraction shows that the operands keep their order: 1 - 10 = -9 with the
  // vector on the left, 10 - 1 = 9 with it on the right. Each result starts with V3, so it is a
  // host value whichever side h is on.
  const Case cases[] = {
      {"vector.create(1, 2, 3) + h", "V3 11 22 33"},
      {"h + vector.create(1, 2, 3)", "V3 11 22 33"},
      {"vector.create(1, 2, 3) - h", "V3 -9 -18 -27"},
      {"h - vector.create(1, 2, 3)", "V3 9 18 27"},
      {"h + h", "V3 20 40 60"},
  };
  for (const Case& c : cases) {
    auto fn = vm->load("mix.luau", std::string("local h = ... local r = ") + c.expression +
                                       " return `{typeof(r)} {r.x} {r.y} {r.z}`");
    ASSERT_TRUE(fn) << fn.error().text();
    auto r = vm->call(*fn, std::vector<Value>{*u});
    ASSERT_TRUE(r) << c.expression << ": " << r.error().text();
    EXPECT_EQ((*r)[0].as_string(), c.want) << c.expression;
  }
  // Without a handler of its own the host value leaves the built-in error.
  auto fn = vm->load("mix.luau", "local h = ... return vector.create(1, 2, 3) * h");
  ASSERT_TRUE(fn);
  auto r = vm->call(*fn, std::vector<Value>{*u});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("attempt to perform arithmetic (mul) on vector and V3"), std::string::npos)
      << r.error().text();
  // Equality across the two kinds is false, never an error.
  fn = vm->load("mix.luau", "local h = ... return vector.create(10, 20, 30) == h, h == vector.create(10, 20, 30)");
  ASSERT_TRUE(fn);
  r = vm->call(*fn, std::vector<Value>{*u});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)[0].as_bool());
  EXPECT_FALSE((*r)[1].as_bool());
}

// The host's buffers do not depend on what scripts did to the globals.
TEST_F(VmTest, NewBuffersIgnoreTheScriptsGlobals) {
  // Both the function and the library are replaced, so a new_buffer that looked up
  // buffer.fromstring in the globals would fail or get a string back.
  run("buffer.fromstring = function() return 'not a buffer' end buffer = nil");
  // The length is given explicitly because the bytes contain a zero, at which a plain C string
  // would end.
  Value b = vm->new_buffer(std::string_view("a\0b", 3));
  ASSERT_EQ(b.kind(), Kind::Buffer);
  EXPECT_EQ(vm->buffer_bytes(b), std::string_view("a\0b", 3));
}

// A kept value is one per key while scripts hold it, never kept alive by
// being kept, and keys a double cannot hold exactly are never shared.
TEST_F(VmTest, KeptUserdataIsOnePerKeyWhileHeld) {
  // serial is the number of the request that supplied the value, so a script can tell a kept
  // object from a newly made one.
  struct Made {
    uint64_t key = 0;
    int serial = 0;
  };
  UserdataType<Made> type;
  type = vm->define_userdata<Made>("Made", {{"__index", [&](Call& c) -> VmResult<int> {
                                               c.push_number(c.userdata(1, type)->serial);
                                               return 1;
                                             }}});
  int made = 0;
  auto get = vm->new_function("get", [&](Call& c) -> VmResult<int> {
    const auto key = static_cast<uint64_t>(*c.number(1));
    // A new Made is built for every request, but if one is already kept under this key, the kept
    // one is pushed and the new one is not used.
    auto pushed = c.push_kept_userdata(type, key, Made{key, made + 1});
    if (!pushed) return std::unexpected(pushed.error());
    ++made;  // counts the values asked for, kept or not
    return 1;
  });
  ASSERT_TRUE(get);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("get"), *get));

  // get(1) stores serial 1, the second request gets that same object back, and get(2) is the third
  // request, so C has serial 3. The globals A, B and C keep the objects alive.
  auto r = run("A = get(1) B = get(1) C = get(2) return rawequal(A, B), rawequal(A, C), A.serial, B.serial, C.serial");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(r[0].as_bool());
  EXPECT_FALSE(r[1].as_bool());
  EXPECT_EQ(r[2].as_number(), 1);
  EXPECT_EQ(r[3].as_number(), 1);
  EXPECT_EQ(r[4].as_number(), 3);

  // This key is 2^53, from which point neighbouring integers can round to the same double. Two
  // different 64-bit keys could then look alike, so each request gets an object of its own. These
  // are requests 4 and 5.
  r = run("return rawequal(get(9007199254740992), get(9007199254740992))");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].as_bool());

  // Both names must be cleared, since they hold the same object. C is left alone, so key 2 must
  // survive the collection.
  run("A, B = nil, nil");
  vm->collect_garbage();
  r = run("return get(1).serial, rawequal(get(2), C)");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].as_number(), 6);  // made anew: the first one was let go
  EXPECT_TRUE(r[1].as_bool());
}

// Values kept outside a call (a table's fields) are the ones calls push,
// whichever made the value first, and holding none lets it go.
TEST_F(VmTest, KeptUserdataIsSharedWithValuesMadeOutsideCalls) {
  int live = 0;  // Named values that count themselves, blocks and copies
  // Counts live instances when given a counter and nothing when given null. The copy constructor
  // goes through the counting one, and declaring it suppresses the implicit move, so each instance
  // with a counter adds one when made and takes one away when destroyed.
  struct Named {
    uint64_t key = 0;
    int* live = nullptr;
    Named(uint64_t k, int* l) : key(k), live(l) {
      if (live) ++*live;
    }
    Named(const Named& o) : Named(o.key, o.live) {}
    ~Named() {
      if (live) --*live;
    }
  };
  auto type = vm->define_userdata<Named>("Named", {});
  auto get = vm->new_function("get", [&](Call& c) -> VmResult<int> {
    const auto key = static_cast<uint64_t>(*c.number(1));
    // The value offered from inside a call has no counter, so live changes only through values
    // offered from outside.
    auto pushed = c.push_kept_userdata(type, key, Named{key, nullptr});
    if (!pushed) return std::unexpected(pushed.error());
    return 1;
  });
  ASSERT_TRUE(get);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("get"), *get));

  // Made outside first, then asked for by a call; and the other way round.
  auto outside = vm->kept_userdata(type, 1, Named{1, &live});
  ASSERT_TRUE(outside);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("Out"), *outside));
  // Here the script's call makes the value for key 2 first, and the request from outside that
  // follows has to find it.
  run("In = get(2)");
  auto again = vm->kept_userdata(type, 2, Named{2, nullptr});
  ASSERT_TRUE(again);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("Again"), *again));
  auto same = vm->kept_userdata(type, 1, Named{1, &live});
  ASSERT_TRUE(same);
  EXPECT_TRUE(vm->raw_equal(*outside, *same));
  auto r = run("return rawequal(Out, get(1)), rawequal(In, Again), rawequal(Out, In)");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(r[0].as_bool());
  EXPECT_TRUE(r[1].as_bool());
  EXPECT_FALSE(r[2].as_bool());
  // The second request for key 1 also built a Named with a counter, but it was not kept and its
  // destruction brought the count back to 1.
  EXPECT_EQ(live, 1);  // one block for key 1, however often it was asked for

  // Once neither the host nor a script holds it, it goes, and a new value
  // is made and kept.
  outside = Value();
  same = Value();
  run("Out = nil");
  vm->collect_garbage();
  EXPECT_EQ(live, 0);
  auto fresh = vm->kept_userdata(type, 1, Named{1, &live});
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("Fresh"), *fresh));
  r = run("return rawequal(Fresh, get(1))");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].as_bool());
}

// Scripts neither see nor change a host type's metatable; its collector
// hook, reached from the host, leaves alone userdata it did not make.
TEST_F(VmTest, HostUserdataMetatablesAreOutOfReach) {
  int destroyed = 0;
  auto type = vm->define_userdata<Counter>("Counter", {});
  auto u = vm->new_userdata(type, Counter(7, &destroyed));
  ASSERT_TRUE(u);
  // Also returns a buffer and a proxy userdata, two objects that define_userdata did not make, for
  // the collector hook test below.
  auto fn = vm->load("u.luau",
                     "local c = ... local ok = pcall(setmetatable, c, {}) "
                     "return getmetatable(c), ok, typeof(c), buffer.create(64), newproxy(true)");
  ASSERT_TRUE(fn);
  auto r = vm->call(*fn, std::vector<Value>{*u});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 5u);
  // The script sees false in place of the metatable, and setmetatable on the userdata raises an
  // error, so ok is false as well.
  EXPECT_EQ((*r)[0].kind(), Kind::Boolean);
  EXPECT_FALSE((*r)[0].as_bool());
  EXPECT_FALSE((*r)[1].as_bool());
  EXPECT_EQ((*r)[2].as_string(), "Counter");

  // The host can fetch the metatable by the type's tag and so gets at the hook, which scripts
  // cannot.
  Value gc = vm->raw_get(vm->userdata_metatable(type.tag), Value::string("__gc"));
  ASSERT_EQ(gc.kind(), Kind::Function);
  for (const Value& other : {(*r)[3], (*r)[4]}) {
    auto g = vm->call(gc, std::vector<Value>{other});
    EXPECT_TRUE(g) << g.error().text();
  }
  // The hook took the buffer without an error and left it intact; the Counter was neither
  // destroyed nor changed either.
  EXPECT_EQ(vm->buffer_bytes((*r)[3])->size(), 64u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(vm->userdata(*u, type)->value, 7);
}

TEST_F(VmTest, RecordsAreOnePerType) {
  struct Budget {
    int ops = 5;
  };
  struct Host {
    std::string name = "h";
  };
  // Records are looked up by their C++ type alone, and a type that was never set gives null.
  EXPECT_EQ(vm->record<Budget>(), nullptr);
  vm->set_record(std::make_shared<Budget>());
  vm->set_record(std::make_shared<Host>());
  ASSERT_NE(vm->record<Budget>(), nullptr);
  EXPECT_EQ(vm->record<Budget>()->ops, 5);
  EXPECT_EQ(vm->record<Host>()->name, "h");
  // Taking a record hands it to the caller and empties the slot for that type; records of other
  // types stay.
  auto taken = vm->take_record<Budget>();
  ASSERT_TRUE(taken);
  EXPECT_EQ(vm->record<Budget>(), nullptr);
  EXPECT_NE(vm->record<Host>(), nullptr);
}

TEST_F(VmTest, NumberMetatableGivesNumbersMethods) {
  auto r = run("return setmetatable({}, {__index = function(n, k) return function() return math.abs(n) end end, "
               "__metatable = false})");
  ASSERT_EQ(r.size(), 1u);
  // The script built the table; install its metatable for numbers.
  Value mt = vm->get_metatable(r[0]);
  vm->set_number_metatable(mt);
  // The dot call passes no argument, so -3 can come only from the closure that __index returned
  // after it was given the number.
  auto out = run("local n = -3 return n.abs(), getmetatable(5)");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].as_number(), 3);
  EXPECT_FALSE(out[1].truthy());
}

// A number metatable whose __index refuses unknown names at level 2: the
// message points at the script line that read the field, also when that
// code has been compiled, and methods read with a colon get the number.
TEST_F(VmTest, NumberMethodErrorsPointAtTheReadingLine) {
  auto r = run(
      "local mt = {__metatable = false}\n"
      "mt.__index = function(n, k)\n"
      "  if k == 'max' then return function(o) return math.max(n, o) end end\n"
      "  error('a number has no method ' .. tostring(k), 2)\n"
      "end\n"
      "return mt");
  ASSERT_EQ(r.size(), 1u);
  vm->set_number_metatable(r[0]);
  // With a dot, o is 9 and max(4, 9) is 9. With a colon, x itself is passed as o, so max(4, 4) is
  // 4.
  auto methods = run("local x = 4 return x.max(9), x:max()");
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0].as_number(), 9);
  EXPECT_EQ(methods[1].as_number(), 4);
  // The second script reads i.foo only when i is 500, because or stops earlier passes at i < 500.
  // The error therefore comes after many passes through the same line.
  for (const char* source : {"local n = 5\nlocal f = n.foo\nreturn f",
                             "local s = 0\nfor i = 1, 500 do s += i end\nfor i = 1, 500 do local _ = (i < 500) or i.foo end"}) {
    VmError e = fail(source);
    EXPECT_TRUE(e.text().starts_with("[string \"test.luau\"]:")) << e.text();
    EXPECT_NE(e.text().find("a number has no method foo"), std::string::npos) << e.text();
    EXPECT_EQ(e.text().substr(0, e.text().find("a number")),
              std::string(source).find("i.foo") != std::string::npos ? "[string \"test.luau\"]:3: "
                                                                      : "[string \"test.luau\"]:2: ")
        << e.text();
  }
  // A nil Value removes the metatable again, so numbers are back to having none.
  vm->set_number_metatable(Value());
  auto plain = run("return getmetatable(1)");
  EXPECT_TRUE(plain[0].is_nil());
}

TEST_F(VmTest, RawOperationsSeeThroughFrozenTables) {
  auto r = run("return table.freeze({10, 20, name = 'n'})");
  ASSERT_EQ(r.size(), 1u);
  Value t = r[0];
  EXPECT_TRUE(vm->is_frozen(t));
  // raw_len counts only the list entries 10 and 20. The walk below also meets name, which makes 3
  // pairs.
  EXPECT_EQ(vm->raw_len(t), 2u);
  EXPECT_EQ(vm->raw_get(t, Value::number(2)).as_number(), 20);
  EXPECT_EQ(vm->raw_get(t, Value::string("name")).as_string(), "n");
  // Raw access skips metamethods but not the frozen flag, so the write fails with an error and the
  // table stays as it was.
  auto w = vm->raw_set(t, Value::string("x"), Value::number(1));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text(), "attempt to modify a readonly table");
  int pairs = 0;
  Value key;
  // A nil key starts the walk and an empty result ends it. Each step continues from the key of the
  // step before.
  while (auto kv = vm->next(t, key)) {
    key = kv->first;
    ++pairs;
  }
  EXPECT_EQ(pairs, 3);
}

TEST_F(VmTest, GetAndSetHonourMetamethods) {
  auto r = run("return setmetatable({}, {__index = function(_, k) return k .. '!' end, "
               "__newindex = function(_, k, v) error('refused ' .. k, 0) end})");
  Value t = r[0];
  // The key is absent, so __index is called and its result returned. Nothing is stored, which is
  // why the raw read at the end still finds nil.
  auto got = vm->get(t, Value::string("key"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->as_string(), "key!");
  auto set = vm->set(t, Value::string("k"), Value::number(1));
  ASSERT_FALSE(set);
  // Level 0 tells error to add no location, so the text is exactly what the handler raised.
  EXPECT_EQ(set.error().text(), "refused k");
  EXPECT_TRUE(vm->raw_get(t, Value::string("key")).is_nil());
}

TEST_F(VmTest, ToStringFollowsLuau) {
  // Numbers are printed with enough digits to read back as the same double, so the rounding in 0.1
  // + 0.2 shows.
  EXPECT_EQ(vm->to_string(Value::number(0.1 + 0.2)).value(), "0.30000000000000004");
  EXPECT_EQ(vm->to_string(Value::vector({1, 0.5f, -2})).value(), "1, 0.5, -2");
  auto r = run("return setmetatable({}, {__tostring = function() return 'custom' end})");
  EXPECT_EQ(vm->to_string(r[0]).value(), "custom");
  auto bad = run("return setmetatable({}, {__tostring = function() error('nope', 0) end})");
  // An error raised by a __tostring handler comes back as a failed result instead of escaping into
  // the host.
  auto s = vm->to_string(bad[0]);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "nope");
}

TEST_F(VmTest, PrintGoesToTheSink) {
  std::vector<std::string> lines;
  vm->set_print([&](std::string_view l) { lines.emplace_back(l); });
  // Arguments are joined by tabs and the sink gets each line without a newline. A print without
  // arguments still gives one empty line.
  run("print('a', 1, nil, 0.5, true) print()");
  EXPECT_EQ(lines, (std::vector<std::string>{"a\t1\tnil\t0.5\ttrue", ""}));
}

TEST_F(VmTest, ValuesReleaseTheirReferences) {
  // 2000 tables with room for 64 entries would take far more than the 64 KiB allowed below, which
  // is under 33 bytes per table. A reference leaked by Value would therefore show.
  auto before = vm->memory_used();
  for (int i = 0; i < 2000; ++i) {
    Value t = vm->new_table(64, 0);
    (void)t;
  }
  vm->collect_garbage();
  // Dropped Values let the collector free their tables.
  EXPECT_LT(vm->memory_used(), before + 64 * 1024);
}

TEST_F(VmTest, DebugInfoNamesScriptFunctions) {
  auto r = run("local function walker()\n  return debug.info(1, 'sln')\nend\nreturn walker()");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].as_string(), "[string \"test.luau\"]");
  EXPECT_EQ(r[1].as_number(), 2);
  EXPECT_EQ(r[2].as_string(), "walker");
}

TEST_F(VmTest, GlobalsAreLuausLibrary) {
  // pairs gives no fixed order, so the names are sorted before they are joined. The whole list is
  // compared, so a global that is added or removed fails the test.
  auto r = run("local names = {} for k in pairs(_G) do table.insert(names, k) end table.sort(names) "
               "return table.concat(names, ' ')");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].as_string(),
            "_G _VERSION assert bit32 buffer collectgarbage coroutine debug error gcinfo getfenv getmetatable ipairs "
            "math newproxy next pairs pcall print rawequal rawget rawlen rawset select setfenv setmetatable string "
            "table tonumber tostring type typeof unpack utf8 vector xpcall");
  // Checks the members of five of the libraries in the same way, again as complete sorted lists.
  auto libs = run(
      "local function names(t) local n = {} for k in pairs(t) do table.insert(n, k) end table.sort(n) "
      "return table.concat(n, ' ') end "
      "return names(string), names(table), names(coroutine), names(debug), names(utf8)");
  ASSERT_EQ(libs.size(), 5u);
  EXPECT_EQ(libs[0].as_string(),
            "byte char find format gmatch gsub len lower match pack packsize rep reverse split sub unpack upper");
  EXPECT_EQ(libs[1].as_string(),
            "clear clone concat create find foreach foreachi freeze getn insert isfrozen maxn move pack remove sort "
            "unpack");
  EXPECT_EQ(libs[2].as_string(), "close create isyieldable resume running status wrap yield");
  EXPECT_EQ(libs[3].as_string(), "info traceback");
  EXPECT_EQ(libs[4].as_string(), "char charpattern codepoint codes len offset");
}

}  // namespace
}  // namespace hv::luau
