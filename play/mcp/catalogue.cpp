#include "play/mcp/catalogue.h"

#include <algorithm>
#include <array>

#include "engine/commands/arg_schema.h"

namespace hv::play {
namespace {

using engine::bool_schema;
using engine::integer_schema;
using engine::number_schema;
using engine::object_schema;
using engine::string_schema;

// What the fixed tools, which are not commands, do to the game and the
// project: the rest change something, and only game_stop and skill_save
// may lose work.
constexpr std::array<std::string_view, 5> kReadOnlyFixedTools{"game_status", "game_check", "game_test", "docs",
                                                             "skill"};
constexpr std::array<std::string_view, 2> kDestructiveFixedTools{"game_stop", "skill_save"};

bool lower_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The text without bracketed parts of any kind, nested to any depth.
std::string drop_brackets(std::string_view text) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// Every piece is a bare optional name such as "scale?".
bool only_optional_names(std::string_view args) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = args.find(", ", start);
    std::string_view piece = args.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.size() < 2 || piece.back() != '?') return false;
    if (!std::all_of(piece.begin(), piece.end() - 1, lower_name_char)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 2;
  }
}

json::Value command_tool(const CommandRow& row, const CommandSet& commands) {
  std::span<const std::string> own = commands.arg_names(row);
  std::vector<std::string> fields(own.begin(), own.end());
  if (const CommandRow* spawn = commands.find("spawn");
      spawn && row.args.find("then any spawn field") != std::string_view::npos) {
    for (const std::string& f : commands.arg_names(*spawn))
      if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  json::Value properties = json::Value::object();
  for (const std::string& f : fields) {
    const json::Value* schema = commands.arg_schema(row.name, f);
    properties.set(f, schema ? *schema : json::Value::object());
  }
  if (row.name == "screenshot")
    properties.set("max_size", integer_schema("Longest side of the picture sent back, default 1024; 0 sends the "
                                              "full size. The saved file keeps the full size."));
  if (row.name == "record")
    properties.set("max_size",
                   integer_schema("Width of the contact sheet sent back, default 1600. The frame files keep the full size."));
  std::vector<std::string> required = required_arg_names(row.args);
  return make_tool(row.name, command_tool_description(row), std::move(properties), required,
                   {row.read_only, row.destructive});
}

json::Value props(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [k, v] : members) out.set(k, v);
  return out;
}

json::Value fixed_tool(std::string_view name, std::string_view description, json::Value properties,
                       std::initializer_list<std::string_view> required) {
  std::vector<std::string> names(required.begin(), required.end());
  auto listed = [&](std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  return make_tool(name, description, std::move(properties), names,
                   {listed(kReadOnlyFixedTools), listed(kDestructiveFixedTools)});
}

}  // namespace

const CommandRow* find_builtin_command(std::string_view name, const CommandSet& commands) {
  if (name == "help") return nullptr;
  return commands.find(name);
}

std::string tool_title(std::string_view name) {
  std::string title(name);
  std::replace(title.begin(), title.end(), '_', ' ');
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 32);
  return title;
}

