// The tool catalogue built from the engine's command table and a game table.
#include <gtest/gtest.h>

#include <array>

#include "engine/agent/channel_commands.h"
#include "json/text/writer.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/catalogue.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

// A small game table: one name the engine has too (the engine's row wins),
// `help` (never a tool), and rows that show the annotation rules.
constexpr std::array<CommandRow, 6> kCatalogueRows{{
    {.name = "eval",
     .args = "code",
     .about = "Run Luau code with the full script API. Variables persist between calls. Returns the last value."},
    {.name = "info", .about = "A game's own info."},
    {.name = "help", .about = "Never a tool."},
    {.name = "read_file", .args = "path, offset?, limit?", .about = "Read a project file.", .read_only = true},
    {.name = "delete_file", .args = "path", .about = "Delete a project file.", .destructive = true},
    {.name = "rename_file", .args = "path, to", .about = "Move a project file.", .destructive = true},
}};

// Holds the engine's rows first and the game's after them, so a name in both tables is met first
// with the engine's row. The set is built once on first use and kept for the whole run, so
// references to it stay valid between tests.
const CommandSet& catalogue_rows() {
  static const std::unique_ptr<CommandSet> set = [] {
    const std::span<const CommandRow* const> engine_rows = engine::engine_commands().rows();
    std::vector<const CommandRow*> rows(engine_rows.begin(), engine_rows.end());
    // The loop variable must stay a reference: the set stores pointers, and these have to point at
    // the elements of kCatalogueRows, which live as long as the program. The address of a copy
    // would dangle after each pass.
    for (const CommandRow& row : kCatalogueRows) rows.push_back(&row);
    return std::make_unique<CommandSet>(std::move(rows));
  }();
  return *set;
}

class McpCatalogue : public McpTest {
 protected:
  // Builds a new catalogue at each call and asks for the skills again, so a test can save a skill
  // between two calls and see the difference.
  json::Value catalogue(const CommandSet& commands = catalogue_rows()) { return build_tool_catalogue(commands, list_skills()); }
  // The result points into tools, so the catalogue must outlive it. A temporary catalogue is
  // enough only when the value is used up, or copied, in the same full expression.
  static const json::Value& tool(const json::Value& tools, std::string_view name) {
    for (const json::Value& t : tools.items())
      if (t.find("name")->as_string() == name) return t;
    // ADD_FAILURE records the failure without leaving the function, so something must still be
    // returned. A static value keeps that reference valid after the call.
    static json::Value none;
    ADD_FAILURE() << "no tool " << name;
    return none;
  }
  static std::vector<std::string> names(const json::Value& tools) {
    std::vector<std::string> out;
    for (const json::Value& t : tools.items()) out.emplace_back(t.find("name")->as_string());
    return out;
  }
  // Comparing written JSON pins a whole value at once, so an extra or missing member fails the
  // test too. Members come out in alphabetical order, not in the order of the argument text, and
  // the expected strings below are spelled that way.
  static std::string text(const json::Value& v) { return json::to_text(v); }
};

TEST_F(McpCatalogue, CommandToolsInTableOrderThenTheFixedTools) {
  std::vector<std::string> expected;
  // A row becomes a tool only when its tool flag is set; help is left out by name.
  for (const CommandRow* row : engine::engine_commands().rows())
    if (row->name != "help" && row->tool) expected.emplace_back(row->name);
  // Copied before the game's names go in, so that both expected lists share the same engine part
  // and end in the same fixed tools.
  std::vector<std::string> engine_only = expected;
  // Only four of the six game rows add a tool: info is already taken by the engine's row, and help
  // is skipped here as well. They keep the order of their table.
  for (const char* n : {"eval", "read_file", "delete_file", "rename_file"}) expected.emplace_back(n);
  const std::vector<std::string> own = {"game_start", "game_stop", "game_status", "game_attach",
                                        "game_check", "game_test", "game_new",    "game_export",
                                        "docs",       "skill",     "skill_save",  "command"};
  expected.insert(expected.end(), own.begin(), own.end());
  engine_only.insert(engine_only.end(), own.begin(), own.end());
  // Comparing whole lists checks the order and the absence of duplicates, not just that each name
  // is there.
  EXPECT_EQ(names(catalogue()), expected);
  // Without a game table: every engine row but help, then the server's own.
  EXPECT_EQ(names(catalogue(engine::engine_commands())), engine_only);
  // The engine's row of a name wins over the game's.
  EXPECT_EQ(tool(catalogue(), "info").find("description")->as_string(),
            "Game title, GPU, window size, frame rate, entity count, mesh names.");
}

