#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "json/text/reader.h"

#include "agent/tests/agent_harness.h"
#include "platform/fs/files.h"
#include "platform/tests/remove_folder.h"

namespace hv::agent {
namespace {

// A stand-in for the Cursor CLI: it lists the models of its "models" file,
// logs each turn's arguments, environment, folder and workspace files, and
// answers by the user's text (the message after any instructions).
constexpr std::string_view kFakeCursorCli = R"PY(#!/usr/bin/env python3
import json, os, sys, time
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
if args == ["--list-models"]:
    listing = open(os.path.join(here, "models")).read() if os.path.exists(os.path.join(here, "models")) else ""
    if listing == "slow":
        time.sleep(600)
    sys.stdout.write(listing); sys.exit(0)
log = os.path.join(here, "log")
os.makedirs(log, exist_ok=True)
n = len([f for f in os.listdir(log) if f.startswith("args")])
ws = args[args.index("--workspace") + 1]
def keep(name, text):
    with open(os.path.join(log, "%s%d" % (name, n)), "w") as f: f.write(text)
keep("cwd", os.getcwd())
keep("env", json.dumps(dict(os.environ)))
keep("mcp", open(os.path.join(ws, ".cursor", "mcp.json")).read())
keep("cli", open(os.path.join(ws, ".cursor", "cli.json")).read())
keep("args", json.dumps(args))
text = args[-1].split("</instructions>\n\n", 1)[-1].strip()
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
def says(t, **extra):
    o = {"type": "assistant", "session_id": "chat-1", "message": {"content": [{"type": "text", "text": t}, {"type": "image", "text": "no"}]}}
    o.update(extra); out(o)
def result(r="", **extra):
    o = {"type": "result", "subtype": "success", "is_error": False, "result": r, "session_id": "chat-1"}
    o.update(extra); out(o)
out({"type": "system", "subtype": "init", "session_id": "not-this-one"})
out("not an event")
if text == "stream":
    out({"type": "thinking", "subtype": "delta", "text": "hm", "session_id": "chat-1"})
    out({"type": "thinking", "subtype": "completed", "text": "hm"})
    says("Hel", timestamp_ms=1); says("lo", timestamp_ms=2)
    says("Hello", model_call_id="c1", timestamp_ms=3)
    says("Hello")
    result("Hello")
elif text == "whole":
    says("whole text", model_call_id="")
    says("repeat", model_call_id="c1")
    result("whole text")
elif text == "quiet":
    result("only the result")
elif text.startswith("tool:"):
    import urllib.request
    server = json.load(open(os.path.join(ws, ".cursor", "mcp.json")))["mcpServers"]["halvern"]
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": text[5:], "arguments": {"a": 1}}}).encode()
    req = urllib.request.Request(server["url"], data=body, headers={"Authorization": server["headers"]["Authorization"], "Content-Type": "application/json"})
    reply = json.load(urllib.request.urlopen(req))
    says("got: " + reply["result"]["content"][0]["text"])
    result()
elif text == "login":
    result("Error: not logged in", is_error=True)
elif text == "fail":
    result("", subtype="error_max_turns", is_error=True)
elif text == "trimmed":
    result("  went wrong \n", is_error=True)
elif text == "exit":
    sys.stderr.write("boom\n"); sys.stderr.flush(); sys.exit(3)
elif text == "exit-auth":
    sys.stderr.write("Authentication required\n"); sys.stderr.flush(); sys.exit(1)
elif text == "hang":
    time.sleep(600)
else:
    says("echo: " + text)
    result()
)PY";

struct FakeCursorCli {
  std::filesystem::path dir = testing::fresh_folder("fake_cursor_cli");
  std::filesystem::path program = dir / "cursor-agent";
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  explicit FakeCursorCli(std::string_view listing = "") {
    EXPECT_TRUE(write_file_atomic(program, kFakeCursorCli));
    ::chmod(program.c_str(), 0755);
    if (!listing.empty()) {
      EXPECT_TRUE(write_file_atomic(dir / "models", listing));
    }
    ::setenv("CURSOR_AGENT_BIN", program.c_str(), 1);
    // No tool of this machine's own home may answer instead.
    ::setenv("HOME", dir.c_str(), 1);
  }
  ~FakeCursorCli() {
    ::unsetenv("CURSOR_AGENT_BIN");
    ::setenv("HOME", home.c_str(), 1);
    remove_folder_when_quiet(dir);
  }
  std::string log(std::string_view name, int n) {
    auto text = read_file(dir / "log" / (std::string(name) + std::to_string(n)));
    return text ? *text : "";
  }
  std::vector<std::string> args(int n) {
    std::vector<std::string> out;
    if (auto v = json::parse(log("args", n))) for (const auto& a : v->items()) out.emplace_back(a.as_string());
    return out;
  }
};

std::vector<std::string> cursor_lines_after_ready(testing::AgentHarness& agent) {
  auto lines = agent.lines();
  std::vector<std::string> out;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].starts_with("{\"type\":\"models\"")) out.push_back(lines[i]);
  return out;
}

