/*
 * Presents the game's commands and the MCP tools to a chat agent: it builds the system prompt and
 * the tool list, tells whether a call only reads, and turns a call into a plan. Names are looked
 * up among the MCP tools first and the built-in commands second, in the read check and the plan
 * alike. A plan is either an answer ready at once or a command to send, whose reply is later
 * turned into a tool result here. The host class at the centre forwards to the free functions,
 * adding the game folder, the command table and the current skills.
 */
#include "play/mcp/agent_host.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/commands/arg_schema.h"
#include "json/text/writer.h"
#include "platform/text/replace_all.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/catalogue.h"
#include "play/mcp/doc_topics.h"
#include "play/mcp/mcp_tools.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// The first line of a description, up to its first ". ", else without
// trailing full stops.
std::string summary(std::string_view description) {
  // Without a line break find gives npos and the whole text is taken. The carriage return of a
  // Windows line end goes first, as it would hide trailing full stops from the loop below.
  std::string_view line = description.substr(0, description.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The space is part of the search so that a dot inside a file name does not end the summary:
  // "Reads nav.json. Then builds." gives "Reads nav.json".
  if (std::size_t dot = line.find(". "); dot != std::string_view::npos) return std::string(line.substr(0, dot));
  while (line.ends_with('.')) line.remove_suffix(1);
  return std::string(line);
}

// The chat form names the schema input_schema where the catalogue has inputSchema, so catalogue
// entries are rebuilt through this and not passed on as they are.
json::Value chat_tool(std::string_view name, std::string_view description, json::Value schema) {
  json::Value tool = json::Value::object();
  tool.set("name", name);
  tool.set("description", description);
  tool.set("input_schema", std::move(schema));
  return tool;
}

// The result points into the catalogue and is valid only while that lives; null when no tool has
// the name.
const json::Value* find_tool(const json::Value& catalogue, std::string_view name) {
  for (const json::Value& tool : catalogue.items())
    if (const json::Value* n = tool.find("name"); n && n->as_string() == name) return &tool;
  return nullptr;
}

// The plan of a built-in command sent with these arguments.
CallPlan send_plan(const CommandRow& row, json::Value args) {
  // This must run before args is moved into the plan. A bad size ends the call with an error
  // result, and no size becomes 0 in the plan.
  auto size = take_picture_size(&row, args);
  if (!size) return PlanDone{chat_tool_result(size.error())};
  return PlanSend{std::string(row.name), std::move(args), size->value_or(0), &row};
}

// The view points into the input, which must outlive it. A non-object input, a missing member and
// a non-string value all give nothing.
std::optional<std::string_view> text_member(const json::Value& input, std::string_view key) {
  const json::Value* v = input.is_object() ? input.find(key) : nullptr;
  return v && v->is_string() ? std::optional(v->as_string()) : std::nullopt;
}

// Only the boolean true counts; the string "true" or the number 1 does not ask for help.
bool help_asked(const json::Value& input) {
  const json::Value* help = input.is_object() ? input.find("help") : nullptr;
  return help && help->is_bool() && help->as_bool();
}

class GameAgentHost final : public AgentHost {
 public:
  GameAgentHost(fs::path folder, const engine::CommandSet& commands) : folder_(std::move(folder)), table_(commands) {}

  // The play:: prefix is needed in these forwards: without it the name would find the member
  // function itself. The skills are listed anew on each call.
  std::string agent_system_prompt() const override { return play::agent_system_prompt(folder_, list_skills()); }
  json::Value agent_tool_descriptions() const override {
    return play::agent_tool_descriptions(table_, list_skills());
  }
  bool agent_call_is_read_only(std::string_view name, const json::Value& input) const override {
    return play::agent_call_is_read_only(name, input, table_);
  }
  CallPlan plan_agent_tool_call(std::string_view name, const json::Value& input) const override {
    return play::plan_agent_tool_call(name, input, table_);
  }
  const CommandRow* agent_tool_row(std::string_view name) const override {
    // An MCP tool has no command row, so its name gives null even if a command shares it, matching
    // the order in which a call is planned.
    return find_mcp_tool(name) ? nullptr : find_builtin_command(name, table_);
  }
  ChatToolResult game_reply_to_tool_result(std::string_view command, const json::Value& picture_size,
                                           const json::Value& reply) const override {
    return play::game_reply_to_tool_result(table_.find(command), picture_size, reply);
  }
  std::vector<Skill> list_skills() const override { return play::list_skills(skills_folder()); }
  Status save_user_skill(std::string_view name, std::string_view description, std::string_view body) const override {
    auto folder = skills_folder();
    if (!folder) return fail(std::string(kNoSkillsFolder));
    auto saved = save_skill(*folder, name, description, body);
    if (!saved) return std::unexpected(saved.error());
    return {};
  }
  Status delete_user_skill(std::string_view name) const override {
    return play::delete_user_skill(skills_folder(), name);
  }
  std::optional<fs::path> skills_folder() const override { return play::skills_folder(); }
  std::optional<fs::path> agent_logs_folder() const override { return play::agent_logs_folder(); }

 private:
  fs::path folder_;
  // Held by reference: the command set must outlive the host, and the rows handed out in plans as
  // well.
  const engine::CommandSet& table_;
};

}  // namespace