TEST_F(McpCatalogue, AnnotationsMarkReadOnlyAndDestructiveTools) {
  const json::Value tools = catalogue();
  struct Case {
    const char* name;
    const char* annotations;
  };
  // A read-only tool carries no destructiveHint at all, while every other tool here states it,
  // also when it is false. So eval, with neither flag set in its row, gets an explicit false for
  // both hints. The last five cases are fixed tools, which have no row in the game table above.
  const std::vector<Case> cases = {
      {"info", "{\"openWorldHint\":false,\"readOnlyHint\":true,\"title\":\"Info\"}"},
      {"read_file", "{\"openWorldHint\":false,\"readOnlyHint\":true,\"title\":\"Read file\"}"},
      {"spawn", "{\"destructiveHint\":false,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Spawn\"}"},
      {"eval", "{\"destructiveHint\":false,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Eval\"}"},
      {"clear", "{\"destructiveHint\":true,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Clear\"}"},
      {"delete_file", "{\"destructiveHint\":true,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Delete file\"}"},
      {"rename_file", "{\"destructiveHint\":true,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Rename file\"}"},
      {"game_stop", "{\"destructiveHint\":true,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Game stop\"}"},
      {"skill_save", "{\"destructiveHint\":true,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Skill save\"}"},
      {"game_status", "{\"openWorldHint\":false,\"readOnlyHint\":true,\"title\":\"Game status\"}"},
      {"skill", "{\"openWorldHint\":false,\"readOnlyHint\":true,\"title\":\"Skill\"}"},
      {"game_start", "{\"destructiveHint\":false,\"openWorldHint\":false,\"readOnlyHint\":false,\"title\":\"Game start\"}"},
  };
  for (const Case& c : cases) {
    const json::Value& t = tool(tools, c.name);
    EXPECT_EQ(text(*t.find("annotations")), c.annotations) << c.name;
    // The title stands twice in a tool, at the top and inside the annotations, and the two must
    // agree.
    EXPECT_EQ(t.find("title")->as_string(), t.find("annotations")->find("title")->as_string());
  }
}

