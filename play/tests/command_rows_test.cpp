// Every command row of halvern-play, walked for what the rest of the
// program reads from it instead of from names: the handler of the thread it
// runs on, its time limit, how it is undone, whether the chat offers it and
// which picture it sends back; and the MCP server's own tools beside them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/commands/arg_check.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/game_table.h"
#include "play/mcp/agent_host.h"
#include "play/mcp/catalogue.h"
#include "play/mcp/mcp_tools.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

using engine::CommandRow;
using engine::CommandThread;

std::span<const CommandRow* const> rows() { return game_commands().rows(); }

std::vector<std::string> names(const json::Value& tools) {
  std::vector<std::string> out;
  for (const json::Value& t : tools.items()) out.emplace_back(t.find("name")->as_string());
  return out;
}

TEST(CommandRows, EachRowHasAHandlerOnTheThreadItRunsOn) {
  for (const CommandRow* row : rows()) {
    const bool router = row->from_rows || row->take || row->answer;
    const bool channel = row->channel || row->events || row->gate;
    switch (row->thread) {
      case CommandThread::Sim:
        EXPECT_FALSE(router || channel) << row->name << ": the simulation thread's table answers it";
        break;
      case CommandThread::Router:
        EXPECT_TRUE(router) << row->name;
        EXPECT_FALSE(row->channel || row->events) << row->name;
        break;
      case CommandThread::Channel:
        EXPECT_TRUE(channel) << row->name;
        break;
      case CommandThread::Main:
        EXPECT_FALSE(router || channel) << row->name << ": the main thread answers it";
        EXPECT_TRUE(row->needs_window) << row->name;
        EXPECT_TRUE(row->window) << row->name << ": its row names what runs it on the main thread";
        break;
    }
    // A batch answers at once; it cannot hold a request the router keeps.
    if (row->take) {
      EXPECT_FALSE(row->batchable) << row->name;
    }
    // Served through the simulation thread once the stopped script went on.
    if (row->resumes_stopped_script) {
      EXPECT_EQ(row->thread, CommandThread::Sim) << row->name;
    }
  }
}

TEST(CommandRows, TimeLimitsForTheirArguments) {
  const char* samples[] = {"{}",
                           R"({"seconds":300})",
                           R"({"seconds":1e9})",
                           R"({"seconds":0.25})",
                           R"({"timeout":-5})",
                           R"({"timeout":"60"})",
                           R"({"ticks":3,"timeout":2.5})",
                           "[1]"};
  for (const CommandRow* row : rows()) {
    ASSERT_GT(row->time_limit_s, 0) << row->name;
    for (const char* text : samples) {
      const std::chrono::milliseconds limit = engine::call_time_limit(*row, *json::parse(text));
      EXPECT_GT(limit.count(), 0) << row->name << " " << text;
      // time_limit_s is the most, which the agent channel holds a handed
      // command to.
      EXPECT_LE(limit, std::chrono::seconds(row->time_limit_s)) << row->name << " " << text;
      if (!row->time_limit_for) {
        EXPECT_EQ(limit, std::chrono::seconds(row->time_limit_s)) << row->name;
      }
    }
  }
}

TEST(CommandRows, EveryChangingRowTheChatOffersSaysHowItIsUndone) {
  for (const CommandRow* row : rows()) {
    if (row->chat_tool) {
      EXPECT_TRUE(row->tool) << row->name << ": the chat's tools are catalogue tools";
    }
    EXPECT_FALSE(row->inverse && row->no_inverse) << row->name;
    // What a before-read keeps serves only an undo.
    if (row->before) {
      EXPECT_TRUE(row->inverse) << row->name;
    }
    // A call is sent for what was kept only where something was.
    if (row->target_by_id) {
      EXPECT_TRUE(row->before) << row->name;
    }
    if (row->entity_change != engine::EntityChange::None) {
      EXPECT_TRUE(row->inverse) << row->name;
    }
    const bool changes = !row->read_only || row->reads_only_when;
    if (row->chat_tool && changes) {
      EXPECT_TRUE(row->inverse || row->no_inverse) << row->name;
    }
    if (row->read_only && !row->reads_only_when) {
      EXPECT_FALSE(row->no_inverse) << row->name << " changes nothing";
    }
  }
}

TEST(CommandRows, ThePicturesRowsSendBackAndTheirSize) {
  const json::Value catalogue = build_tool_catalogue(game_commands(), {});
  for (const CommandRow* row : rows()) {
    if (!row->tool) continue;
    const json::Value* tool = nullptr;
    for (const json::Value& t : catalogue.items())
      if (t.find("name")->as_string() == row->name) tool = &t;
    ASSERT_TRUE(tool) << row->name;
    const json::Value* max_size = tool->find("inputSchema")->find("properties")->find("max_size");
    if (row->picture.kind == engine::PictureReply::None) {
      EXPECT_FALSE(max_size) << row->name;
      continue;
    }
    ASSERT_TRUE(max_size) << row->name;
    EXPECT_EQ(max_size->find("description")->as_string(), row->picture.size_note) << row->name;
    json::Value args = json::Value::object();
    auto size = take_picture_size(row, args);
    ASSERT_TRUE(size) << row->name;
    EXPECT_EQ(*size, std::optional<std::uint32_t>(row->picture.default_size)) << row->name;
    EXPECT_GT(row->picture.default_size, 0u) << row->name;
  }
}

