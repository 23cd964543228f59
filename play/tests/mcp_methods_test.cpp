// The MCP methods: the handshake, tool-call checks, prompts and resources.
#include <gtest/gtest.h>

#include "json/text/writer.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/doc_topics.h"
#include "play/mcp/methods.h"
#include "play/mcp/skills.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

// Calls handle_method directly, without the line loop, and checks what each MCP method answers.
// call() parses a parameter text, runs one method on a server of its own and folds result and
// error into one JSON value, so both kinds can be compared alike. text() turns such a value into
// its exact JSON text, with object keys in alphabetical order, which is why the expected strings
// are sorted that way. The slug test at the end needs no server and uses no fixture.
class McpMethods : public McpTest {
 protected:
  // The result or the error of one method call.
  json::Value call(std::string_view method, std::string_view params_text) {
    // A new server for each call means no state carries over, so tools/call and prompts/get are
    // tested here without an initialize before them.
    McpServer server;
    server.program = "halvern-play";
    auto params = json::parse(params_text);
    // The text has to be JSON but not an object: "[1]" reaches the method as an array.
    EXPECT_TRUE(params);
    auto answer = handle_method(server, method, *params);
    // A success is returned as it is. An error becomes an object with just code and message, so a
    // test that expects a result fails visibly when it gets one.
    if (answer) return *answer;
    json::Value e = json::Value::object();
    e.set("code", answer.error().code);
    e.set("message", answer.error().message);
    return e;
  }
  static std::string text(const json::Value& v) { return json::to_text(v); }
};

// A version the server knows is echoed. An unknown date, a number, a missing field and parameters
// that are not an object fall back to 2025-11-25 instead of giving an error.
TEST_F(McpMethods, InitializeNegotiatesTheVersion) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"protocolVersion\":\"2025-06-18\"}", "2025-06-18"},
      {"{\"protocolVersion\":\"2025-03-26\"}", "2025-03-26"},
      {"{\"protocolVersion\":\"2024-11-05\"}", "2024-11-05"},
      {"{\"protocolVersion\":\"2025-11-25\"}", "2025-11-25"},
      {"{\"protocolVersion\":\"2026-01-01\"}", "2025-11-25"},
      {"{\"protocolVersion\":20250618}", "2025-11-25"},
      {"{}", "2025-11-25"},
      {"[1]", "2025-11-25"},
  };
  // Five of the eight rows expect the same version, so the parameters are printed to tell which
  // one failed.
  for (const auto& [params, version] : cases)
    EXPECT_EQ(call("initialize", params).find("protocolVersion")->as_string(), version) << params;
}

TEST_F(McpMethods, InitializeDescribesTheServer) {
  json::Value r = call("initialize", "{}");
  // The capabilities are compared as one string, so an added or changed flag fails here.
  EXPECT_EQ(text(*r.find("capabilities")),
            "{\"prompts\":{\"listChanged\":false},\"resources\":{\"listChanged\":false,\"subscribe\":false},"
            "\"tools\":{\"listChanged\":false}}");
  EXPECT_EQ(text(*r.find("serverInfo")), "{\"name\":\"halvern-engine\",\"title\":\"Halvern Engine\",\"version\":\"0.1.0\"}");
  // The manual is appended from agent_manual_text(), so edits to it need no change here, while a
  // change to the introduction does.
  EXPECT_EQ(r.find("instructions")->as_string(),
            "These tools reach a running game on 127.0.0.1 (port 7700 by default). Start with game_status. If no "
            "game answers, game_start {folder} opens one, and game_new makes a starter project. game_check loads a "
            "game without a window and lists its errors; game_test runs its playtests. docs {topic} reads the full "
            "reference; skill {name} reads a short guide for one kind of task.\n\n" +
                std::string(agent_manual_text()));
  // The three fields above and protocolVersion. A fifth field would fail here.
  EXPECT_EQ(r.size(), 4u);
}

TEST_F(McpMethods, PingAndTemplatesAnswerEmpty) {
  EXPECT_EQ(text(call("ping", "{}")), "{}");
  EXPECT_EQ(text(call("resources/templates/list", "{}")), "{\"resourceTemplates\":[]}");
  // Method names are matched with their case, and the message repeats the name as it was sent.
  EXPECT_EQ(text(call("Ping", "{}")), "{\"code\":-32601,\"message\":\"method not found: Ping\"}");
}

// Without a known tool name and usable arguments, the call is a protocol error with code -32602.
// The message writes the arguments anew, so [1, 2] is quoted as [1,2]. In the last row the name
// a"b is escaped once inside the message and again when the answer becomes JSON text.
TEST_F(McpMethods, ToolCallParameterErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"name\":5}", "{\"code\":-32602,\"message\":\"tools/call needs a tool name\"}"},
      {"{}", "{\"code\":-32602,\"message\":\"tools/call needs a tool name\"}"},
      {"{\"name\":\"list\",\"arguments\":[1, 2]}", "{\"code\":-32602,\"message\":\"arguments must be an object, not [1,2]\"}"},
      {"{\"name\":\"list\",\"arguments\":\"x\"}", "{\"code\":-32602,\"message\":\"arguments must be an object, not \\\"x\\\"\"}"},
      {"{\"name\":\"nope\"}", "{\"code\":-32602,\"message\":\"unknown tool \\\"nope\\\"\"}"},
      {"{\"name\":\"help\"}", "{\"code\":-32602,\"message\":\"unknown tool \\\"help\\\"\"}"},
      {"{\"name\":\"a\\\"b\"}", "{\"code\":-32602,\"message\":\"unknown tool \\\"a\\\\\\\"b\\\"\"}"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(text(call("tools/call", params)), expected) << params;
}