std::string models_line(testing::AgentHarness& agent) {
  for (const auto& l : agent.lines())
    if (l.starts_with("{\"type\":\"models\"")) return l;
  return "";
}

TEST(CursorCli, TurnsCarryInstructionsChatAndWorkspace) {
  FakeCursorCli fake;
  ::setenv("CURSOR_API_KEY", "cur-must-not-travel", 1);
  testing::AgentHarness agent("cursor_cli", 0.1);
  agent.send(R"({"type":"config","model":"cursor-cli:gpt-5","system":"Be brief.","tools":[{"name":"get","description":"g","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"stream","id":1})");
  agent.wait_for("\"done\"");
  agent.send(R"({"type":"user","text":"whole","id":2})");
  agent.wait_for("\"done\"", 2);
  agent.send(R"({"type":"config","model":"cursor-cli:gpt-5","system":"Be brief.","web":true,"tools":[{"name":"get","description":"g","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"-dash"})");
  agent.wait_for("\"done\"", 3);
  agent.send(R"({"type":"config","model":"cursor-cli:gpt-5","system":"Be thorough.","tools":[{"name":"get","description":"g","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"tool:get"})");
  agent.wait_for("\"tool_calls\"");
  agent.send(R"({"type":"tool_results","results":[{"id":"cli_1","text":"the result"}]})");
  agent.wait_for("\"done\"", 4);
  agent.send(R"({"type":"user","text":"quiet"})");
  agent.wait_for("\"done\"", 5);
  agent.send(R"({"type":"reset"})");
  agent.send(R"({"type":"user","text":"after reset"})");
  agent.wait_for("\"done\"", 6);
  const std::string workspace = fake.log("cwd", 0);
  EXPECT_TRUE(std::filesystem::exists(workspace));
  ASSERT_TRUE(agent.end());
  ::unsetenv("CURSOR_API_KEY");
  EXPECT_EQ(cursor_lines_after_ready(agent), (std::vector<std::string>{
      R"({"type":"delivered","id":1})",
      R"({"type":"thinking","text":"hm"})",
      R"({"type":"text","text":"Hel"})",
      R"({"type":"text","text":"lo"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"delivered","id":2})",
      R"({"type":"text","text":"whole text"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"text","text":"echo: -dash"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"tool_calls","calls":[{"id":"cli_1","name":"get","input":{"a":1}}]})",
      R"({"type":"text","text":"got: the result"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"text","text":"only the result"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"text","text":"echo: after reset"})",
      R"({"type":"done","stop":"end_turn"})",
  }));
  // The workspace went with the end of the session loop.
  EXPECT_FALSE(std::filesystem::exists(workspace));
  EXPECT_TRUE(std::filesystem::path(workspace).filename().string().starts_with("halvern-cursor-"));
  auto fixed = [&](std::vector<std::string> tail) {
    std::vector<std::string> a = {"-p", "--output-format", "stream-json", "--stream-partial-output", "--model", "gpt-5",
                                  "--workspace", workspace, "--trust", "--approve-mcps"};
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  };
  EXPECT_EQ(fake.args(0), fixed({"<instructions>\nBe brief.\n</instructions>\n\nstream"}));
  EXPECT_EQ(fake.args(1), fixed({"--resume", "chat-1", "whole"}));
  EXPECT_EQ(fake.args(2), fixed({"--resume", "chat-1", " -dash"}));
  EXPECT_EQ(fake.args(3), fixed({"--resume", "chat-1", "<instructions>\nBe thorough.\n</instructions>\n\ntool:get"}));
  EXPECT_EQ(fake.args(4), fixed({"--resume", "chat-1", "quiet"}));
  EXPECT_EQ(fake.args(5), fixed({"<instructions>\nBe thorough.\n</instructions>\n\nafter reset"}));
  EXPECT_EQ(fake.log("cwd", 0), workspace);
  const std::string deny_fetch = "{\n  \"permissions\": {\n    \"allow\": [\n      \"Mcp(halvern:*)\"\n    ],\n    \"deny\": [\n"
                                 "      \"Shell(*)\",\n      \"Read(**)\",\n      \"Write(**)\",\n      \"WebFetch(*)\"\n    ]\n  }\n}";
  const std::string allow_fetch = "{\n  \"permissions\": {\n    \"allow\": [\n      \"Mcp(halvern:*)\",\n      \"WebFetch(*)\"\n"
                                  "    ],\n    \"deny\": [\n      \"Shell(*)\",\n      \"Read(**)\",\n      \"Write(**)\"\n    ]\n  }\n}";
  EXPECT_EQ(fake.log("cli", 0), deny_fetch);
  EXPECT_EQ(fake.log("cli", 2), allow_fetch);
  EXPECT_EQ(fake.log("cli", 3), deny_fetch);
  const std::string mcp = fake.log("mcp", 0);
  EXPECT_TRUE(mcp.starts_with("{\n  \"mcpServers\": {\n    \"halvern\": {\n      \"headers\": {\n        \"Authorization\": \"Bearer "));
  EXPECT_EQ(mcp.find("\"type\""), std::string::npos);
  EXPECT_EQ(fake.log("env", 0).find("cur-must-not-travel"), std::string::npos);
}

