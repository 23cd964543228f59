#pragma once
// A project of the test's own, opened as a play-test opens it and driven
// through the play-test route: commands meet the argument check, ticks run
// as the simulation thread runs them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/playtest/headless_game.h"
#include "play/tests/game_fixture.h"

namespace hv::play::testing {

class HeadlessGameTest : public ProjectTest {
 protected:
  void open() {
    Result<std::unique_ptr<HeadlessGame>> opened = HeadlessGame::open(project, root_ / "saves");
    ASSERT_TRUE(opened) << opened.error().message;
    game = std::move(*opened);
    step();
  }
  void step() { game->tick(++ticks); }

  // The command's result as JSON text (members in key order, as replies
  // carry them), or "error: " and its message.
  std::string command(std::string_view json_text) {
    Result<json::Value> parsed = json::parse(json_text);
    EXPECT_TRUE(parsed) << json_text;
    if (!parsed) return "";
    const json::Value* name = parsed->find("cmd");
    std::optional<json::Value> reply = game->run_command(name ? name->as_string() : "", *parsed);
    if (!reply) return "no reply";
    if (const json::Value* r = reply->find("result")) return json::to_text(*r);
    if (const json::Value* e = reply->find("error"); e && e->is_string()) return "error: " + std::string(e->as_string());
    return json::to_text(*reply);
  }
  static std::string failure(std::string_view text) { return "error: " + std::string(text); }

  std::string eval(std::string_view code) {
    json::Value c = json::Value::object();
    c.set("cmd", "eval");
    c.set("code", code);
    std::optional<json::Value> reply = game->run_command("eval", c);
    return reply ? json::to_text(*reply) : std::string("no reply");
  }
  static std::string result(std::string_view json) { return R"({"ok":true,"result":)" + std::string(json) + "}"; }
  // An eval that fails: its message, without the script location before it.
  std::string eval_error(std::string_view code) {
    Result<json::Value> reply = json::parse(eval(code));
    if (!reply || !reply->find("error")) return "(no error)";
    std::string message(reply->find("error")->as_string());
    if (std::size_t at = message.find(": "); message.starts_with("[string")) message = message.substr(at + 2);
    if (std::size_t at = message.find("\nstack traceback"); at != std::string::npos) message.resize(at);
    return message;
  }

  std::unique_ptr<HeadlessGame> game;
  std::uint64_t ticks = 0;
};

}  // namespace hv::play::testing
