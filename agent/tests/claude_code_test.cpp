#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "json/text/reader.h"

#include "agent/cli/cli_process.h"
#include "agent/tests/agent_harness.h"
#include "platform/fs/files.h"
#include "platform/tests/remove_folder.h"

namespace hv::agent {
namespace {

using testing::AgentHarness;

// A stand-in for Claude Code: it logs its arguments, environment and files,
// then answers each stream-json user line by what the text asks for,
// calling the MCP endpoint of its configuration for "tool:" lines.
constexpr std::string_view kFakeClaude = R"PY(#!/usr/bin/env python3
import json, os, sys, time, urllib.request
log = os.environ.get("FAKE_CLAUDE_LOG") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "log")
os.makedirs(log, exist_ok=True)
n = len([f for f in os.listdir(log) if f.startswith("args")])
with open(os.path.join(log, "args%d" % n), "w") as f: json.dump(sys.argv[1:], f)
with open(os.path.join(log, "env%d" % n), "w") as f: json.dump(dict(os.environ), f)
args = sys.argv[1:]
conf = args[args.index("--mcp-config") + 1]
with open(os.path.join(log, "mcp%d" % n), "w") as f: f.write(open(conf).read())
with open(os.path.join(log, "system%d" % n), "w") as f: f.write(open(args[args.index("--system-prompt-file") + 1]).read())
server = json.load(open(conf))["mcpServers"]["halvern"]
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
def delta(t):
    out({"type": "stream_event", "session_id": "sess-1", "event": {"type": "content_block_delta", "delta": {"type": "text_delta", "text": t}}})
usage = {"input_tokens": 3, "output_tokens": 4, "cache_read_input_tokens": 5, "cache_creation_input_tokens": 6}
out({"type": "system", "subtype": "init", "session_id": "not-this-one"})
for line in sys.stdin:
    text = json.loads(line)["message"]["content"]
    if text.startswith("tool:"):
        body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": text[5:], "arguments": {"a": 1}}}).encode()
        req = urllib.request.Request(server["url"], data=body, headers={"Authorization": server["headers"]["Authorization"], "Content-Type": "application/json"})
        reply = json.load(urllib.request.urlopen(req))
        delta("got: " + reply["result"]["content"][0]["text"])
        out({"type": "result", "subtype": "success", "is_error": False, "result": "ignored", "session_id": "sess-1", "usage": usage})
    elif text == "quiet":
        out({"type": "result", "subtype": "success", "is_error": False, "result": "whole answer", "session_id": "sess-1"})
    elif text == "login":
        out({"type": "result", "subtype": "success", "is_error": True, "result": "Invalid API key", "errors": ["Please run /login"], "session_id": "sess-1"})
    elif text == "subtype":
        out({"type": "result", "subtype": "error_max_turns", "is_error": True, "result": "", "errors": []})
    elif text == "exit":
        sys.stderr.write("boom\n"); sys.stderr.flush(); sys.exit(3)
    elif text == "hang":
        time.sleep(600)
    elif text.startswith("exit-during:"):
        # The call runs in a process of its own session, which outlives this
        # one and keeps the answer; this one ends its output once told to.
        import subprocess
        caller = ("import os, sys, urllib.request\n"
                  "req = urllib.request.Request(sys.argv[1], data=sys.argv[3].encode(), headers={'Authorization': sys.argv[2], 'Content-Type': 'application/json'})\n"
                  "body = urllib.request.urlopen(req).read()\n"
                  "open(sys.argv[4] + '.part', 'wb').write(body)\n"
                  "os.rename(sys.argv[4] + '.part', sys.argv[4])\n")
        body = json.dumps({"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": text[12:], "arguments": {}}})
        subprocess.Popen([sys.executable, "-c", caller, server["url"], server["headers"]["Authorization"], body, os.path.join(log, "reply")],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        end = time.time() + 60
        while not os.path.exists(os.path.join(log, "go")) and time.time() < end: time.sleep(0.01)
        sys.stderr.write("closing\n"); sys.stderr.flush(); sys.exit(0)
    else:
        out({"type": "stream_event", "event": {"type": "content_block_delta", "delta": {"type": "thinking_delta", "thinking": "hm"}}})
        delta("echo: " + text)
        out({"type": "result", "subtype": "success", "is_error": False, "result": "echo: " + text, "session_id": "sess-1", "usage": usage})
)PY";