std::string agent_system_prompt(const fs::path& game_folder, const std::vector<Skill>& skills) {
  std::string lines;
  for (const Skill& s : skills) {
    if (!lines.empty()) lines += '\n';
    lines += "- " + s.name + (s.built_in ? "" : " (the user's)") + ": " + s.description;
  }
  std::string prompt(prompt_template_text());
  // The manual is appended after both replacements, so braces in it stay as written. With no
  // skills the placeholder is replaced by nothing.
  replace_all(prompt, "{dir}", game_folder.string());
  replace_all(prompt, "{skills}", lines);
  while (!prompt.empty() && std::string_view(" \t\r\n").find(prompt.back()) != std::string_view::npos)
    prompt.pop_back();
  prompt += "\n\n";
  prompt += agent_manual_text();
  return prompt;
}

json::Value agent_tool_descriptions(const engine::CommandSet& commands, const std::vector<Skill>& skills) {
  const json::Value catalogue = build_tool_catalogue(commands, skills);
  json::Value tools = json::Value::array();
  std::string command_lines;
  // The catalogue lists the command rows that are tools in their order,
  // then the server's own tools in theirs.
  auto entry = catalogue.items().begin();
  // The catalogue iterator moves in step with this loop. A row that is no tool has no entry and
  // must be skipped before the iterator advances, or each later command would get its neighbour's
  // description.
  for (const CommandRow* row : commands.rows()) {
    if (!row->tool) continue;
    const json::Value& tool = *entry++;
    const std::string_view description = tool.find("description")->as_string();
    // A command either gets a chat tool of its own or one summary line in the text of the tool
    // "command", which keeps the tool list short.
    if (row->chat_tool) {
      tools.push_back(chat_tool(row->name, description, *tool.find("inputSchema")));
    } else {
      if (!command_lines.empty()) command_lines += '\n';
      command_lines += std::string(row->name) + ": " + summary(description);
    }
  }
  // The iterator advances for each of the server's tools, including those not offered in chat, to
  // stay aligned.
  for (const McpTool& own : mcp_tools()) {
    const json::Value& tool = *entry++;
    if (own.chat_tool)
      tools.push_back(chat_tool(own.name, tool.find("description")->as_string(), *tool.find("inputSchema")));
  }
  json::Value properties = json::Value::object();
  properties.set("cmd", engine::string_schema("The command name"));
  properties.set("args", engine::object_schema("The command's fields"));
  properties.set("help", engine::bool_schema("Return the command's description and arguments instead of running it"));
  json::Value schema = json::Value::object();
  schema.set("type", "object");
  schema.set("properties", std::move(properties));
  schema.set("required", json::Value::array({"cmd"}));
  tools.push_back(chat_tool("command",
                            "Run a command that has no tool of its own, or one a game adds itself. Send help: true "
                            "with cmd first to get its description and arguments.\nCommands:\n" +
                                command_lines,
                            std::move(schema)));
  return tools;
}

