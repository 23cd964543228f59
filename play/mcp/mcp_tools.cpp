/*
 * Holds the fixed table of the server's own tools, one row each, and the lookups over it. A row
 * joins the published text and input schema with function pointers: run answers for the server,
 * plan answers for the editor's chat, and sends yields an engine command to pass on. Callers find
 * a row by name and then ask the helpers at the end for its description or whether a call only
 * reads, since some rows work these out from the skills or the arguments. The table is constant
 * and lasts as long as the program, so pointers and spans into it stay valid.
 */
#include "play/mcp/mcp_tools.h"

#include <algorithm>

#include "engine/commands/arg_schema.h"
#include "play/mcp/agent_host.h"
#include "play/mcp/console_tools.h"
#include "play/mcp/doc_topics.h"
#include "play/mcp/game_channel.h"
#include "play/mcp/game_tools.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

using engine::bool_schema;
using engine::integer_schema;
using engine::number_schema;
using engine::object_schema;
using engine::string_schema;

// Builds the object behind a row's properties. The elements of an initializer list are const, so
// the schemas are copied in and cannot be moved.
json::Value props(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [k, v] : members) out.set(k, v);
  return out;
}

// For tools without arguments: an empty object, so that the row still has a properties function to
// call.
json::Value no_props() { return json::Value::object(); }

// Gives nothing for arguments that are no object, for a missing key and for a value that is not
// text, so callers cannot tell these apart. The view points into args and must not outlive it.
std::optional<std::string_view> text_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  return v && v->is_string() ? std::optional(v->as_string()) : std::nullopt;
}

// The command and its arguments that `command` sends; nothing when either
// is not there in a usable form.
std::optional<engine::CommandCall> command_sent(const json::Value& args) {
  // A cmd that was found also proves that args is an object, which the direct find below depends
  // on.
  std::optional<std::string_view> cmd = text_arg(args, "cmd");
  if (!cmd) return std::nullopt;
  json::Value command_args = json::Value::object();
  // Missing and null args both become an empty object: {"cmd": "info"} sends info with {}. A list
  // or a text there gives nothing, so a malformed call is not sent with its fields dropped.
  if (const json::Value* a = args.find("args"); a && !a->is_null()) {
    if (!a->is_object()) return std::nullopt;
    command_args = *a;
  }
  // Both parts are copies, so the call can outlive the request it was read from, as it must when
  // another thread sends it.
  return engine::CommandCall{std::string(*cmd), std::move(command_args)};
}

json::Value run_command(McpServer& server, const json::Value& args) {
  // Tested apart from command_sent, which gives nothing for two reasons. With a missing cmd ruled
  // out here, only unusable args remain, and each mistake gets its own message.
  if (!text_arg(args, "cmd")) return text_tool_result("command needs cmd, the command name", true);
  std::optional<engine::CommandCall> sent = command_sent(args);
  if (!sent) return text_tool_result("args must be an object", true);
  // Goes to server.port, so a command follows game_attach to the game chosen last. The arguments
  // are moved, as sent is not used again.
  return run_command_tool(server.port, *server.commands, sent->command, std::move(sent->args));
}

// Puts the names of the given skills into the text, so it has to be built again when the list
// changes. Two skills a and b end it with "Skills: a, b."
std::string skill_description(const std::vector<Skill>& skills) {
  std::string names;
  for (std::size_t i = 0; i < skills.size(); ++i) names += (i ? ", " : "") + skills[i].name;
  return "Read a skill: a short guide to one kind of task, with the docs to read, the steps, the facts and the "
         "pitfalls. Read the one that fits before you start such a task. Without a name, lists every skill, the "
         "user's own included, with when to use each. Skills: " +
         names + ".";
}

// The list is not used; the parameter is there so that the function fits McpTool::describe. The
// text is built here to take the size limit from kSkillBodyBytes. The division drops a remainder,
// so the figure is exact only for a whole number of KB.
std::string skill_save_description(const std::vector<Skill>&) {
  return "Save a skill of the user's own, or replace one: a short guide you or another agent reads before one kind "
         "of task. Save one when the user asks, or when you worked out a way of doing something in this engine that "
         "will come up again. It goes in the engine's per-user folder, never in a game, and every agent sees it in "
         "the skill list. Write it like the built-in ones: the body starts with a # heading, then the docs to read, "
         "the steps, the facts that matter, the pitfalls and how to verify. Built-in skills cannot be replaced. The "
         "body is at most " +
         std::to_string(kSkillBodyBytes / 1024) + " KB.";
}

