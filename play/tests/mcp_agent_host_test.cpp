// The agent host the editor's chat uses: its prompt, tools, read-only rule,
// call plans and results.
#include <gtest/gtest.h>

#include <array>

#include "engine/agent/channel_commands.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/game_table.h"
#include "play/mcp/agent_host.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/catalogue.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

// The game commands the chat has tools for, in the game table's order, and
// one it has not (delete_file).
constexpr std::array<CommandRow, 18> kGameRows{{
    {.name = "eval", .args = "code", .about = "Run Luau code. Returns the last value.", .chat_tool = true},
    {.name = "script", .args = "path, source, new?", .about = "Write a script.", .chat_tool = true},
    {.name = "check_script", .args = "source", .about = "Compile Luau source.", .read_only = true, .chat_tool = true},
    {.name = "files", .args = "", .about = "Project files.", .read_only = true, .chat_tool = true},
    {.name = "read_file",
     .args = "path, offset?, limit?",
     .about = "Read a file.",
     .read_only = true,
     .chat_tool = true},
    {.name = "write_file", .args = "path, text", .about = "Write a file.", .destructive = true, .chat_tool = true},
    {.name = "delete_file",
     .args = "path",
     .about = "Delete a project file. It goes to the backups.",
     .destructive = true},
    {.name = "edit_file",
     .args = "path, old?, new?, all?, edits?",
     .about = "Edit a file.",
     .destructive = true,
     .chat_tool = true},
    {.name = "api", .args = "filter?", .about = "The script API.", .read_only = true, .chat_tool = true},
    {.name = "save_scene",
     .args = "path? (default the current scene)",
     .about = "Write the scene.",
     .destructive = true,
     .chat_tool = true},
    {.name = "reload", .args = "", .about = "Reload everything.", .destructive = true, .chat_tool = true},
    {.name = "errors", .args = "clear?", .about = "Script and file errors.", .read_only = true, .chat_tool = true},
    {.name = "log", .args = "lines? (default 50)", .about = "Output of print().", .read_only = true, .chat_tool = true},
    {.name = "project", .args = "", .about = "Project folder.", .read_only = true, .chat_tool = true},
    {.name = "ui",
     .args = "open?, close?, set?, click? ({screen, id, index?})",
     .about = "Game UI screens.",
     .chat_tool = true},
    {.name = "checkpoint",
     .args = "name?, action? (save | list | drop)",
     .about = "Save the project.",
     .chat_tool = true},
    {.name = "rollback",
     .args = "name?, files?, world?",
     .about = "Go back to a checkpoint.",
     .destructive = true,
     .chat_tool = true},
    {.name = "playtest", .args = "tests?", .about = "Run playtests.", .read_only = true, .chat_tool = true},
}};

// Gives the tests one command set: the engine's rows first, then kGameRows, the order in which the
// tool list is expected. The set is built on the first call and shared from then on. It holds
// pointers to the rows, not copies; kGameRows has static storage, so its pointers stay good for
// the whole run.
const CommandSet& game_rows() {
  static const std::unique_ptr<CommandSet> set = [] {
    const std::span<const CommandRow* const> engine_rows = engine::engine_commands().rows();
    std::vector<const CommandRow*> rows(engine_rows.begin(), engine_rows.end());
    for (const CommandRow& row : kGameRows) rows.push_back(&row);
    return std::make_unique<CommandSet>(std::move(rows));
  }();
  return *set;
}

// A CallPlan is either a PlanSend, a command still to be sent to the game, or a PlanDone, a result
// that is ready at once. The helpers unpack the expected kind.
class McpAgentHost : public McpTest {
 protected:
  static std::vector<std::string> names(const json::Value& tools) {
    std::vector<std::string> out;
    for (const json::Value& t : tools.items()) out.emplace_back(t.find("name")->as_string());
    return out;
  }
  // With the wrong kind of plan the failure is recorded with the result's text and an empty plan
  // is returned, so the test goes on to its next checks. ADD_FAILURE is used because gtest's fatal
  // assertions work only in functions that return void.
  static PlanSend send_of(const CallPlan& plan) {
    if (auto* s = std::get_if<PlanSend>(&plan)) return *s;
    ADD_FAILURE() << "not a send plan: " << std::get<PlanDone>(plan).result.text;
    return {};
  }
  // The counterpart of send_of: on the wrong kind it reports the command that would have been
  // sent.
  static ChatToolResult done_of(const CallPlan& plan) {
    if (auto* d = std::get_if<PlanDone>(&plan)) return d->result;
    ADD_FAILURE() << "not a done plan: " << std::get<PlanSend>(plan).command;
    return {};
  }
};