// The rows that read or write a whole file point an edit's arguments to
// edit_file.
TEST(CommandRows, AnEditSentToAWholeFileCommandIsPointedToEditFile) {
  for (const char* command : {"read_file", "write_file"}) {
    const json::Value args = *json::parse(R"({"path":"a.txt","text":"x","old":"y"})");
    const Status checked = engine::check_command_args(game_commands(), command, args);
    ASSERT_FALSE(checked) << command;
    EXPECT_EQ(checked.error().message, "unknown argument old for " + std::string(command) +
                                           "; to change part of a file, call edit_file with path, old and new");
  }
}

class ChatTools : public McpTest {};

// What the chat offers as tools of their own are the rows and the server's
// tools that say so, in the catalogue's order, then its command tool, whose
// description lists every other command row.
TEST_F(ChatTools, AreTheRowsThatSaySo) {
  const std::vector<Skill> skills = list_skills();
  std::vector<std::string> expected, others;
  for (const CommandRow* row : rows()) {
    if (!row->tool) continue;
    (row->chat_tool ? expected : others).emplace_back(row->name);
  }
  for (const McpTool& tool : mcp_tools())
    if (tool.chat_tool) expected.emplace_back(tool.name);
  expected.emplace_back("command");
  const json::Value tools = agent_tool_descriptions(game_commands(), skills);
  EXPECT_EQ(names(tools), expected);
  const std::string_view listing = tools.items().back().find("description")->as_string();
  for (const std::string& name : others) EXPECT_NE(listing.find("\n" + name + ": "), std::string_view::npos) << name;
  for (const std::string& name : expected) EXPECT_EQ(listing.find("\n" + name + ": "), std::string_view::npos) << name;
}

// The catalogue is the command rows that are tools, then the server's own
// tools, with the hints their rows give; a call of one of the server's
// tools in the editor is answered by its chat plan or refused.
TEST_F(ChatTools, TheServersOwnToolsFollowTheCommandTools) {
  std::vector<std::string> expected;
  for (const CommandRow* row : rows())
    if (row->tool) expected.emplace_back(row->name);
  std::set<std::string_view> own;
  for (const McpTool& tool : mcp_tools()) {
    expected.emplace_back(tool.name);
    EXPECT_TRUE(own.insert(tool.name).second) << tool.name;
    EXPECT_FALSE(game_commands().find(tool.name)) << tool.name << " is a command's name too";
    EXPECT_TRUE(tool.run && tool.properties) << tool.name;
    EXPECT_FALSE(tool.read_only && tool.destructive) << tool.name;
    EXPECT_EQ(find_mcp_tool(tool.name), &tool);
    if (!tool.plan) {
      const CallPlan plan = plan_agent_tool_call(tool.name, json::Value::object(), game_commands());
      ASSERT_TRUE(std::holds_alternative<PlanDone>(plan)) << tool.name;
      EXPECT_EQ(std::get<PlanDone>(plan).result.text,
                std::string(tool.name) + " is not available here: the game is already open in the editor");
    }
  }
  const json::Value catalogue = build_tool_catalogue(game_commands(), list_skills());
  EXPECT_EQ(names(catalogue), expected);
  for (const json::Value& t : catalogue.items()) {
    const std::string_view name = t.find("name")->as_string();
    const McpTool* tool = find_mcp_tool(name);
    const bool read_only = tool ? tool->read_only : game_commands().find(name)->read_only;
    EXPECT_EQ(t.find("annotations")->find("readOnlyHint")->as_bool(), read_only) << name;
  }
}

// A plan the host makes names the row of the command it sends, with the
// picture size its row takes.
TEST_F(ChatTools, PlansCarryTheirRows) {
  for (const auto& [tool, input] : std::vector<std::pair<std::string, std::string>>{
           {"get", "{}"}, {"record", "{}"}, {"command", R"({"cmd":"screenshot","args":{"max_size":5}})"}}) {
    const CallPlan plan = plan_agent_tool_call(tool, *json::parse(input), game_commands());
    ASSERT_TRUE(std::holds_alternative<PlanSend>(plan)) << tool;
    const PlanSend& send = std::get<PlanSend>(plan);
    EXPECT_EQ(send.row, game_commands().find(send.command)) << tool;
    EXPECT_EQ(send.picture_size, send.command == "record" ? 1600u : send.command == "screenshot" ? 5u : 0u) << tool;
  }
}

}  // namespace
}  // namespace hv::play
