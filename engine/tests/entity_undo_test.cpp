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
    // The chat sends the call for just the entity it kept.
    const json::Value sent = before && r.target_by_id ? r.target_by_id(args, *before) : args;
    const json::Value result = run({std::string(name), sent});
    std::optional<CommandCall> undo = r.inverse(sent, result, before ? &*before : nullptr);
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
      {"set", R"({"cmd":"set","id":1,"scale":3})"},
      {"set", R"({"id":1,"name":"crate"})"},
      {"set", R"({"name":"box","position":[5,0,5],"color":"#0000ff","scale":2})"},
      {"set", R"({"cmd":"set","name":"box","tag":9})"},
      {"spawn", R"({"name":"crate","position":[0,1,0]})"},
      {"remove", R"({"id":1})"},
      {"remove", R"({"name":"box"})"},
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
  // The read before names the entity as the command picks it: by a whole
  // id, else by its name.
  for (std::string_view id : {R"({"id":-1})", R"({"id":1.5})", R"({"id":"1"})", R"({"color":"#00ff00"})"})
    EXPECT_FALSE(row("set").before(*json::parse(id))) << id;
  struct Read {
    std::string_view command;
    std::string_view args;
    std::string_view read;
  };
  const Read reads[] = {
      {"remove", R"({"id":7,"name":"x"})", R"({"id":7})"},
      {"remove", R"({"name":"x"})", R"({"name":"x"})"},
      {"set", R"({"name":"x","color":"#00ff00"})", R"({"name":"x"})"},
      {"set", R"({"id":"7","name":"x","color":"#00ff00"})", R"({"name":"x"})"},
  };
  for (const Read& r : reads)
    EXPECT_EQ(row(r.command).before(*json::parse(r.args)), (CommandCall{"get", *json::parse(r.read)})) << r.args;
}

// A set by name names its entity with "name": the undo sets the entity of
// that id and leaves its name alone; a set by id that gave a name renames,
// and its undo gives the old name back.
TEST_F(EntityUndo, ASetByNameIsUndoneByTheEntitysId) {
  const json::Value earlier = *json::parse(R"({"id":4,"name":"tree","color":"#ff0000","scale":[1,1,1]})");
  struct Case {
    std::string_view args;
    std::string_view undo;
  };
  const Case cases[] = {
      {R"({"name":"tree","color":"#00ff00","scale":2})", R"({"color":"#ff0000","id":4,"scale":[1,1,1]})"},
      {R"({"id":4,"name":"oak"})", R"({"id":4,"name":"tree"})"},
  };
  for (const Case& c : cases) {
    std::optional<CommandCall> undo = row("set").inverse(*json::parse(c.args), json::Value(), &earlier);
    ASSERT_TRUE(undo) << c.args;
    EXPECT_EQ(*undo, (CommandCall{"set", *json::parse(c.undo)})) << c.args;
  }
  // Sent for the entity that was kept, the call names it by its id alone.
  EXPECT_EQ(row("set").target_by_id(*json::parse(cases[0].args), earlier),
            *json::parse(R"({"color":"#00ff00","id":4,"scale":2})"));
  EXPECT_EQ(row("remove").target_by_id(*json::parse(R"({"name":"tree"})"), earlier), *json::parse(R"({"id":4})"));
}

}  // namespace
}  // namespace hv::engine
