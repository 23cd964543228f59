#pragma once
// A script host beside an Engine, ticked the way the game ticks it (the
// world lent, run_frame, the world returned), with `note(text)` and
// `sleep_ms(n)` for scripts to report what ran and to take time.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "play/script/entity_spawn.h"
#include "play/script/world_lending.h"
#include "play/tests/script_fixture.h"

namespace hv::play {

class ScriptFrameTest : public ScriptTest {
 protected:
  void SetUp() override {
    add_native("note", [this](luau::Call& c) -> luau::VmResult<int> {
      auto t = c.text(1);
      if (!t) return std::unexpected(t.error());
      notes.push_back(*t);
      return 0;
    });
    add_native("sleep_ms", [](luau::Call& c) -> luau::VmResult<int> {
      std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(c.number(1).value_or(0))));
      return 0;
    });
  }

  void add_native(const char* name, luau::Native fn) {
    auto f = host.vm.new_function(name, std::move(fn));
    ASSERT_TRUE(f);
    ASSERT_TRUE(host.vm.set(host.vm.globals(), luau::Value::string(name), *f));
  }

  engine::EntityId spawn(std::string name, std::optional<std::string> script = std::nullopt) {
    engine::EntityDesc d;
    d.name = std::move(name);
    d.script = std::move(script);
    Result<engine::EntityId> id = spawn_described_entity(host, engine, d);
    EXPECT_TRUE(id) << (id ? "" : id.error().message);
    return id.value_or(0);
  }

  void tick(float dt = 0.5f) { run_scripts_for_tick(host, engine, dt); }

  engine::Engine engine;
  std::vector<std::string> notes;
};

}  // namespace hv::play
