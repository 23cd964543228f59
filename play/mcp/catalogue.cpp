/*
 * Turns command rows and the server's own tools into JSON tool objects of one shape, since both
 * kinds end in make_tool. For a command, the property names and their schemas come from the
 * command set, while the required names are parsed here out of the row's argument text. That text
 * is written for people, so its punctuation matters: brackets, commas, question marks and
 * semicolons all steer the parse.
 */
#include "play/mcp/catalogue.h"

#include <algorithm>

#include "engine/commands/arg_schema.h"

namespace hv::play {
namespace {

using engine::integer_schema;

bool lower_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The text without bracketed parts of any kind, nested to any depth.
std::string drop_brackets(std::string_view text) {
  std::string out;
  // One counter serves all three bracket kinds, so they need not pair up by kind. "a (b, [c]), d"
  // leaves "a , d"; an opener that is never closed drops the rest of the text.
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // A stray closing bracket is dropped without taking the depth below zero, which would
      // swallow the text after it.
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
    // The size test also turns away an empty text and a lone "?". "x?, scale?" passes, "x, scale?"
    // does not, and neither does "x?,scale?", because pieces are split at a comma and a space.
    if (piece.size() < 2 || piece.back() != '?') return false;
    if (!std::all_of(piece.begin(), piece.end() - 1, lower_name_char)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 2;
  }
}

json::Value command_tool(const CommandRow& row, const CommandSet& commands) {
  std::span<const std::string> own = commands.arg_names(row);
  std::vector<std::string> fields(own.begin(), own.end());
  // A row that accepts spawn's fields gets them after its own; a name already present is kept
  // once, in its first place.
  if (const CommandRow* spawn = commands.find("spawn");
      spawn && row.args.find("then any spawn field") != std::string_view::npos) {
    for (const std::string& f : commands.arg_names(*spawn))
      if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  json::Value properties = json::Value::object();
  for (const std::string& f : fields) {
    const json::Value* schema = commands.arg_schema(row.name, f);
    // An argument without a known schema gets an empty object, which in JSON Schema accepts any
    // value, so the name is still listed.
    properties.set(f, schema ? *schema : json::Value::object());
  }
  if (row.picture.kind != engine::PictureReply::None) properties.set("max_size", integer_schema(row.picture.size_note));
  std::vector<std::string> required = required_arg_names(row.args);
  return make_tool(row.name, command_tool_description(row), std::move(properties), required,
                   {row.read_only, row.destructive});
}

json::Value own_tool(const McpTool& tool, const std::vector<Skill>& skills) {
  std::vector<std::string> required(tool.required.begin(), tool.required.end());
  return make_tool(tool.name, mcp_tool_description(tool, skills), tool.properties(), required,
                   {tool.read_only, tool.destructive});
}

}  // namespace

const CommandRow* find_builtin_command(std::string_view name, const CommandSet& commands) {
  const CommandRow* row = commands.find(name);
  // A row that is not a tool looks the same to the caller as an unknown name.
  return row && row->tool ? row : nullptr;
}

std::string tool_title(std::string_view name) {
  std::string title(name);
  std::replace(title.begin(), title.end(), '_', ' ');
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 32);
  return title;
}

std::vector<std::string> required_arg_names(std::string_view args) {
  std::vector<std::string> names;
  // With a semicolon in the text nothing is marked as required, whatever names it holds.
  if (args.find(';') != std::string_view::npos) return names;
  // Brackets go first, since commas inside them would otherwise split into false pieces. "name,
  // x?, (y, z), a|b" becomes "name, x?, , a|b" and yields just "name": x is optional, the third
  // piece is empty and the last is a choice.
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
      // The name ends at the first character outside lower-case letters, digits and underscore.
      // "then" is excluded so that a phrase such as "then any spawn field" does not become a
      // required argument.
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
  // "x?, scale?" adds no line, as the schema's properties already name such arguments; "name,
  // scale?" is shown whole.
  if (!row.args.empty() && row.args != "none" && !only_optional_names(row.args)) {
    text += "\nArguments: ";
    text += row.args;
  }
  return text;
}

json::Value make_tool(std::string_view name, std::string_view description, json::Value properties,
                      std::span<const std::string> required, ToolHints hints) {
  const std::string title = tool_title(name);
  json::Value annotations = json::Value::object();
  annotations.set("title", title);
  annotations.set("readOnlyHint", hints.read_only);
  annotations.set("openWorldHint", false);
  // In MCP the destructive hint has meaning only for a tool that is not read-only, so it is left
  // out for the others.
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
    if (row->tool) tools.push_back(command_tool(*row, commands));
  for (const McpTool& tool : mcp_tools()) tools.push_back(own_tool(tool, skills));
  return tools;
}

}  // namespace hv::play