struct FakeClaude {
  std::filesystem::path dir = testing::fresh_folder("fake_claude");
  std::filesystem::path program = dir / "claude";
  FakeClaude() {
    EXPECT_TRUE(write_file_atomic(program, kFakeClaude));
    ::chmod(program.c_str(), 0755);
    ::setenv("CLAUDE_CODE_BIN", program.c_str(), 1);
  }
  ~FakeClaude() {
    ::unsetenv("CLAUDE_CODE_BIN");
    remove_folder_when_quiet(dir);
  }
  std::string log(std::string_view name) {
    auto text = read_file(dir / "log" / name);
    return text ? *text : "";
  }
  int starts() {
    int n = 0;
    while (std::filesystem::exists(dir / "log" / ("args" + std::to_string(n)))) ++n;
    return n;
  }
};

std::vector<std::string> after_ready(AgentHarness& agent) {
  auto lines = agent.lines();
  std::vector<std::string> out;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].starts_with("{\"type\":\"models\"")) out.push_back(lines[i]);
  return out;
}

TEST(ClaudeCode, OneProcessAcrossTurnsArgumentsFilesAndTools) {
  FakeClaude fake;
  ::setenv("ANTHROPIC_API_KEY", "sk-must-not-travel", 1);
  ::setenv("Path", "/mixed/case/path", 1);
  AgentHarness agent("claude");
  agent.send(R"({"type":"config","model":"claude-code:opus","tools":[{"name":"get","description":"g","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"hello","id":1})");
  agent.wait_for("\"done\"");
  agent.send(R"({"type":"user","text":"quiet","id":2})");
  agent.wait_for("\"done\"", 2);
  agent.send(R"({"type":"user","text":"tool:get","id":3})");
  agent.wait_for("\"tool_calls\"");
  agent.send(R"({"type":"config","model":"claude-code:sonnet"})");
  agent.send(R"({"type":"tool_results","results":[{"id":"cli_1","text":"the result"}]})");
  agent.wait_for("\"done\"", 3);
  agent.send(R"({"type":"user","text":"tool:get"})");
  agent.wait_for("\"tool_calls\"", 2);
  agent.send(R"({"type":"tool_results","results":[{"id":"cli_2","text":""}]})");
  agent.wait_for("\"done\"", 4);
  ASSERT_TRUE(agent.end());
  ::unsetenv("ANTHROPIC_API_KEY");
  ::unsetenv("Path");
  const std::string usage = R"({"type":"usage","model":"claude-code:opus","input":3,"output":4,"cache_read":5,"cache_write":6})";
  EXPECT_EQ(after_ready(agent), (std::vector<std::string>{
      R"({"type":"delivered","id":1})",
      R"({"type":"thinking","text":"hm"})",
      R"({"type":"text","text":"echo: hello"})",
      usage,
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"delivered","id":2})",
      R"({"type":"text","text":"whole answer"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"delivered","id":3})",
      R"({"type":"tool_calls","calls":[{"id":"cli_1","name":"get","input":{"a":1}}]})",
      R"({"type":"error","message":"config: a turn is running; cancel it first"})",
      R"({"type":"text","text":"got: the result"})",
      usage,
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"tool_calls","calls":[{"id":"cli_2","name":"get","input":{"a":1}}]})",
      R"j({"type":"text","text":"got: (no output)"})j",
      usage,
      R"({"type":"done","stop":"end_turn"})",
  }));
  // One process for all four turns.
  EXPECT_EQ(fake.starts(), 1);
  auto args = json::parse(fake.log("args0"));
  ASSERT_TRUE(args);
  std::vector<std::string> got;
  for (const auto& a : args->items()) got.emplace_back(a.as_string());
  ASSERT_EQ(got.size(), 23u);
  const std::string dir = std::filesystem::path(got[14]).parent_path().string();
  EXPECT_TRUE(std::filesystem::path(dir).filename().string().starts_with("halvern-claude-"));
  EXPECT_EQ(got, (std::vector<std::string>{
      "-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
      "--include-partial-messages", "--model", "opus", "--tools", "", "--restricted", "--strict-mcp-config",
      "--mcp-config", dir + "/mcp.json", "--allowedTools", "mcp__halvern", "--permission-prompts", "none",
      "--system-prompt-file", dir + "/system.md", "--session-id", got[22]}));
  EXPECT_EQ(got[22].size(), 36u);
  EXPECT_EQ(got[22][14], '4');
  EXPECT_EQ(fake.log("system0"), "You work in the Halvern Engine editor through its tools.");
  const std::string mcp = fake.log("mcp0");
  EXPECT_TRUE(mcp.starts_with("{\n  \"mcpServers\": {\n    \"halvern\": {\n      \"headers\": {\n        \"Authorization\": \"Bearer "));
  EXPECT_NE(mcp.find("\"type\": \"http\",\n      \"url\": \"http://127.0.0.1:"), std::string::npos);
  EXPECT_TRUE(mcp.ends_with("/mcp\"\n    }\n  }\n}"));
  const std::string env = fake.log("env0");
  EXPECT_EQ(env.find("sk-must-not-travel"), std::string::npos);
  EXPECT_NE(env.find("/mixed/case/path"), std::string::npos);
  // The folder went with the end of the input.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(ClaudeCode, RestartsResumingAfterAChangedEffortAndReportsFailures) {
  FakeClaude fake;
  AgentHarness agent("claude_fail");
  agent.send(R"({"type":"config","model":"claude-code:opus","web":true})");
  agent.send(R"({"type":"user","text":"one"})");
  agent.wait_for("\"done\"");
  agent.send(R"({"type":"config","model":"claude-code:opus","web":true,"effort":"high"})");
  agent.send(R"({"type":"user","text":"login"})");
  agent.wait_for("\"done\"", 2);
  agent.send(R"({"type":"user","text":"subtype"})");
  agent.wait_for("\"done\"", 3);
  agent.send(R"({"type":"user","text":"exit"})");
  agent.wait_for("\"done\"", 4);
  agent.send(R"({"type":"user","text":"hang"})");
  // Cancelled once the new process runs (it logs its start first).
  for (int i = 0; i < 1000 && fake.starts() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  agent.send(R"({"type":"cancel"})");
  agent.wait_for("\"done\"", 5);
  agent.send(R"({"type":"reset"})");
  agent.send(R"({"type":"user","text":"fresh"})");
  agent.wait_for("\"done\"", 6);
  ASSERT_TRUE(agent.end());
  std::vector<std::string> ends;
  for (const auto& l : after_ready(agent))
    if (l.find("\"error\"") != std::string::npos || l.find("\"done\"") != std::string::npos) ends.push_back(l);
  EXPECT_EQ(ends, (std::vector<std::string>{
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"error","message":"Claude Code is not signed in.","login":"claude-code"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Claude Code: error_max_turns"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Claude Code stopped:\nboom"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"done","stop":"cancelled"})",
      R"({"type":"done","stop":"end_turn"})",
  }));
  ASSERT_EQ(fake.starts(), 4);
  auto args_of = [&](int n) {
    auto v = json::parse(fake.log("args" + std::to_string(n)));
    std::vector<std::string> a;
    if (v) for (const auto& x : v->items()) a.emplace_back(x.as_string());
    return a;
  };
  auto a0 = args_of(0), a1 = args_of(1), a3 = args_of(2), a4 = args_of(3);
  EXPECT_EQ(a0[10], "WebSearch,WebFetch");
  EXPECT_EQ(a0[16], "mcp__halvern,WebSearch,WebFetch");
  EXPECT_EQ(std::vector<std::string>(a1.end() - 4, a1.end()),
            (std::vector<std::string>{"--effort", "high", "--resume", "sess-1"}));
  // After an exit and a cancel the conversation resumes; after reset a new one starts.
  EXPECT_EQ(a3.back(), "sess-1");
  EXPECT_EQ(a4[a4.size() - 2], "--session-id");
  EXPECT_NE(a4.back(), a0.back());
}