TEST_F(McpAgentHost, TheChatsToolsFollowTheCatalogue) {
  const json::Value tools = agent_tool_descriptions(game_rows(), list_skills());
  // The engine's 18 tools come first, from info to wait, then 17 of the 18 game rows, then docs,
  // skill, skill_save and command. The game row left out is delete_file, which does not set
  // chat_tool and so is reached through command.
  EXPECT_EQ(names(tools),
            (std::vector<std::string>{"info", "list", "get", "spawn", "set", "remove", "lighting", "camera", "mouse",
                                      "screenshot", "editor", "plan", "viewport", "sky", "terrain", "look", "batch",
                                      "wait", "eval", "script", "check_script", "files", "read_file", "write_file",
                                      "edit_file", "api", "save_scene", "reload", "errors", "log", "project", "ui",
                                      "checkpoint", "rollback", "playtest", "docs", "skill", "skill_save", "command"}));
  const json::Value catalogue = build_tool_catalogue(game_rows(), list_skills());
  for (const json::Value& t : tools.items()) {
    std::vector<std::string> keys;
    for (const auto& m : t.members()) keys.emplace_back(m.name());
    // A chat tool has exactly these three fields. The schema's key is input_schema here but
    // inputSchema in the catalogue, which is why the two are compared field by field below.
    EXPECT_EQ(keys, (std::vector<std::string>{"description", "input_schema", "name"}));
  }
  // The index follows from the order checked above, where spawn is fourth; a tool added before it
  // would shift this and the 38 used for command.
  const json::Value& spawn = tools.items()[3];
  for (const json::Value& c : catalogue.items())
    if (c.find("name")->as_string() == "spawn") {
      EXPECT_EQ(*spawn.find("input_schema"), *c.find("inputSchema"));
      EXPECT_EQ(*spawn.find("description"), *c.find("description"));
    }

  const json::Value& command = tools.items()[38];
  const std::string description(command.find("description")->as_string());
  EXPECT_TRUE(description.starts_with(
      "Run a command that has no tool of its own, or one a game adds itself. Send help: true with cmd first to get its "
      "description and arguments.\nCommands:\nclear: Delete every entity\nkey: Press or release a key as if the player "
      "did\n"))
      << description;
  // A line in the list holds just the first sentence of a row's about text: delete_file's "It goes
  // to the backups." is cut off. As the only game row without a tool, it also comes last.
  EXPECT_TRUE(description.ends_with("\nquit: Close the game\ndelete_file: Delete a project file"));
  // Commands that have a tool of their own are not listed again, nor are command itself and help.
  // The leading line break ties the match to the start of a line, so the same word inside a
  // description does not count.
  for (const char* absent : {"\ngame_", "\nspawn:", "\ndocs:", "\ncommand:", "\nhelp:"})
    EXPECT_EQ(description.find(absent), std::string::npos) << absent;
  // Only cmd is required; args and help may be left out.
  EXPECT_EQ(json::to_text(*command.find("input_schema")),
            "{\"properties\":{\"args\":{\"description\":\"The command's fields\",\"type\":\"object\"},\"cmd\":{"
            "\"description\":\"The command name\",\"type\":\"string\"},\"help\":{\"description\":\"Return the command's "
            "description and arguments instead of running it\",\"type\":\"boolean\"}},\"required\":[\"cmd\"],\"type\":"
            "\"object\"}");
}

TEST_F(McpAgentHost, ReadOnlyCalls) {
  // The input is kept as JSON text and parsed for each case, which also lets a failure print it as
  // written.
  struct Case {
    const char* name;
    const char* input;
    bool read_only;
  };
  // The answer depends on the input as well as the name. A checkpoint is read-only until its
  // action is drop, and errors until clear is the boolean true; the string "true" does not count.
  // For command the inner cmd and its args decide: spawn is not read-only, but asking for its help
  // is, and errors with clear inside args is judged like the direct call. An unknown cmd counts as
  // read-only, a missing one does not.
  const std::vector<Case> cases = {
      {"list", "{}", true},          {"screenshot", "{\"path\":\"a.png\"}", true}, {"record", "{}", true},
      {"viewport", "{}", true},      {"docs", "{}", true},                   {"spawn", "{}", false},
      {"skill_save", "{}", false},   {"checkpoint", "{\"action\":\"drop\"}", false},
      {"checkpoint", "{\"action\":\"save\"}", true}, {"checkpoint", "{}", true},
      {"errors", "{\"clear\":true}", false}, {"errors", "{\"clear\":\"true\"}", true},
      {"command", "{\"cmd\":\"spawn\"}", false}, {"command", "{\"cmd\":\"spawn\",\"help\":true}", true},
      {"command", "{\"cmd\":\"made_up\"}", true}, {"command", "{}", false},
      {"command", "{\"cmd\":\"errors\",\"args\":{\"clear\":true}}", false},
      {"command", "{\"cmd\":\"errors\"}", true}, {"command", "{\"cmd\":\"help\"}", true},
  };
  // The rules are the rows' own: halvern-play's.
  for (const Case& c : cases)
    EXPECT_EQ(agent_call_is_read_only(c.name, parsed(c.input), game_commands()), c.read_only)
        << c.name << " " << c.input;
}

