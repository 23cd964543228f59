#include <gtest/gtest.h>

#include <cmath>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/script/host_records.h"
#include "play/script/script_env.h"
#include "play/script/value_json.h"
#include "play/tests/script_fixture.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

using testing::parse;
std::string compact(const json::Value& v) { return json::to_text(v); }

// ---- environments ---------------------------------------------------------------------

TEST_F(ScriptTest, OneScriptsGlobalsAreInvisibleToAnother) {
  ASSERT_EQ(load("score = 5\nfunction get()\n  return score\nend\n", "scripts/a.luau"), "");
  ASSERT_EQ(load("function get()\n  return score\nend\n", "scripts/b.luau"), "");
  auto a = call("get", {}, "scripts/a.luau");
  ASSERT_TRUE(a && a->has_value());
  EXPECT_EQ((*a)->as_number(), 5);
  EXPECT_EQ(first_line(error_of("get", "scripts/b.luau")), "[string \"scripts/b.luau\"]:2: unknown variable score");
}

TEST_F(ScriptTest, LibraryFunctionsAreSeenThroughTheBaseButAreNoHooks) {
  auto lib = make_script_env(host.vm, std::nullopt);
  ASSERT_TRUE(lib);
  auto chunk = host.vm.load("extensions/x/lib.luau", "function helper() return 7 end\nfunction update() end", *lib);
  ASSERT_TRUE(chunk && host.vm.call(*chunk));
  *host_record(host.vm).env_base.write() = *lib;
  ASSERT_EQ(load("function f()\n  return helper()\nend\n"), "");
  auto r = call("f");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->as_number(), 7);
  EXPECT_FALSE(host.has_function(kName, "helper"));
  EXPECT_FALSE(host.find_script(kName)->has_update);
  auto hook = call("helper");
  ASSERT_TRUE(hook);
  EXPECT_FALSE(hook->has_value());  // not run
  // Globals still come through the base.
  EXPECT_EQ(number("math.floor(1.5)"), 1);
}

TEST_F(ScriptTest, AssigningIndexChangesOnlyAField) {
  ASSERT_EQ(load("__index = function() return 1 end\nfunction f()\n  return missing\nend\n"), "");
  EXPECT_EQ(first_line(error_of("f")), "[string \"scripts/t.luau\"]:3: unknown variable missing");
}

TEST_F(ScriptTest, EnvironmentsShareTheirBase) {
  luau::Vm& vm = host.vm;
  luau::Value base = vm.new_table();
  auto a = make_script_env(vm, base), b = make_script_env(vm, base);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(vm.raw_equal(vm.raw_get(vm.get_metatable(*a), luau::Value::string("__index")), base));
  EXPECT_TRUE(vm.raw_equal(vm.raw_get(vm.get_metatable(*b), luau::Value::string("__index")), base));
  auto c = make_script_env(vm, std::nullopt);
  ASSERT_TRUE(c);
  luau::Value index = vm.raw_get(vm.get_metatable(*c), luau::Value::string("__index"));
  EXPECT_TRUE(vm.raw_equal(index, *vm.get(vm.globals(), luau::Value::string("__halvern_index"))));
}

TEST_F(ScriptTest, AReplacedIndexGlobalFailsEnvironmentsWithoutABase) {
  ASSERT_TRUE(host.vm.set(host.vm.globals(), luau::Value::string("__halvern_index"), luau::Value::number(5)));
  auto env = make_script_env(host.vm, std::nullopt);
  ASSERT_FALSE(env);
  EXPECT_EQ(env.error().text(), "error converting Lua integer to function");
  EXPECT_EQ(load("x = 1"), "scripts/t.luau: error converting Lua integer to function");
}

TEST_F(ScriptTest, TheIndexLookupNamesWhatIsMissing) {
  ASSERT_EQ(load("function f()\n  return __halvern_index(nil, 5)\nend\nfunction g()\n  return __halvern_index(nil, 'print')\nend\n"), "");
  EXPECT_EQ(first_line(error_of("f")), "[string \"scripts/t.luau\"]:2: unknown variable integer");
  auto r = call("g");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->kind(), luau::Kind::Function);
}

// ---- JSON to script values and back -------------------------------------------------------

TEST_F(ScriptTest, JsonRoundTrips) {
  for (const char* text : {"[]", "{}", "[1,2,3]", "{\"a\":[1,{\"b\":true}],\"c\":\"x\"}", "[[],{}]", "-7",
                           "0.5", "\"t\"", "true", "null", "[9007199254740992]", "{\"10\":1,\"2\":2}"}) {
    auto v = json_to_lua(host.vm, parse(text));
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(compact(lua_to_json(host.vm, *v)), text);
  }
}

TEST_F(ScriptTest, JsonNullsLeaveHoles) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"[1,null,3]", "{\"1\":1,\"3\":3}"},
      {"{\"a\":null,\"b\":1}", "{\"b\":1}"},
      {"[null]", "[]"},
  };
  for (const Case& c : cases) {
    auto v = json_to_lua(host.vm, parse(c.in));
    ASSERT_TRUE(v);
    EXPECT_EQ(compact(lua_to_json(host.vm, *v)), c.out) << c.in;
  }
}