std::vector<std::string> required_arg_names(std::string_view args) {
  std::vector<std::string> names;
  if (args.find(';') != std::string_view::npos) return names;
  const std::string bare = drop_brackets(args);
  std::string_view rest = bare;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string_view piece = trim_blanks(rest.substr(0, comma));
    if (!piece.empty() && piece.find('|') == std::string_view::npos &&
        piece.find(" or ") == std::string_view::npos && !piece.starts_with("or ")) {
      std::size_t run = 0;
      while (run < piece.size() && lower_name_char(piece[run])) ++run;
      std::string_view name = piece.substr(0, run);
      bool optional = run < piece.size() && piece[run] == '?';
      if (!name.empty() && !optional && name != "none" && name != "then") names.emplace_back(name);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

std::string command_tool_description(const CommandRow& row) {
  std::string text(row.about);
  text += row.tool_note;
  if (!row.args.empty() && row.args != "none" && !only_optional_names(row.args)) {
    text += "\nArguments: ";
    text += row.args;
  }
  return text;
}

bool is_read_only_tool(std::string_view name, const CommandSet& commands) {
  if (const CommandRow* row = find_builtin_command(name, commands)) return row->read_only;
  return std::find(kReadOnlyFixedTools.begin(), kReadOnlyFixedTools.end(), name) != kReadOnlyFixedTools.end();
}

json::Value make_tool(std::string_view name, std::string_view description, json::Value properties,
                      std::span<const std::string> required, ToolHints hints) {
  const std::string title = tool_title(name);
  json::Value annotations = json::Value::object();
  annotations.set("title", title);
  annotations.set("readOnlyHint", hints.read_only);
  annotations.set("openWorldHint", false);
  if (!hints.read_only) annotations.set("destructiveHint", hints.destructive);

  json::Value names = json::Value::array();
  for (const std::string& r : required) names.push_back(r);
  json::Value schema = json::Value::object();
  schema.set("type", "object");
  schema.set("properties", std::move(properties));
  schema.set("required", std::move(names));

  json::Value tool = json::Value::object();
  tool.set("name", name);
  tool.set("title", title);
  tool.set("description", description);
  tool.set("inputSchema", std::move(schema));
  tool.set("annotations", std::move(annotations));
  return tool;
}

json::Value build_tool_catalogue(const CommandSet& commands, const std::vector<Skill>& skills) {
  json::Value tools = json::Value::array();
  for (const CommandRow* row : commands.rows())
    if (row->name != "help") tools.push_back(command_tool(*row, commands));

  std::string skill_names;
  for (std::size_t i = 0; i < skills.size(); ++i) skill_names += (i ? ", " : "") + skills[i].name;

  tools.push_back(fixed_tool(
      "game_start",
      "Open a game with its command channel on, and wait until it answers. The window opens on this computer. "
      "Output goes to <folder>/.halvern/mcp-game.log.",
      props({{"folder", string_schema("The game folder (holds game.json)")},
             {"edit", bool_schema("Start in the scene editor")},
             {"code", bool_schema("Start in the code editor; works for any folder")},
             {"fullscreen", bool_schema()},
             {"size", string_schema("Window size as <width>x<height>, such as 1600x900")},
             {"port", integer_schema("Command channel port, default this server's port (7700)")},
             {"timeout", number_schema("Seconds to wait for the first answer, default 120")}}),
      {"folder"}));
  tools.push_back(fixed_tool("game_stop",
                             "Ask the game to quit. A game this server started is killed if it does not quit in 10 s.",
                             json::Value::object(), {}));
  tools.push_back(fixed_tool("game_status",
                             "Whether a game answers on the port, with its title, frame rate and entity count, and the "
                             "game this server started.",
                             json::Value::object(), {}));
  tools.push_back(fixed_tool("game_attach", "Talk to the game on another port from now on.",
                             props({{"port", integer_schema("The game's --agent port")}}), {"port"}));
  tools.push_back(fixed_tool("game_check",
                             "Load a game without a window, run its scripts and list every error. Fails when there "
                             "are errors.",
                             props({{"folder", string_schema("The game folder")},
                                    {"frames", integer_schema("Frames to run, default 120")}}),
                             {"folder"}));
  tools.push_back(fixed_tool(
      "game_test",
      "Run the game's playtests (tests/*.json) without a window: each loads the game fresh, runs its steps "
      "(commands, ticks, held keys) and checks the answers. Returns a JSON report with the failing step, path and "
      "value. Fails when a test fails.",
      props({{"folder", string_schema("The game folder")},
             {"tests", engine::list_schema(string_schema(), "Test names (file names without .json); default all")}}),
      {"folder"}));
  tools.push_back(fixed_tool("game_new", "Write a starter project: game.json, a scene, a script and a model.",
                             props({{"folder", string_schema("A new folder")},
                                    {"title", string_schema("Default the folder name")}}),
                             {"folder"}));
  tools.push_back(fixed_tool(
      "game_export", "Check a game, then write a folder a player can run, with the game's files and an exe.",
      props({{"folder", string_schema("The game folder")},
             {"out", string_schema("A new or empty folder outside the game")},
             {"zip", bool_schema("Zip it too")},
             {"name", string_schema("The exe's name")}}),
      {"folder", "out"}));
  tools.push_back(fixed_tool(
      "docs",
      "Read the reference for game files, scripts and commands, and the Guides the editor's Docs view shows people "
      "(Getting started, Your first game, Making terrain and more). Without a topic, lists the sections. With one, "
      "returns the sections whose heading or text has it. To show a guide to the user, call editor with page.",
      props({{"topic", string_schema("A heading or word, such as Lighting, Scripts or nav")}}), {}));
  tools.push_back(fixed_tool(
      "skill",
      "Read a skill: a short guide to one kind of task, with the docs to read, the steps, the facts and the "
      "pitfalls. Read the one that fits before you start such a task. Without a name, lists every skill, the "
      "user's own included, with when to use each. Skills: " +
          skill_names + ".",
      props({{"name", string_schema("The skill, such as game-ui or performance")}}), {}));
  tools.push_back(fixed_tool(
      "skill_save",
      "Save a skill of the user's own, or replace one: a short guide you or another agent reads before one kind of "
      "task. Save one when the user asks, or when you worked out a way of doing something in this engine that will "
      "come up again. It goes in the engine's per-user folder, never in a game, and every agent sees it in the "
      "skill list. Write it like the built-in ones: the body starts with a # heading, then the docs to read, the "
      "steps, the facts that matter, the pitfalls and how to verify. Built-in skills cannot be replaced. The body "
      "is at most " +
          std::to_string(kSkillBodyBytes / 1024) + " KB.",
      props({{"name", string_schema("Lowercase letters, digits and dashes, such as boss-fights")},
             {"description", string_schema("One line that says when to use it, starting \"Use when\"")},
             {"body", string_schema("The guide, in Markdown")}}),
      {"name", "description", "body"}));
  tools.push_back(fixed_tool("command", "Send any command by name, for commands a game adds itself.",
                             props({{"cmd", string_schema("The command name")},
                                    {"args", object_schema("The command's fields")}}),
                             {"cmd"}));
  return tools;
}

}  // namespace hv::play