TEST(CursorCli, FailuresEndTheTurnWithTheirTexts) {
  FakeCursorCli fake;
  testing::AgentHarness agent("cursor_cli_fail", 0.1);
  agent.send(R"({"type":"config","model":"cursor-cli:auto"})");
  const std::string too_long(30001, 'x');
  int turns = 0;
  for (const std::string& text : std::vector<std::string>{"login", "fail", "trimmed", "exit", "exit-auth", "hang", too_long}) {
    agent.send(R"({"type":"user","text":")" + text + "\"}");
    if (text == "hang") {
      for (int i = 0; i < 1000 && !std::filesystem::exists(fake.dir / "log" / ("args" + std::to_string(turns))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      agent.send(R"({"type":"cancel"})");
    }
    agent.wait_for("\"done\"", ++turns);
  }
  ASSERT_TRUE(agent.end());
  EXPECT_EQ(cursor_lines_after_ready(agent), (std::vector<std::string>{
      R"({"type":"error","message":"The Cursor CLI is not signed in.","login":"cursor-cli"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Cursor CLI: error_max_turns"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Cursor CLI: went wrong"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"the Cursor CLI stopped before its result:\nboom"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"The Cursor CLI is not signed in.","login":"cursor-cli"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"done","stop":"cancelled"})",
      R"j({"type":"error","message":"Cursor CLI: the message is too long (30001 characters, at most 30000)"})j",
      R"({"type":"done","stop":"error"})",
  }));
}

TEST(CursorCli, FindingTheProgram) {
  FakeCursorCli fake;
  ::setenv("CURSOR_AGENT_BIN", fake.dir.c_str(), 1);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (fake.dir.string() + ":" + path).c_str(), 1);
  auto refused = find_cursor_cli();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "CURSOR_AGENT_BIN points at " + fake.dir.string() + ", which is not a file");
  ::unsetenv("CURSOR_AGENT_BIN");
  // On PATH the path must name cursor: the fake's folder does, a plain one does not.
  auto found = find_cursor_cli();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, fake.program);
  const auto plain = testing::fresh_folder("plain_tools");
  ASSERT_TRUE(write_file_atomic(plain / "agent", "#!/bin/sh\n"));
  ::chmod((plain / "agent").c_str(), 0755);
  ::setenv("PATH", (plain.string() + ":" + path).c_str(), 1);
  auto missing = find_cursor_cli();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "the Cursor CLI was not found. Install it (https://cursor.com/cli), run agent login, or set CURSOR_AGENT_BIN");
  // The home folder's own place is taken without the name test.
  std::filesystem::create_directories(fake.dir / ".local" / "bin");
  ASSERT_TRUE(write_file_atomic(fake.dir / ".local" / "bin" / "agent", "#!/bin/sh\n"));
  EXPECT_EQ(find_cursor_cli().value_or(""), fake.dir / ".local" / "bin" / "agent");
  ::setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(plain);
}