// The tool ends its output while the editor still owes it a result: the call
// is answered at once, the turn fails with what the tool said, and the next
// turn starts a new process.
TEST(ClaudeCode, OutputEndingWithACallOpenAnswersTheCall) {
  FakeClaude fake;
  AgentHarness agent("claude_exit_during");
  agent.send(R"({"type":"config","model":"claude-code:opus","tools":[{"name":"get","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"exit-during:get","id":1})");
  agent.wait_for("\"tool_calls\"");
  ASSERT_TRUE(write_file_atomic(fake.dir / "log" / "go", ""));
  agent.wait_for("\"done\"");
  std::optional<std::string> reply;
  for (int i = 0; i < 2000 && !reply; ++i) {
    if (auto text = read_file(fake.dir / "log" / "reply")) reply = *text;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  agent.send(R"({"type":"user","text":"hello","id":2})");
  agent.wait_for("\"done\"", 2);
  ASSERT_TRUE(agent.end());
  ASSERT_TRUE(reply) << "the call got no answer";
  EXPECT_EQ(*reply,
            R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"not run: the agent program exited","type":"text"}],"isError":true}})"
            "\n");
  const std::string usage = R"({"type":"usage","model":"claude-code:opus","input":3,"output":4,"cache_read":5,"cache_write":6})";
  EXPECT_EQ(after_ready(agent), (std::vector<std::string>{
      R"({"type":"delivered","id":1})",
      R"({"type":"tool_calls","calls":[{"id":"cli_1","name":"get","input":{}}]})",
      R"({"type":"error","message":"Claude Code stopped:\nclosing"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"delivered","id":2})",
      R"({"type":"thinking","text":"hm"})",
      R"({"type":"text","text":"echo: hello"})",
      usage,
      R"({"type":"done","stop":"end_turn"})",
  }));
  EXPECT_EQ(fake.starts(), 2);
}