// A name that is neither an MCP tool nor a built-in command is not counted as reading.
bool agent_call_is_read_only(std::string_view name, const json::Value& input, const engine::CommandSet& commands) {
  if (const McpTool* tool = find_mcp_tool(name)) return mcp_call_only_reads(*tool, input, commands);
  if (const CommandRow* row = find_builtin_command(name, commands)) return engine::call_runs_unasked(*row, input);
  return false;
}

// The answers follow plan_command_call: a help request and an unknown command are answered from
// the catalogue and send nothing to the game, so both count as reading. A call without help or cmd
// does not.
bool command_call_only_reads(const json::Value& input, const engine::CommandSet& commands) {
  if (help_asked(input)) return true;
  std::optional<std::string_view> cmd = text_member(input, "cmd");
  if (!cmd) return false;
  const CommandRow* row = find_builtin_command(*cmd, commands);
  if (!row) return true;
  const json::Value* args = input.find("args");
  return engine::call_runs_unasked(*row, args ? *args : json::Value());
}

// A null input is taken as an empty object, so a tool without arguments can be called with none.
// An array, string or number is refused before any lookup.
CallPlan plan_agent_tool_call(std::string_view name, const json::Value& input_value, const engine::CommandSet& commands) {
  if (!input_value.is_object() && !input_value.is_null()) return PlanDone{chat_error("the input must be an object")};
  const json::Value input = input_value.is_null() ? json::Value::object() : input_value;
  if (const McpTool* tool = find_mcp_tool(name)) {
    if (!tool->plan)
      return PlanDone{chat_error(std::string(name) + " is not available here: the game is already open in the editor")};
    return tool->plan(input, commands);
  }
  if (const CommandRow* row = find_builtin_command(name, commands)) return send_plan(*row, input);
  return PlanDone{chat_error("there is no tool named " + std::string(name))};
}

CallPlan plan_command_call(const json::Value& input, const engine::CommandSet& commands) {
  std::optional<std::string_view> cmd = text_member(input, "cmd");
  if (!cmd) return PlanDone{chat_error("command needs cmd, the command name")};
  const CommandRow* row = find_builtin_command(*cmd, commands);
  // Help is settled before args is looked at, so malformed arguments do not prevent it. An unknown
  // command takes the same path and gets an error unless the catalogue has a tool of that name.
  if (help_asked(input) || !row) return PlanDone{catalogue_tool_help(*cmd, commands)};
  json::Value args = json::Value::object();
  if (const json::Value* a = input.find("args"); a && !a->is_null()) {
    if (!a->is_object()) return PlanDone{chat_error("args must be an object")};
    args = *a;
  }
  return send_plan(*row, std::move(args));
}

ChatToolResult game_reply_to_tool_result(const CommandRow* row, const json::Value& picture_size,
                                         const json::Value& reply) {
  // A size that is not a positive integer kind stays 0. A larger one is capped before the cast:
  // 5000000000 becomes 4294967295, where a bare cast would wrap to 705032704.
  std::uint32_t size = 0;
  if (picture_size.kind() == json::Kind::PosInt) {
    std::uint64_t n = picture_size.number().u;
    size = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
  }
  return chat_tool_result(reply_to_tool_result(row, reply, size));
}

// The catalogue is built afresh with the skills of the moment. It also lists the server's own
// tools, so help works for their names too.
ChatToolResult catalogue_tool_help(std::string_view name, const engine::CommandSet& commands) {
  const json::Value catalogue = build_tool_catalogue(commands, list_skills(skills_folder()));
  const json::Value* tool = find_tool(catalogue, name);
  if (!tool)
    return chat_error("there is no command named " + std::string(name) +
                      "; the command tool's description lists them");
  json::Value help = json::Value::object();
  help.set("name", *tool->find("name"));
  help.set("description", *tool->find("description"));
  help.set("input_schema", *tool->find("inputSchema"));
  return {json::to_text(help), std::nullopt, false};
}

std::shared_ptr<AgentHost> make_agent_host(fs::path game_folder, const engine::CommandSet& commands) {
  return std::make_shared<GameAgentHost>(std::move(game_folder), commands);
}

}  // namespace hv::play