// McpTool::required is a span and owns nothing, so the names live in these arrays, which last as
// long as the program. Each name must also be a key of the properties in the rows that use it, or
// the schema would require a field it does not describe.
constexpr std::string_view kFolder[] = {"folder"};
constexpr std::string_view kFolderAndOut[] = {"folder", "out"};
constexpr std::string_view kPort[] = {"port"};
constexpr std::string_view kSkillFields[] = {"name", "description", "body"};
constexpr std::string_view kCmd[] = {"cmd"};

// The texts are published through the tool list, in this order after the
// command tools.
const McpTool kMcpTools[] = {
    {.name = "game_start",
     .description = "Open a game with its command channel on, and wait until it answers. The window opens on this "
                    "computer. Output goes to <folder>/.halvern/mcp-game.log.",
     .properties =
         [] {
           // Only folder is required. The defaults named in these texts are set in game_start,
           // which also holds the timeout between 1 and 600 s; a change there has to be repeated
           // here by hand.
           return props({{"folder", string_schema("The game folder (holds game.json)")},
                         {"edit", bool_schema("Start in the scene editor")},
                         {"code", bool_schema("Start in the code editor; works for any folder")},
                         {"fullscreen", bool_schema()},
                         {"size", string_schema("Window size as <width>x<height>, such as 1600x900")},
                         {"port", integer_schema("Command channel port, default this server's port (7700)")},
                         {"timeout", number_schema("Seconds to wait for the first answer, default 120")}});
         },
     .required = kFolder,
     .run = &game_start},
    {.name = "game_stop",
     .description = "Ask the game to quit. A game this server started is killed if it does not quit in 10 s.",
     .properties = &no_props,
     .destructive = true,
     .run = [](McpServer& server, const json::Value&) { return game_stop(server); }},
    {.name = "game_status",
     .description = "Whether a game answers on the port, with its title, frame rate and entity count, and the game "
                    "this server started.",
     .properties = &no_props,
     .read_only = true,
     .run = [](McpServer& server, const json::Value&) { return game_status(server); }},
    {.name = "game_attach",
     .description = "Talk to the game on another port from now on.",
     .properties =
         [] {
           // Required in the schema, yet game_attach checks it again and answers a missing or
           // unusable port with an error result.
           return props({{"port", integer_schema("The game's --agent port")}});
         },
     .required = kPort,
     .run = &game_attach},
    {.name = "game_check",
     .description = "Load a game without a window, run its scripts and list every error. Fails when there are errors.",
     .properties =
         [] {
           // The row's run hands over server.program and not the server, so a check has no access
           // to the attached port or the started game.
           return props({{"folder", string_schema("The game folder")},
                         {"frames", integer_schema("Frames to run, default 120")}});
         },
     .required = kFolder,
     .read_only = true,
     .run = [](McpServer& server, const json::Value& args) { return game_check(server.program, args); }},
    {.name = "game_test",
     .description = "Run the game's playtests (tests/*.json) without a window: each loads the game fresh, runs its "
                    "steps (commands, ticks, held keys) and checks the answers. Returns a JSON report with the failing "
                    "step, path and value. Fails when a test fails.",
     .properties =
         [] {
           // The inner string_schema describes one item of the list, the text after it the list as
           // a whole. As with game_check, run passes only the program and the arguments.
           return props(
               {{"folder", string_schema("The game folder")},
                {"tests", engine::list_schema(string_schema(), "Test names (file names without .json); default all")}});
         },
     .required = kFolder,
     .read_only = true,
     .run = [](McpServer& server, const json::Value& args) { return game_test(server.program, args); }},
    {.name = "game_new",
     .description = "Write a starter project: game.json, a scene, a script and a model.",
     .properties =
         [] {
           // The one row here about a game folder whose run uses nothing of the server: the
           // arguments alone decide what is written.
           return props(
               {{"folder", string_schema("A new folder")}, {"title", string_schema("Default the folder name")}});
         },
     .required = kFolder,
     .run = [](McpServer&, const json::Value& args) { return game_new(args); }},
    {.name = "game_export",
     .description = "Check a game, then write a folder a player can run, with the game's files and an exe.",
     .properties =
         [] {
           // Both folder and out are required, through kFolderAndOut; zip and name may be left
           // out.
           return props({{"folder", string_schema("The game folder")},
                         {"out", string_schema("A new or empty folder outside the game")},
                         {"zip", bool_schema("Zip it too")},
                         {"name", string_schema("The exe's name")}});
         },
     .required = kFolderAndOut,
     .run = [](McpServer& server, const json::Value& args) { return game_export(server.program, args); }},
    {.name = "docs",
     .description =
         "Read the reference for game files, scripts and commands, and the Guides the editor's Docs view shows people "
         "(Getting started, Your first game, Making terrain and more). Without a topic, lists the sections. With one, "
         "returns the sections whose heading or text has it. To show a guide to the user, call editor with page.",
     .properties =
         [] {
           // Not required, because a call without a topic has its own answer, the list of
           // sections. run turns a missing topic into empty text for that case.
           return props({{"topic", string_schema("A heading or word, such as Lighting, Scripts or nav")}});
         },
     .read_only = true,
     .chat_tool = true,
     .run = [](McpServer&, const json::Value& args) { return docs_tool(text_arg(args, "topic").value_or("")); },
     .plan = [](const json::Value& input, const engine::CommandSet&) -> CallPlan {
       // PlanDone carries a finished result, so the chat's call is answered here and no command
       // goes to a game. The command set is not needed for that.
       return PlanDone{chat_tool_result(docs_tool(text_arg(input, "topic")))};
     }},
    {.name = "skill",
     .describe = &skill_description,
     .properties =
         [] {
           // Optional like the topic of docs: without a name the tool lists the skills.
           return props({{"name", string_schema("The skill, such as game-ui or performance")}});
         },
     .read_only = true,
     .chat_tool = true,
     .run =
         [](McpServer&, const json::Value& args) {
           // The list is fetched for each call and not kept by the row, so no copy held here can
           // go stale after skill_save. An unreadable skill comes back as an error result with its
           // message.
           auto text = read_skill(list_skills(), text_arg(args, "name").value_or(""));
           return text ? text_tool_result(*text, false) : text_tool_result(text.error().message, true);
         },
     .plan = [](const json::Value& input, const engine::CommandSet&) -> CallPlan {
       // The same reading as in run, shaped for the chat: the text becomes a finished result, a
       // failure a chat error.
       auto text = read_skill(list_skills(skills_folder()), text_arg(input, "name").value_or(""));
       return PlanDone{text ? ChatToolResult{*text, std::nullopt, false} : chat_error(text.error().message)};
     }},
    {.name = "skill_save",
     .describe = &skill_save_description,
     .properties =
         [] {
           // All three fields are required through kSkillFields. A save can replace a skill of the
           // same name, which is why the row is marked destructive.
           return props({{"name", string_schema("Lowercase letters, digits and dashes, such as boss-fights")},
                         {"description", string_schema("One line that says when to use it, starting \"Use when\"")},
                         {"body", string_schema("The guide, in Markdown")}});
         },
     .required = kSkillFields,
     .destructive = true,
     .chat_tool = true,
     .run = [](McpServer&, const json::Value& args) { return skill_save_tool(skills_folder(), args); },
     .plan = [](const json::Value& input, const engine::CommandSet&) -> CallPlan {
       // The save happens while the plan is being made, so asking for this plan is not free of
       // effects: asking twice saves twice.
       return PlanDone{chat_tool_result(skill_save_tool(skills_folder(), input))};
     }},
    {.name = "command",
     .description = "Send any command by name, for commands a game adds itself.",
     .properties =
         [] {
           // This row alone sets sends and reads_only_when, as its effect depends on the command
           // named in cmd. Where command_sent finds no usable call, run gives the matching error
           // text.
           return props({{"cmd", string_schema("The command name")}, {"args", object_schema("The command's fields")}});
         },
     .required = kCmd,
     .run = &run_command,
     .sends = &command_sent,
     .plan = &plan_command_call,
     .reads_only_when = &command_call_only_reads},
};

}  // namespace

// The span keeps the order of the rows, which is the order of publication.
std::span<const McpTool> mcp_tools() { return kMcpTools; }

// Compares whole names, case included, and goes through the rows in order, so names have to be
// unique: a second row with the same name would never be found.
const McpTool* find_mcp_tool(std::string_view name) {
  auto it = std::find_if(std::begin(kMcpTools), std::end(kMcpTools), [&](const McpTool& t) { return t.name == name; });
  return it == std::end(kMcpTools) ? nullptr : &*it;
}

bool mcp_call_only_reads(const McpTool& tool, const json::Value& input, const engine::CommandSet& commands) {
  // The function wins over the fixed flag where a row has one. game_status therefore gives true
  // and game_stop false whatever the input, while command is judged by its arguments.
  return tool.reads_only_when ? tool.reads_only_when(input, commands) : tool.read_only;
}

std::string mcp_tool_description(const McpTool& tool, const std::vector<Skill>& skills) {
  // The skill and skill_save rows set describe and leave description empty, so a caller that read
  // the field directly would publish no text for them.
  return tool.describe ? tool.describe(skills) : std::string(tool.description);
}

}  // namespace hv::play