// Once the tool is known and its arguments have a usable form, a failure is a normal result with
// isError true, which the caller reads like other tool output.
TEST_F(McpMethods, ToolFailuresAreResultsNotErrors) {
  // Both cmd and args are wrong here. The message names cmd, so cmd is checked first.
  json::Value r = call("tools/call", "{\"name\":\"command\",\"arguments\":{\"args\":[1]}}");
  EXPECT_EQ(text(r), "{\"content\":[{\"text\":\"command needs cmd, the command name\",\"type\":\"text\"}],\"isError\":true}");
  r = call("tools/call", "{\"name\":\"command\",\"arguments\":{\"cmd\":\"x\",\"args\":[1]}}");
  EXPECT_EQ(result_text(r), "args must be an object");
  // Null arguments count as none, unlike the array and the string refused in the test above, and
  // docs without a topic lists its sections.
  r = call("tools/call", "{\"name\":\"docs\",\"arguments\":null}");
  EXPECT_FALSE(result_is_error(r));
  EXPECT_TRUE(result_text(r).starts_with("Sections (call docs with a topic to read one):\n"));
}

TEST_F(McpMethods, PromptsListAndGet) {
  // The cursor has no effect: the whole list comes back in one answer.
  EXPECT_EQ(text(call("prompts/list", "{\"cursor\":\"x\"}")),
            "{\"prompts\":[{\"arguments\":[{\"description\":\"The game folder\",\"name\":\"folder\",\"required\":true},"
            "{\"description\":\"What the game is\",\"name\":\"idea\",\"required\":true}],\"description\":\"Build a "
            "game from an idea with the Halvern Engine tools.\",\"name\":\"make_game\",\"title\":\"Make a game\"},"
            "{\"arguments\":[],\"description\":\"Find and fix the running game's script and file errors.\",\"name\":"
            "\"fix_errors\",\"title\":\"Fix game errors\"}]}");
  EXPECT_EQ(text(call("prompts/get", "{\"name\":\"fix_errors\"}")),
            "{\"description\":\"fix_errors\",\"messages\":[{\"content\":{\"text\":\"Call errors and log on the running "
            "game (game_status first; game_start if none runs). For each error, read the file it names with "
            "read_file, fix the cause with write_file, and call errors again until it is empty. Then take a "
            "screenshot to confirm the game looks right.\",\"type\":\"text\"},\"role\":\"user\"}]}");
  // Missing arguments are reported one at a time in the order the prompt lists them: folder first,
  // then idea once folder is given.
  EXPECT_EQ(text(call("prompts/get", "{\"name\":\"make_game\"}")), "{\"code\":-32602,\"message\":\"make_game needs folder\"}");
  EXPECT_EQ(text(call("prompts/get", "{\"name\":\"make_game\",\"arguments\":{\"folder\":\"g\"}}")),
            "{\"code\":-32602,\"message\":\"make_game needs idea\"}");
  // A missing name is treated as an empty one, hence the empty quotes in the message.
  EXPECT_EQ(text(call("prompts/get", "{}")), "{\"code\":-32602,\"message\":\"unknown prompt \\\"\\\"\"}");

  // Kept in a variable because find() returns a pointer into it.
  json::Value made = call("prompts/get", "{\"name\":\"make_game\",\"arguments\":{\"folder\":\"games/orchard\",\"idea\":\"pick apples\"}}");
  const std::string prompt(made.find("messages")->items()[0].find("content")->find("text")->as_string());
  EXPECT_TRUE(prompt.starts_with("Make this game with Halvern Engine in games/orchard: pick apples\n\n")) << prompt;
  std::size_t count = 0;
  for (std::size_t at = prompt.find("games/orchard"); at != std::string::npos; at = prompt.find("games/orchard", at + 1))
    ++count;
  // One is in the opening line checked above, the other in the text after it, so the folder is
  // filled in at both places.
  EXPECT_EQ(count, 2u);
  // The line feed before each number makes sure it begins a line and is not part of a sentence or
  // a larger number.
  for (const char* step : {"\n1. ", "\n2. ", "\n3. ", "\n4. ", "game_new", "game_start", "Production-ready games",
                           "tests/", "game_check", "game_test"})
    EXPECT_NE(prompt.find(step), std::string::npos) << step;
}