TEST_F(McpCatalogue, CommandToolsFromTheirArgumentTexts) {
  const json::Value tools = catalogue();
  const json::Value& key = tool(tools, "key");
  // The argument text is "key, down (true, false) or tap: true". Only key is required: down and
  // tap are alternatives joined by "or", and the comma inside the parentheses does not start a new
  // argument.
  EXPECT_EQ(text(*key.find("inputSchema")->find("required")), "[\"key\"]");
  EXPECT_EQ(text(*key.find("inputSchema")->find("properties")),
            "{\"down\":{\"type\":\"boolean\"},\"key\":{\"description\":\"w, space, shift, up, f1, ...\",\"type\":"
            "\"string\"},\"tap\":{\"type\":\"boolean\"}}");
  // A description is the row's about text, a line break, and then "Arguments: " with the argument
  // text unchanged, notes included. The notes are how a client learns what the schema leaves out,
  // such as that tap is meant to be true.
  EXPECT_EQ(key.find("description")->as_string(),
            "Press or release a key as if the player did. Names: w, space, shift, up, f1, ...\nArguments: key, down "
            "(true, false) or tap: true");

  const json::Value& shot = tool(tools, "screenshot");
  const json::Value& shot_props = *shot.find("inputSchema")->find("properties");
  std::vector<std::string> shot_names;
  for (const auto& m : shot_props.members()) shot_names.emplace_back(m.name());
  // The argument text names only path and editor. The third property, max_size, is added for tools
  // that return a picture; the channel client takes it out again before it sends the command.
  EXPECT_EQ(shot_names, (std::vector<std::string>{"editor", "max_size", "path"}));
  EXPECT_EQ(text(*shot_props.find("max_size")),
            "{\"description\":\"Longest side of the picture sent back, default 1024; 0 sends the full size. The saved "
            "file keeps the full size.\",\"type\":\"integer\"}");
  EXPECT_EQ(text(*shot.find("inputSchema")->find("required")), "[]");
  EXPECT_EQ(shot.find("description")->as_string(),
            "Save the next frame without the engine overlay. Returns the file path. With editor: true the F2 editor "
            "stays visible. Returns the picture.\nArguments: path? (PNG), editor? (true keeps the open editor in the "
            "picture)");

  const json::Value& record = tool(tools, "record");
  EXPECT_NE(record.find("inputSchema")->find("properties")->find("max_size"), nullptr);
  // The search text runs from the space before the sentence to the argument line after it, so the
  // sentence about the contact sheet must be the last one before the arguments.
  EXPECT_NE(record.find("description")->as_string().find(" Returns one contact sheet of up to 16 evenly spaced frames.\nArguments: "),
            std::string::npos);

  const json::Value& set = tool(tools, "set");
  const json::Value& set_props = *set.find("inputSchema")->find("properties");
  for (const char* f : {"id", "name", "mesh", "position", "prefab", "vars", "lock_rotation"})
    EXPECT_NE(set_props.find(f), nullptr) << f;
  // Compares set with spawn instead of a fixed number, so a field added to spawn must turn up in
  // set as well. The one extra property is what set has beyond the spawn fields.
  EXPECT_EQ(set_props.size(), tool(tools, "spawn").find("inputSchema")->find("properties")->size() + 1);
  EXPECT_EQ(text(*set.find("inputSchema")->find("required")), "[]");
  EXPECT_TRUE(set.find("description")->as_string().starts_with("Change only the given fields. Takes every spawn field.\n"));

  for (const char* bare : {"input", "info"}) {
    const json::Value& t = tool(tools, bare);
    // A command without arguments still gets a complete object schema, with empty properties and
    // an empty required list, not a missing member.
    EXPECT_EQ(text(*t.find("inputSchema")), "{\"properties\":{},\"required\":[],\"type\":\"object\"}") << bare;
    EXPECT_EQ(t.find("description")->as_string().find("Arguments"), std::string::npos) << bare;
  }
  // An argument text can also be dropped when the schema already says everything in it; the cases
  // in TitlesAndDescriptions show when. The text of stop, below, keeps its line because of the
  // note "(seconds)".
  EXPECT_EQ(tool(tools, "time").find("description")->as_string().find("\nArguments"), std::string::npos);
  EXPECT_NE(tool(tools, "stop").find("description")->as_string().find("\nArguments: voice?, fade? (seconds)"), std::string::npos);
  EXPECT_TRUE(tool(tools, "wait").find("description")->as_string().find(" Holds the call until it is done, not the game.") !=
              std::string::npos);
  // Every body kind the engine has, character among them, for spawn and set.
  for (const char* name : {"spawn", "set"})
    EXPECT_EQ(text(*tool(tools, name).find("inputSchema")->find("properties")->find("body")),
              R"({"enum":["none","static","dynamic","kinematic","character"],"type":"string"})")
        << name;
  // An argument the schema tables do not know gets the empty schema.
  EXPECT_EQ(text(*tool(tools, "rename_file").find("inputSchema")->find("required")), "[\"path\",\"to\"]");
}

TEST(McpCatalogueRules, RequiredNames) {
  // Pieces are split at commas outside parentheses, nested ones included: "a ({b, c (d)}), e"
  // gives a and e. A piece with "?", "|" or a leading "or" names nothing required, nor does the
  // word none. A name may start with a digit or an underscore but not with a capital, so Name is
  // dropped while 9lives and _x stay. In the button text the "; or" offers two sets of arguments,
  // so nothing is required, although button and value look like plain names.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"key, down (true, false) or tap: true", {"key"}},
      {"path, source, new?", {"path", "source"}},
      {"id | name", {}},
      {"id | name, then any spawn field", {}},
      {"button (pad:south, pad:lb, ...), down or tap; or axis (pad:left_x, ...), value (-1 to 1)", {}},
      {"name, on? (entity id or name), position?, volume?", {"name"}},
      {"from, dir, max? (default 1000)", {"from", "dir"}},
      {"commands (a list of command objects), stop_on_error? (default true)", {"commands"}},
      {"none", {}},
      {"", {}},
      {"or name, x", {"x"}},
      {"a ({b, c (d)}), e", {"a", "e"}},
      {"Name, 9lives, _x", {"9lives", "_x"}},
  };
  for (const auto& [args, required] : cases) EXPECT_EQ(required_arg_names(args), required) << args;
}