TEST_F(ScriptTest, ScriptValuesToJson) {
  struct Case {
    const char* expr;
    const char* json;
  } cases[] = {
      {"{10, 20, nil, 40}", "{\"1\":10,\"2\":20,\"4\":40}"},
      {"{[1] = 1, [3] = 3}", "{\"1\":1,\"3\":3}"},
      {"{1, 2, name = 'x'}", "{\"1\":1,\"2\":2,\"name\":\"x\"}"},
      {"{0.5, 3, 1 / 0, -(0 / 0)}", "[0.5,3,null,null]"},
      {"-0", "-0.0"},
      {"2^53", "9007199254740992"},
      {"{[1.5] = 'a', [-2] = 'b', [true] = 'c'}", "{\"-2\":\"b\",\"1.5\":\"a\",\"true\":\"c\"}"},
      {"vector.create(1, 2.5, 1 / 0)", "[1.0,2.5,null]"},
      {"'\\255ok'", "\"\xEF\xBF\xBDok\""},
      {"(function() local t = {} t.self = t return t end)()", "{\"self\":null}"},
      {"{}", "{}"},
      {"table.freeze({a = 1})", "{\"a\":1}"},
      {"{[setmetatable({}, {__tostring = function() return 'k' end})] = 1, j = 2}", "{\"j\":2,\"k\":1}"},
  };
  for (const Case& c : cases) {
    HookResult r = eval(c.expr);
    ASSERT_TRUE(r && r->has_value()) << c.expr;
    EXPECT_EQ(compact(lua_to_json(host.vm, **r)), c.json) << c.expr;
  }
}

TEST_F(ScriptTest, FunctionsBecomeTheirText) {
  HookResult r = eval("print");
  ASSERT_TRUE(r && r->has_value());
  json::Value v = lua_to_json(host.vm, **r);
  ASSERT_TRUE(v.is_string());
  EXPECT_TRUE(v.as_string().starts_with("function")) << v.as_string();
}

TEST_F(ScriptTest, NestingStopsAt64Tables) {
  HookResult r = eval("(function() local t = {} local top = t for i = 1, 69 do t.n = {} t = t.n end return top end)()");
  ASSERT_TRUE(r && r->has_value());
  json::Value v = lua_to_json(host.vm, **r);
  int depth = 0;
  const json::Value* at = &v;
  while (at->is_object()) {
    ++depth;
    at = at->find("n");
    ASSERT_NE(at, nullptr);
  }
  EXPECT_EQ(depth, 64);
  EXPECT_TRUE(at->is_null());
}

TEST_F(ScriptTest, ScriptObjectsToJson) {
  auto v3 = vec3_value(host.vm, {1.5f, 2, -3});
  auto ent = entity_value(host.vm, 42);
  ASSERT_TRUE(v3 && ent);
  EXPECT_EQ(compact(lua_to_json(host.vm, *v3)), "[1.5,2.0,-3.0]");
  EXPECT_EQ(compact(lua_to_json(host.vm, *ent)), "{\"entity\":42}");
  auto nan = vec3_value(host.vm, {NAN, 0, 0});
  EXPECT_EQ(compact(lua_to_json(host.vm, *nan)), "[null,0.0,0.0]");
  EXPECT_EQ(host.vm.type_name(*v3), "Vec3");
  EXPECT_EQ(host.vm.type_name(*ent), "Entity");
}

TEST_F(ScriptTest, AConversionStopsAfterItsBudget) {
  EXPECT_EQ(ConversionContext{}.budget, 1'000'000u);
  struct Case {
    const char* json;
    std::size_t budget;
    const char* want;
  } cases[] = {
      {"[1,2,3,4,5]", 4, "[1,2,3]"},  // the table itself is one value
      {"[[1,2],[3,4]]", 4, "[[1,2]]"},
      {"{\"a\":1,\"b\":2,\"c\":3}", 3, "2 members"},
      {"[1]", 1, "[]"},
      {"[1]", 0, "null"},
  };
  for (const Case& c : cases) {
    auto v = json_to_lua(host.vm, parse(c.json));
    ASSERT_TRUE(v);
    ConversionContext context;
    context.budget = c.budget;
    json::Value out = lua_to_json(host.vm, *v, context);
    EXPECT_EQ(context.budget, 0u) << c.json;
    if (out.is_object()) { EXPECT_EQ(std::to_string(out.size()) + " members", c.want) << c.json; }
    else EXPECT_EQ(compact(out), c.want) << c.json;
  }
}

TEST_F(ScriptTest, IsSequence) {
  struct Case {
    const char* expr;
    bool want;
  } cases[] = {
      {"{}", false}, {"{1, 2, 3}", true}, {"table.freeze({1, 2})", true}, {"{1, nil, 3}", false}, {"{1, 2, x = 1}", false}, {"{[2] = 1}", false},
  };
  for (const Case& c : cases) {
    HookResult r = eval(c.expr);
    ASSERT_TRUE(r && r->has_value());
    EXPECT_EQ(is_sequence(host.vm, **r), c.want) << c.expr;
  }
}

TEST_F(ScriptTest, ScriptBindingOfAnEntity) {
  host.state->write()->entity_scripts[7] = EntityScript{7, "scripts/door.luau", false, false};
  auto set_vars = [&](engine::EntityId id, const char* expr) {
    HookResult r = eval(expr);
    ASSERT_TRUE(r && r->has_value());
    (*host_record(host.vm).entity_tables.write())[id] = **r;
  };
  ScriptBinding none = script_instance_of(host.vm, *host.state, 7);
  EXPECT_EQ(none.script, "scripts/door.luau");
  EXPECT_FALSE(none.vars);
  set_vars(7, "{}");
  EXPECT_FALSE(script_instance_of(host.vm, *host.state, 7).vars);
  set_vars(7, "{1, 2}");
  EXPECT_FALSE(script_instance_of(host.vm, *host.state, 7).vars);
  set_vars(8, "{hp = 10}");
  ScriptBinding b = script_instance_of(host.vm, *host.state, 8);
  EXPECT_FALSE(b.script);
  ASSERT_TRUE(b.vars);
  EXPECT_EQ(compact(*b.vars), "{\"hp\":10}");
}

}  // namespace
}  // namespace hv::play