TEST(CursorCli, ModelListingLines) {
  struct Case {
    std::string output;
    std::vector<Model> models;
  };
  const std::vector<Case> cases = {
      {"Available models\n\n- gpt-5 - GPT-5\n* sonnet-4.5 - cursor Sonnet\n\x1b[1mauto\x1b[0m\r\ngpt-5 - again\nv1.\n",
       {{"cursor-cli:gpt-5", "Cursor GPT-5"}, {"cursor-cli:sonnet-4.5", "cursor Sonnet"}, {"cursor-cli:auto", "Cursor auto"}}},
      {"  opus-4 -   Cursor Opus  \n", {{"cursor-cli:opus-4", "Cursor Opus"}}},
      {"", {}},
      {"Loading...\n", {}},
  };
  for (const auto& c : cases) {
    auto got = parse_cursor_models(c.output);
    ASSERT_EQ(got.size(), c.models.size()) << c.output;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.models[i].id);
      EXPECT_EQ(got[i].name, c.models[i].name);
    }
  }
}

TEST(CursorCli, ModelsLineListsTheToolOrFallsBack) {
  struct Case {
    std::string listing;
    double scale;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"gpt-5 - GPT-5\nauto - Auto\n", 1.0,
       R"({"type":"models","models":[{"id":"cursor-cli:gpt-5","name":"Cursor GPT-5"},{"id":"cursor-cli:auto","name":"Cursor Auto"}]})"},
      {"", 1.0, R"({"type":"models","models":[{"id":"cursor-cli:auto","name":"Cursor Auto"}]})"},
      {"slow", 0.01, R"({"type":"models","models":[{"id":"cursor-cli:auto","name":"Cursor Auto"}]})"},
  };
  for (const auto& c : cases) {
    FakeCursorCli fake(c.listing);
    // With the Cursor CLI present no Cursor SDK model is asked for, whatever key is kept.
    ::setenv("CURSOR_API_KEY", "cur-key", 1);
    testing::AgentHarness agent("cursor_cli_models", c.scale);
    agent.wait_for("\"models\"");
    ASSERT_TRUE(agent.end());
    ::unsetenv("CURSOR_API_KEY");
    EXPECT_EQ(models_line(agent), c.line) << c.listing;
  }
}

}  // namespace
}  // namespace hv::agent