TEST(McpCatalogueRules, TitlesAndDescriptions) {
  EXPECT_EQ(tool_title("game_start"), "Game start");
  EXPECT_EQ(tool_title("read_file"), "Read file");
  // Only the very first character is raised to a capital. Here that is the underscore, which turns
  // into a space, so the x stays small.
  EXPECT_EQ(tool_title("_x"), " x");
  EXPECT_EQ(tool_title("Vr"), "Vr");
  // The flag says whether an argument line is expected. It is left out when each piece is a bare
  // optional name, as in "x?, z?", and for none or an empty text. A required name or a note in
  // parentheses keeps it, and so does "x?,z?", since without the space after the comma it is not
  // read as two bare names.
  const std::vector<std::pair<std::string, bool>> lines = {
      {"scale?", false}, {"x?, z?", false}, {"clear?", false}, {"voice?, fade? (seconds)", true},
      {"path", true},    {"x?,z?", true},   {"none", false},   {"", false},
  };
  for (const auto& [args, has_line] : lines) {
    const CommandRow row{.name = "t", .args = args, .about = "About."};
    // The about text is the fixed "About.", so any difference from it means that a line was
    // appended.
    EXPECT_EQ(command_tool_description(row) != "About.", has_line) << args;
  }
}

TEST_F(McpCatalogue, FixedTools) {
  // Built from the engine's table alone: the fixed tools do not depend on a game table.
  const json::Value tools = catalogue(engine::engine_commands());
  EXPECT_EQ(text(*tool(tools, "game_start").find("inputSchema")->find("properties")->find("fullscreen")),
            "{\"type\":\"boolean\"}");
  EXPECT_EQ(text(*tool(tools, "game_start").find("inputSchema")->find("required")), "[\"folder\"]");
  EXPECT_EQ(text(*tool(tools, "game_test").find("inputSchema")->find("properties")->find("tests")),
            "{\"description\":\"Test names (file names without .json); default all\",\"items\":{\"type\":\"string\"},"
            "\"type\":\"array\"}");
  EXPECT_EQ(text(*tool(tools, "game_export").find("inputSchema")->find("required")), "[\"folder\",\"out\"]");
  EXPECT_EQ(text(*tool(tools, "skill_save").find("inputSchema")->find("required")), "[\"name\",\"description\",\"body\"]");
  EXPECT_EQ(text(*tool(tools, "skill_save").find("inputSchema")->find("properties")->find("description")),
            "{\"description\":\"One line that says when to use it, starting \\\"Use when\\\"\",\"type\":\"string\"}");
  EXPECT_TRUE(tool(tools, "skill_save").find("description")->as_string().ends_with("The body is at most 16 KB."));
  // The fields of the wrapped command go in args as one object, and only cmd is required, so a
  // command without fields can be sent by its name alone.
  EXPECT_EQ(text(*tool(tools, "command").find("inputSchema")),
            "{\"properties\":{\"args\":{\"description\":\"The command's fields\",\"type\":\"object\"},\"cmd\":{"
            "\"description\":\"The command name\",\"type\":\"string\"}},\"required\":[\"cmd\"],\"type\":\"object\"}");
  // Runs over the command tools as well as the fixed ones, so a new engine row without an about
  // text fails here.
  for (const json::Value& t : tools.items()) {
    EXPECT_EQ(t.find("inputSchema")->find("type")->as_string(), "object");
    EXPECT_FALSE(t.find("description")->as_string().empty());
  }
}

TEST_F(McpCatalogue, TheSkillToolNamesEverySkillTheUsersLast) {
  std::string builtin;
  for (std::string_view n : builtin_skill_names()) builtin += (builtin.empty() ? "" : ", ") + std::string(n);
  // The catalogue is rebuilt at each call, which is what lets the last check see the skill saved
  // in between. The text is copied into a string because the catalogue is a temporary that ends
  // with the statement.
  auto skill_description = [&] { return std::string(tool(catalogue(engine::engine_commands()), "skill").find("description")->as_string()); };
  // Holds only while the skills folder has no skill of the user's, so this check must come before
  // the save.
  EXPECT_TRUE(skill_description().ends_with("Skills: " + builtin + ".")) << skill_description();
  ASSERT_TRUE(save_skill(skills_dir(), "boss-fights", "Use when a game has boss fights.", "# Boss fights\n\nPhases."));
  // The user's skill stands after all the built-in ones, and the closing full stop moves behind
  // it.
  EXPECT_TRUE(skill_description().ends_with("Skills: " + builtin + ", boss-fights."));
}

}  // namespace
}  // namespace hv::play
