// The entity commands' undo, as the chat's change review and the editor's
// history run it: keep what the command is about to change, run it, then
// run the command its row builds to undo it, against a real world.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/tests/command_text.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

class EntityUndo : public ::testing::Test {
 protected:
  // The reply of one call; the test fails on a refusal.
  json::Value run(const CommandCall& call) {
    json::Value command = call.args.is_object() ? call.args : json::Value::object();
    command.set("cmd", call.command);
    json::Value reply = answer_command(engine, FrameInfo{}, command);
    EXPECT_TRUE(reply.find("ok")->as_bool()) << json::to_text(reply);
    return reply.find("result") ? *reply.find("result") : json::Value();
  }
  const CommandRow& row(std::string_view name) { return *engine_commands().find(name); }
  // The command with these arguments, undone as its row says.
  void do_and_undo(std::string_view name, std::string_view args_text) {
    const CommandRow& r = row(name);
    const json::Value args = *json::parse(args_text);
    std::optional<json::Value> before;
    if (r.before)
      if (std::optional<CommandCall> read = r.before(args)) before = run(*read);
    const json::Value result = run({std::string(name), args});
    std::optional<CommandCall> undo = r.inverse(args, result, before ? &*before : nullptr);
    ASSERT_TRUE(undo) << name;
    run(*undo);
  }
  // Every entity as list shows it, without its id.
  std::string world() {
    json::Value list = run({"list", json::Value::object()});
    std::string out;
    for (json::Value entity : list.find("entities")->items()) {
      entity.erase("id");
      out += json::to_text(entity) + "\n";
    }
    return out;
  }

  Engine engine;
};

TEST_F(EntityUndo, EachEntityCommandIsPutBack) {
  run({"spawn", *json::parse(R"({"name":"box","position":[1,2,3],"color":"#ff0000","scale":2,"tag":4})")});
  const std::string start = world();
  struct Case {
    std::string_view command;
    std::string_view args;
  };
  const Case cases[] = {
      {"set", R"({"id":1,"position":[5,5,5],"color":"#00ff00","visible":false})"},
      {"spawn", R"({"name":"crate","position":[0,1,0]})"},
      {"remove", R"({"id":1})"},
  };
  for (const Case& c : cases) {
    do_and_undo(c.command, c.args);
    EXPECT_EQ(world(), start) << c.command;
  }
}

// Without what the entity was, set and remove cannot be undone; set needs
// every field it changed.
TEST_F(EntityUndo, NothingToPutBackWithoutTheEarlierEntity) {
  const json::Value args = *json::parse(R"({"id":1,"color":"#00ff00","mass":3})");
  const json::Value earlier = *json::parse(R"({"id":1,"color":"#ff0000"})");
  EXPECT_FALSE(row("set").inverse(args, json::Value(), nullptr));
  EXPECT_FALSE(row("set").inverse(args, json::Value(), &earlier)) << "mass was not in the earlier entity";
  EXPECT_FALSE(row("remove").inverse(args, json::Value(), nullptr));
  EXPECT_FALSE(row("spawn").inverse(args, *json::parse(R"({"name":"x"})"), nullptr)) << "no new id";
  // The read before names the entity by a whole id only.
  for (std::string_view id : {R"({"name":"box"})", R"({"id":-1})", R"({"id":1.5})", R"({"id":"1"})"})
    EXPECT_FALSE(row("set").before(*json::parse(id))) << id;
  EXPECT_EQ(row("remove").before(*json::parse(R"({"id":7,"name":"x"})")),
            (CommandCall{"get", *json::parse(R"({"id":7})")}));
}

}  // namespace
}  // namespace hv::engine