TEST(ClaudeCode, NotFoundTexts) {
  ::unsetenv("CLAUDE_CODE_BIN");
  const auto dir = testing::fresh_folder("claude_missing");
  ::setenv("CLAUDE_CODE_BIN", dir.c_str(), 1);
  AgentHarness agent("claude_missing_run");
  agent.send(R"({"type":"config","model":"claude-code:opus"})");
  agent.send(R"({"type":"user","text":"x"})");
  agent.wait_for("\"done\"");
  ASSERT_TRUE(agent.end());
  ::unsetenv("CLAUDE_CODE_BIN");
  EXPECT_EQ(after_ready(agent), (std::vector<std::string>{
      R"({"type":"error","message":"CLAUDE_CODE_BIN points at )" + dir.string() + R"(, which is not a file"})",
      R"({"type":"done","stop":"error"})"}));
  std::filesystem::remove_all(dir);
}

TEST(CliProcess, EnvironmentTailKillAndPhrases) {
  ::setenv("ANTHROPIC_API_KEY", "sk-x", 1);
  ::setenv("Path", "p", 1);
  ::setenv("CLAUDE_CONFIG_DIR", "c", 1);
  auto env = child_env({"CLAUDE_CONFIG_DIR"});
  ::unsetenv("ANTHROPIC_API_KEY");
  ::unsetenv("Path");
  ::unsetenv("CLAUDE_CONFIG_DIR");
  auto has = [&](std::string_view name) {
    for (const auto& [k, v] : env)
      if (k == name) return true;
    return false;
  };
  EXPECT_FALSE(has("ANTHROPIC_API_KEY"));
  EXPECT_TRUE(has("Path"));
  EXPECT_TRUE(has("CLAUDE_CONFIG_DIR"));

  auto proc = CliProc::start({.program = "/bin/sh", .args = {"-c", "for i in $(seq 1 25); do echo e$i >&2; done; echo out; sleep 600"}},
                             false, std::chrono::seconds(5));
  ASSERT_TRUE(proc);
  std::string line;
  for (int i = 0; i < 500 && (*proc)->try_line(line) != CliProc::Next::Got; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(line, "out");
  for (int i = 0; i < 100 && (*proc)->error_tail().find("e25") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string want;
  for (int i = 6; i <= 25; ++i) want += (i > 6 ? "\n" : "") + std::string("e") + std::to_string(i);
  EXPECT_EQ((*proc)->error_tail(), want);
  EXPECT_TRUE((*proc)->running());
  (*proc)->kill();
  EXPECT_FALSE((*proc)->running());

  for (const char* text : {"Error: Not Logged In", "HTTP 401 from server", "please authenticate first"})
    EXPECT_TRUE(sign_in_error(text)) << text;
  EXPECT_FALSE(sign_in_error("disk full"));

  auto dir = temp_dir("halvern-test-");
  ASSERT_TRUE(dir);
  struct stat st {};
  ::stat(dir->c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(write_files(*dir, {{"a/b.json", "{}"}}));
  ::stat((*dir / "a" / "b.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::setenv("HV_TEST_CLI_BIN", dir->c_str(), 1);
  auto refused = find_cli("HV_TEST_CLI_BIN", {"sh"}, nullptr, {});
  ::unsetenv("HV_TEST_CLI_BIN");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "HV_TEST_CLI_BIN points at " + dir->string() + ", which is not a file");
  EXPECT_TRUE(find_cli("HV_TEST_CLI_BIN", {"sh"}, nullptr, {}));
  EXPECT_EQ(find_cli("HV_TEST_CLI_BIN", {"no-such-program-here"}, nullptr, {}).error().message, "not found");
  std::filesystem::remove_all(*dir);
}

}  // namespace
}  // namespace hv::agent
