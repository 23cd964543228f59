// The registries of script globals and entity methods against the API
// reference table: every row the table has as a global or an entity method
// answers with its body or with "<name> is not available in this build
// yet", run in a real VM; every body has its reference row, with the same
// signature; no name twice. And a host serves the API it is given.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "play/api/api_registry.h"
#include "play/api/entity_api.h"
#include "play/script/api_reference.h"
#include "play/script/host_records.h"
#include "play/tests/script_fixture.h"

namespace hv::play {
namespace {

// The placeholder's text, with or without the caller's location in front.
bool says_not_available(std::string_view got, std::string_view name) {
  std::string text = std::string(name) + " is not available in this build yet";
  return got == text || got.ends_with(": " + text);
}

// Checks a registry's rows: each has a reference row of its name used as
// `use` says, with the same signature, and no name comes twice. The names.
template <class Row>
std::set<std::string_view> check_rows(std::span<const Row> rows, bool (*use)(ApiUse)) {
  std::set<std::string_view> names;
  for (const Row& row : rows) {
    EXPECT_TRUE(names.insert(row.name).second) << "registered twice: " << row.name;
    const ApiEntry* entry = find_api_entry(row.name);
    if (!entry) {
      ADD_FAILURE() << row.name << " has a body but no API reference row";
      continue;
    }
    EXPECT_TRUE(use(entry->use)) << row.name << ": its reference row does not make it one";
    EXPECT_EQ(row.signature, entry->signature) << row.name;
  }
  return names;
}

class RegistryTest : public ScriptTest {
 protected:
  // What a script gets from calling `fn` (a Lua expression, which may use
  // the entity `e`, one that does not exist) without arguments under
  // pcall: "ok" or the error's text.
  std::string outcome(std::string_view fn) {
    std::string source = "function f(e)\n  local ok, err = pcall(" + std::string(fn) +
                         ")\n  if ok then return 'ok' end\n  return tostring(err)\nend\n";
    if (std::string err = load(source); !err.empty()) return "load: " + err;
    auto entity = entity_value(host.vm, 999);
    if (!entity) return "no entity value";
    HookResult r = call("f", {*entity});
    if (!r) return "call: " + r.error().text();
    return r->has_value() && (*r)->kind() == luau::Kind::String ? std::string((*r)->as_string()) : "no text";
  }
};

TEST_F(RegistryTest, EveryGlobalOfTheReferenceHasItsBodyOrSaysItIsNotAvailable) {
  const ScriptApi& api = api::script_api();
  std::size_t globals = 0, with_body = 0;
  for (const ApiEntry& row : api_reference()) {
    if (!used_as_global(row.use)) continue;
    ++globals;
    std::string got = outcome(row.name);
    if (api.globals.find(row.name)) {
      ++with_body;
      EXPECT_EQ(got.find("is not available in this build yet"), std::string::npos) << row.name << ": " << got;
      EXPECT_EQ(got.find("unknown variable"), std::string::npos) << row.name << ": " << got;
    } else {
      EXPECT_TRUE(says_not_available(got, row.name)) << row.name << ": " << got;
    }
  }
  EXPECT_EQ(globals, 179u);
  EXPECT_EQ(with_body, api.globals.rows().size())
      << "a body twice, or under a name that is no global of the reference";
}

TEST_F(RegistryTest, EveryEntityMethodOfTheReferenceHasItsBodyOrSaysItIsNotAvailable) {
  const api::EntityMethodRows& methods = api::entity_methods();
  std::size_t with_body = 0;
  std::set<std::string_view> reference;
  for (const ApiEntry& row : api_reference()) {
    EXPECT_EQ(api::is_entity_method(row.name), used_as_entity_method(row.use)) << row.name;
    if (!used_as_entity_method(row.use)) continue;
    reference.insert(row.name);
    // Bound to an entity that does not exist, outside any loan: no body may
    // reach a world, and each still answers.
    std::string got = outcome("e." + std::string(row.name));
    if (methods.find(row.name)) {
      ++with_body;
      EXPECT_EQ(got.find("is not available in this build yet"), std::string::npos) << row.name << ": " << got;
      EXPECT_EQ(got.find("no method"), std::string::npos) << row.name << ": " << got;
    } else {
      EXPECT_TRUE(says_not_available(got, row.name)) << row.name << ": " << got;
    }
  }
  // The names a scene variable may not take, which the host gets from the
  // method rows, are every method an entity answers.
  const std::vector<std::string_view>& reserved = api::script_api().entity_methods;
  EXPECT_EQ(std::set<std::string_view>(reserved.begin(), reserved.end()), reference);
  EXPECT_EQ(with_body, methods.rows().size())
      << "a body twice, or under a name that is no entity method of the reference";
}

TEST(ScriptApiRegistry, EveryGlobalBodyHasItsReferenceRowOnce) {
  std::set<std::string_view> names = check_rows(api::script_api().globals.rows(), used_as_global);
  // The vector maths are written in Lua; the rest are native.
  for (std::string_view name : {"vec3", "length", "normalize", "dot", "cross", "distance", "lerp"}) {
    const ScriptGlobal* row = api::script_api().globals.find(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_TRUE(std::holds_alternative<LuaBody>(row->body)) << name;
  }
  EXPECT_TRUE(names.contains("spawn"));
}

TEST(ScriptApiRegistry, EveryEntityMethodBodyHasItsReferenceRowOnce) {
  std::set<std::string_view> names = check_rows(api::entity_methods().rows(), used_as_entity_method);
  EXPECT_TRUE(names.contains("turn"));
}

TEST(ScriptApiRegistry, TheDispatcherRefusesANameThatIsNoEntityMethod) {
  EXPECT_FALSE(api::is_entity_method("position"));
  EXPECT_FALSE(api::is_entity_method("Turn"));
  EXPECT_TRUE(api::is_entity_method("stand_on"));
}

// The host registers what the API it is given holds, and only the
// reference's globals: a body under a name that is no global goes unused.
TEST(ScriptApiRegistry, AHostServesTheApiItIsGiven) {
  ScriptApi api;
  api.globals.add({
      {"frame", "frame() -> int",
       [](luau::Call& c) -> luau::VmResult<int> {
         c.push(luau::Value::number(42));
         return 1;
       }},
      {"position", "e.position: Vec3", [](luau::Call&) -> luau::VmResult<int> { return 0; }},
  });
  ScriptHost host(api);
  ASSERT_TRUE(instrument_chunk(host, "scripts/t.luau",
                               "function a() return frame() end\n"
                               "function b() return time() end\n"
                               "function c() return position end\n"));
  HookResult a = run_hook_with_debug(host, "scripts/t.luau", "a", luau::Value(), {});
  ASSERT_TRUE(a && a->has_value());
  EXPECT_EQ((*a)->as_number(), 42);
  HookResult b = run_hook_with_debug(host, "scripts/t.luau", "b", luau::Value(), {});
  ASSERT_FALSE(b);
  EXPECT_NE(script_error_text(b.error()).find(":2: time is not available in this build yet"), std::string::npos)
      << script_error_text(b.error());
  HookResult c = run_hook_with_debug(host, "scripts/t.luau", "c", luau::Value(), {});
  ASSERT_FALSE(c);
  EXPECT_NE(script_error_text(c.error()).find("unknown variable position"), std::string::npos)
      << script_error_text(c.error());
}

}  // namespace
}  // namespace hv::play