TEST_F(McpMethods, ResourcesListTheReferenceManualSkillsAndSections) {
  // Copied out of the answer, a temporary that is gone after this statement. The items below are
  // read from this copy.
  json::Value list = *call("resources/list", "{}").find("resources");
  const auto items = list.items();
  const std::size_t skills = builtin_skill_names().size();
  std::size_t sections = 0;
  // The comparison adds 1 for each topic of level 2. Deeper headings are not listed as resources.
  for (const DocTopic& t : doc_topics()) sections += t.level == 2;
  // The order is two documents, then the skills, then the sections. With 5 skills, for example,
  // the first section is items[7]. The assertion stops the test before a wrong count is used as an
  // index.
  ASSERT_EQ(items.size(), 2 + skills + sections);
  EXPECT_EQ(text(items[0]),
            "{\"description\":\"The whole reference: project files, scenes, scripts, commands, the editor.\","
            "\"mimeType\":\"text/markdown\",\"name\":\"agents.md\",\"title\":\"Building games with an AI agent\","
            "\"uri\":\"halvern://docs/agents.md\"}");
  EXPECT_EQ(text(items[1]),
            "{\"description\":\"The short manual: facts, how to work, what to avoid.\",\"mimeType\":\"text/markdown\","
            "\"name\":\"agent-manual.md\",\"title\":\"Agent manual\",\"uri\":\"halvern://docs/agent-manual.md\"}");
  EXPECT_EQ(items[2].find("uri")->as_string(), "halvern://skills/planning");
  EXPECT_EQ(items[2].find("name")->as_string(), "skill-planning");
  EXPECT_EQ(items[2].find("title")->as_string(), "Skill: planning");
  const json::Value& first_section = items[2 + skills];
  // The last part of the address is the slug of the title: "Plan, build, test" gives
  // plan-build-test.
  EXPECT_EQ(first_section.find("uri")->as_string(), "halvern://docs/plan-build-test");
  EXPECT_EQ(first_section.find("title")->as_string(), "Plan, build, test");
  EXPECT_EQ(items.back().find("uri")->as_string(), "halvern://docs/guides");
  for (const json::Value& r : items) EXPECT_EQ(r.find("mimeType")->as_string(), "text/markdown");
}

TEST_F(McpMethods, ResourcesRead) {
  // The address is pasted into the JSON text as it is, so it must not hold characters that need
  // escaping.
  auto read = [&](std::string uri) { return call("resources/read", "{\"uri\":\"" + uri + "\"}"); };
  // Returns a copy, so it can be used on a temporary answer.
  auto body = [](const json::Value& r) { return std::string(r.find("contents")->items()[0].find("text")->as_string()); };
  EXPECT_EQ(body(read("halvern://docs/agent-manual.md")), agent_manual_text());
  EXPECT_EQ(body(read("halvern://docs/agents.md")), reference_text());
  json::Value skill = read("halvern://skills/planning");
  const json::Value& entry = skill.find("contents")->items()[0];
  EXPECT_EQ(entry.find("uri")->as_string(), "halvern://skills/planning");
  EXPECT_EQ(entry.find("mimeType")->as_string(), "text/markdown");
  EXPECT_TRUE(body(skill).starts_with("# "));
  // Skill names are normalized before the lookup, so capitals and spaces find the same guide.
  EXPECT_EQ(body(read("halvern://skills/Level Design")), body(read("halvern://skills/level-design")));
  const json::Value nav = read("halvern://docs/navigation");
  const std::string section = body(nav);
  // A section starts at its own heading, keeps its ### parts and ends before the next ## heading.
  EXPECT_TRUE(section.starts_with("## Navigation\n"));
  EXPECT_NE(section.find("### The nav command"), std::string::npos);
  EXPECT_EQ(section.find("## AI behaviors"), std::string::npos);

  // Section addresses are matched exactly, so Navigation fails where navigation works. An empty or
  // blank skill name is not found either, and the message repeats the address unchanged, spaces
  // included.
  for (const char* missing : {"halvern://skills/", "halvern://skills/  ", "halvern://skills/nope", "halvern://docs/Navigation",
                              "halvern://docs/nav-json", "halvern://other", ""})
    EXPECT_EQ(text(read(missing)), "{\"code\":-32002,\"message\":\"resource not found: " + std::string(missing) + "\"}")
        << missing;
}

// Letters become lower case, and a run of spaces, punctuation or non-ASCII bytes becomes one dash,
// with none at the ends. In "Caf\xc3\xa9 d" the two bytes of the accented letter and the space
// form one run, giving caf-d. A heading without usable characters gives an empty slug.
TEST(McpSlug, HeadingsBecomeUriWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Open worlds (Terra)", "open-worlds-terra"},
      {"Sky, time of day and weather", "sky-time-of-day-and-weather"},
      {"Plan, build, test", "plan-build-test"},
      {"  --Already--dashed--  ", "already-dashed"},
      {"Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu", "caf-d-j-vu"},
      {"VR", "vr"},
      {"!!!", ""},
  };
  for (const auto& [heading, slug] : cases) EXPECT_EQ(tool_slug(heading), slug) << heading;
}

}  // namespace
}  // namespace hv::play
