#pragma once
// Script API cases through real scripts: a script host with an engine lent
// to it while each body runs, and a table runner of body and expected text.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "play/api/value_text.h"
#include "play/script/world_lending.h"
#include "script_fixture.h"

namespace hv::play {

class ScriptApiTest : public ScriptTest {
 public:
  // Runs `body` as a function's body with the world lent; its first result
  // as text ("nil" for none), or "error: <message>" without the location.
  std::string run(std::string_view body) { return run_f("function f()\n" + std::string(body) + "\nend\n"); }

  // As run(), but `body` runs 300 times in one loop, so the trace compiler
  // takes it (and what it calls); the last run's result or error.
  std::string run_hot(std::string_view body) {
    return run_f("function g()\n" + std::string(body) +
                 "\nend\n"
                 "function f()\n"
                 "  local ok, r\n"
                 "  for i = 1, 300 do ok, r = pcall(g) end\n"
                 "  if not ok then error(r, 0) end\n"
                 "  return r\n"
                 "end\n");
  }

 private:
  // Loads `source` and calls its `f` with the world lent.
  std::string run_f(const std::string& source) {
    std::string err = load(source);
    if (!err.empty()) return "load: " + err;
    HookResult r = [&] {
      WorldLoan loan(*host.state, engine, inputs);
      return call("f");
    }();
    if (!r) {
      std::string text = first_line(r.error().text());
      if (text.starts_with("[string ")) text = text.substr(text.find("]:") + 2), text = text.substr(text.find(": ") + 2);
      return "error: " + text;
    }
    if (!r->has_value()) return "nil";
    const luau::Value& v = **r;
    if (v.kind() == luau::Kind::Nil) return "nil";
    return api::value_to_text(host.vm, v);
  }

 protected:
  engine::EntityId add(std::string name, engine::EntityRecord record = {}) {
    return engine.entities.insert(std::move(name), record);
  }

  engine::Engine engine;
  LoanInputs inputs;
};

struct ApiCase {
  std::string_view body;
  std::string_view expected;
};

inline void run_cases(ScriptApiTest& t, std::initializer_list<ApiCase> cases) {
  for (const ApiCase& c : cases) EXPECT_EQ(t.run(c.body), c.expected) << c.body;
}

}  // namespace hv::play