TEST_F(McpAgentHost, CallPlans) {
  // Refusals come back as finished results with the error flag set and no picture, so nothing is
  // sent to the game.
  EXPECT_EQ(done_of(plan_agent_tool_call("game_start", parsed("{}"), game_rows())),
            (ChatToolResult{"game_start is not available here: the game is already open in the editor", std::nullopt, true}));
  EXPECT_EQ(done_of(plan_agent_tool_call("list", parsed("[1]"), game_rows())).text, "the input must be an object");
  EXPECT_EQ(done_of(plan_agent_tool_call("made_up", parsed("{}"), game_rows())).text, "there is no tool named made_up");
  // The rows hold no help command, so this is an error, although the read-only rule accepts the
  // same call.
  EXPECT_EQ(done_of(plan_agent_tool_call("command", parsed("{\"cmd\":\"help\"}"), game_rows())),
            (ChatToolResult{"there is no command named help; the command tool's description lists them", std::nullopt, true}));
  EXPECT_EQ(done_of(plan_agent_tool_call("command", parsed("{}"), game_rows())).text, "command needs cmd, the command name");
  EXPECT_EQ(done_of(plan_agent_tool_call("command", parsed("{\"cmd\":\"key\",\"args\":5}"), game_rows())).text,
            "args must be an object");

  // Docs has a tool of its own, so naming it through command gives back its description and
  // schema, even without help: true, and this is not an error.
  const ChatToolResult docs_help = done_of(plan_agent_tool_call("command", parsed("{\"cmd\":\"docs\"}"), game_rows()));
  EXPECT_FALSE(docs_help.is_error);
  json::Value help = parsed(docs_help.text);
  EXPECT_EQ(help.find("name")->as_string(), "docs");
  EXPECT_NE(help.find("input_schema")->find("properties")->find("topic"), nullptr);
  EXPECT_EQ(help.size(), 3u);

  // Missing args are sent as an empty object, not as null. The picture size is 0 because key
  // yields no picture.
  const PlanSend key = send_of(plan_agent_tool_call("command", parsed("{\"cmd\":\"key\"}"), game_rows()));
  EXPECT_EQ(key.command, "key");
  EXPECT_EQ(json::to_text(key.args), "{}");
  EXPECT_EQ(key.picture_size, 0u);

  // For a picture command max_size is taken out of the args and becomes picture_size: {max_size:
  // 800, frames: 4} sends {frames: 4} with a size of 800.
  const PlanSend record =
      send_of(plan_agent_tool_call("command", parsed("{\"cmd\":\"record\",\"args\":{\"max_size\":800,\"frames\":4}}"), game_rows()));
  EXPECT_EQ(record.command, "record");
  EXPECT_EQ(json::to_text(record.args), "{\"frames\":4}");
  EXPECT_EQ(record.picture_size, 800u);

  // A null input passes as an empty object, whereas the array above was refused. Without max_size
  // a screenshot gets the default of 1024.
  const PlanSend shot = send_of(plan_agent_tool_call("screenshot", json::Value(), game_rows()));
  EXPECT_EQ(json::to_text(shot.args), "{}");
  EXPECT_EQ(shot.picture_size, 1024u);
  // A bad size ends the call here instead of falling back to the default.
  EXPECT_EQ(done_of(plan_agent_tool_call("screenshot", parsed("{\"max_size\":-4}"), game_rows())).text,
            "max_size must be a whole number of pixels");

  const PlanSend spawn = send_of(plan_agent_tool_call("spawn", parsed("{\"mesh\":\"cube\"}"), game_rows()));
  EXPECT_EQ(json::to_text(spawn.args), "{\"mesh\":\"cube\"}");
  // A built-in command without a chat tool of its own is still planned.
  EXPECT_EQ(send_of(plan_agent_tool_call("delete_file", parsed("{\"path\":\"x\"}"), game_rows())).command, "delete_file");

  // The docs and skill tools are answered without the game. A topic of the wrong type gives the
  // list of sections, not an error.
  EXPECT_TRUE(done_of(plan_agent_tool_call("docs", parsed("{\"topic\":5}"), game_rows())).text.starts_with("Sections"));
  // The skill is found although its name is written with capitals and a space.
  EXPECT_TRUE(done_of(plan_agent_tool_call("skill", parsed("{\"name\":\"Game UI\"}"), game_rows())).text.starts_with("# "));
  EXPECT_TRUE(done_of(plan_agent_tool_call("skill", parsed("{\"name\":\"none-such\"}"), game_rows())).is_error);
  // Planning this call already writes the skill's file, so making a plan can have side effects;
  // the check on the file below relies on it.
  const ChatToolResult saved = done_of(plan_agent_tool_call(
      "skill_save", parsed("{\"name\":\"boss-fights\",\"description\":\"Use when bosses.\",\"body\":\"# Boss\"}"), game_rows()));
  EXPECT_FALSE(saved.is_error) << saved.text;
  EXPECT_TRUE(std::filesystem::exists(skills_dir() / "boss-fights.md"));
}

