#pragma once
// A stand-in for the game a play-test steps: a tiny world with a number
// `x` that grows by one each tick while the key "w" is held, a few commands,
// and a log of everything the steps asked of it, so tests can check what ran
// and in which order.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/playtest/headless_sim.h"

namespace hv::play::testing {

inline json::Value js(std::string_view text) {
  auto v = json::parse(text);
  if (!v) throw std::runtime_error("bad JSON in a test: " + std::string(text) + ": " + v.error().message);
  return *v;
}

// What the test sets up and reads back; shared with the sim, which the run
// owns and drops.
struct FakeWorld {
  std::vector<std::string> log;
  std::int64_t x = 0;
  std::vector<std::string> held;
  std::uint64_t tick = 0;
  bool quit = false;
  std::uint64_t error_count = 0;
  std::vector<std::string> game_errors;
  std::vector<std::string> engine_errors;
  // A script error raised by the tick of this number.
  std::optional<std::uint64_t> error_at_tick;
  // Where the run put the saves, and whether it was still there when the
  // sim was dropped.
  std::filesystem::path save_folder;
  bool saves_there_at_drop = false;
  bool dropped = false;

  void raise(std::string text) {
    ++error_count;
    game_errors.push_back(std::move(text));
  }
};

inline json::Value ok(json::Value result) {
  json::Value r = json::Value::object();
  r.set("ok", true);
  r.set("result", std::move(result));
  return r;
}

inline json::Value error(std::string_view text) {
  json::Value r = json::Value::object();
  r.set("ok", false);
  r.set("error", text);
  return r;
}

class FakeSim : public HeadlessSim {
 public:
  explicit FakeSim(std::shared_ptr<FakeWorld> world) : w_(std::move(world)) {}
  ~FakeSim() override {
    w_->dropped = true;
    w_->saves_there_at_drop = !w_->save_folder.empty() && std::filesystem::exists(w_->save_folder);
  }

  std::optional<json::Value> run_command(std::string_view name, const json::Value& command) override {
    w_->log.push_back(json::to_text(command));
    const json::Value* arg = nullptr;
    if (name == "get") {
      json::Value r = json::Value::object();
      r.set("x", w_->x);
      r.set("tick", w_->tick);
      json::Value held = json::Value::array();
      for (const auto& k : w_->held) held.push_back(k);
      r.set("held", std::move(held));
      return ok(std::move(r));
    }
    if (name == "set" && (arg = command.find("x"))) {
      w_->x = static_cast<std::int64_t>(arg->as_double());
      return ok(js(R"({"entity": {"id": 7, "name": "crate"}})"));
    }
    if (name == "key") {
      const json::Value* key = command.find("key");
      if (!key || !key->is_string() || key->as_string() == "nokey")
        return error("unknown key " + json::to_text(key ? *key : json::Value()));
      const std::string k(key->as_string());
      if (command.find("down")->as_bool())
        w_->held.push_back(k);
      else
        w_->held.erase(std::remove(w_->held.begin(), w_->held.end(), k), w_->held.end());
      return ok(js("{}"));
    }
    if (name == "echo") return ok(command);
    if (name == "fail") {
      arg = command.find("error");
      return arg ? error(arg->as_string()) : js(R"({"ok": false})");
    }
    if (name == "raw") return *command.find("reply");
    if (name == "later") return std::nullopt;
    if (name == "quit") {
      w_->quit = true;
      return ok(json::Value());
    }
    if (name == "boom") {
      w_->raise("scripts/game.luau:3: boom");
      return ok(json::Value());
    }
    if (name == "load_scene") {
      const json::Value* path = command.find("path");
      if (path && path->as_string() == "scenes/missing.json") return error("scenes/missing.json: No such file or directory");
      return ok(json::Value());
    }
    return error("unknown command " + std::string(name));
  }

  void tick(std::uint64_t tick) override {
    w_->log.push_back("tick " + std::to_string(tick));
    w_->tick = tick;
    if (std::find(w_->held.begin(), w_->held.end(), "w") != w_->held.end()) ++w_->x;
    if (w_->error_at_tick == tick) w_->raise("scripts/game.luau:9: tick " + std::to_string(tick));
  }

  bool quit() const override { return w_->quit; }
  std::uint64_t script_error_count() const override { return w_->error_count; }
  std::vector<std::string> game_errors() const override { return w_->game_errors; }
  std::vector<std::string> engine_errors() const override { return w_->engine_errors; }

 private:
  std::shared_ptr<FakeWorld> w_;
};

// An opener that gives a fresh fake game over `world` and notes the save
// folder; `refuse` makes it fail with that text instead.
inline OpenHeadlessGame fake_opener(std::shared_ptr<FakeWorld> world, std::optional<std::string> refuse = {}) {
  return [world, refuse](const std::filesystem::path&,
                         const std::filesystem::path& saves) -> Result<std::unique_ptr<HeadlessSim>> {
    world->save_folder = saves;
    world->log.push_back("open");
    if (refuse) return fail(*refuse);
    return std::make_unique<FakeSim>(world);
  };
}

}  // namespace hv::play::testing