TEST_F(McpAgentHost, RepliesBecomeChatResults) {
  // A reply with ok false becomes an error result whose text is the game's message alone.
  const json::Value reply = parsed("{\"ok\":false,\"error\":\"no such entity\"}");
  EXPECT_EQ(game_reply_to_tool_result(game_rows().find("get"), json::Value(800), reply),
            (ChatToolResult{"no such entity", std::nullopt, true}));
  // The reply names a picture that was never written, so the command succeeds but reading its file
  // fails. The text has to tell both: where it was saved and why it cannot be shown.
  json::Value shot = parsed("{\"ok\":true,\"result\":{\"path\":\"" + (dir_ / "none.png").string() + "\"}}");
  EXPECT_EQ(game_reply_to_tool_result(game_rows().find("screenshot"), json::Value("x"), shot).text,
            "Saved " + (dir_ / "none.png").string() + ", but reading it failed: No such file or directory");
}

TEST_F(McpAgentHost, TheHostAndItsPrompt) {
  auto host = make_agent_host(dir_ / "my game", game_rows());
  // The spaces around the name are trimmed: the prompt lists it as boss-fights, and it is deleted
  // under that name below.
  ASSERT_TRUE(host->save_user_skill(" boss-fights ", "Use when bosses.", "# Boss"));
  const std::string prompt = host->agent_system_prompt();
  EXPECT_NE(prompt.find((dir_ / "my game").string()), std::string::npos);
  // Both placeholders of the prompt's template must be filled in; the folder's path and the skill
  // lines checked around here take their places.
  EXPECT_EQ(prompt.find("{dir}"), std::string::npos);
  EXPECT_EQ(prompt.find("{skills}"), std::string::npos);
  EXPECT_NE(prompt.find("- planning: Use when a request has more than one feature"), std::string::npos);
  // A user's skill is marked as such in the list, while a built-in one such as planning has just
  // its name and description.
  EXPECT_NE(prompt.find("\n- boss-fights (the user's): Use when bosses."), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n\n" + std::string(agent_manual_text())));
  // The 2 stands for the two line breaks before the manual. What is left must not end in a space
  // or line break, so exactly one blank line parts it from the manual.
  const std::string before_manual = prompt.substr(0, prompt.size() - agent_manual_text().size() - 2);
  EXPECT_FALSE(before_manual.ends_with("\n") || before_manual.ends_with(" "));

  // This is the 39 of the list checked above: 18 + 17 + 4. Saving a skill adds no tool.
  EXPECT_EQ(host->agent_tool_descriptions().size(), 39u);
  // The count includes boss-fights, so it has to be taken before the skill is deleted.
  EXPECT_EQ(host->list_skills().size(), 20u);
  // The error is read without a check, so this deletion must fail; built-in skills cannot be
  // removed, while the user's own can.
  EXPECT_EQ(host->delete_user_skill("planning").error().message, "planning is built in and cannot be deleted");
  EXPECT_TRUE(host->delete_user_skill("boss-fights"));
  EXPECT_EQ(host->skills_folder(), skills_dir());
  EXPECT_EQ(host->agent_logs_folder(), dir_ / "config" / "Halvern Engine" / "data" / "agent-logs");
  // The host answers from the rows it was made with, so unlike the free function it takes no
  // command set.
  EXPECT_TRUE(host->agent_call_is_read_only("look", json::Value::object()));
}

}  // namespace
}  // namespace hv::play
