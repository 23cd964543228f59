#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"

#include "agent/bridge/bridge_process.h"
#include "agent/tests/agent_harness.h"
#include "platform/fs/files.h"
#include "platform/text/white_space.h"
#include "platform/tests/remove_folder.h"

namespace hv::agent {
namespace {

// A stand-in for the SDK bridge: it announces a Connect endpoint on its
// error output, logs its arguments, environment and every call, lists
// models, makes agents, and answers each Send by the user's text.
constexpr std::string_view kFakeBridge = R"PY(#!/usr/bin/env python3
import json, os, socket, sys, struct, threading, time, urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
cb_url = args[args.index("--tool-callback-url") + 1]
cb_token = args[args.index("--tool-callback-auth-token") + 1]
def log(name, obj):
    with open(os.path.join(here, "log"), "a") as f: f.write(json.dumps([name, obj]) + "\n")
log("start", {"pid": os.getpid(), "args": args, "key": os.environ.get("CURSOR_API_KEY"), "lang": os.environ.get("CURSOR_SDK_CLIENT_LANGUAGE"), "anthropic": os.environ.get("ANTHROPIC_API_KEY")})
# A bridge told to hold gets ready only once the hold file is gone.
end = time.time() + 60
while os.path.exists(os.path.join(here, "hold")) and time.time() < end: time.sleep(0.01)
agents = [0]
def call_tool(name):
    body = json.dumps({"toolName": name, "args": {"a": 1}}).encode()
    req = urllib.request.Request(cb_url + "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", data=body,
                                 headers={"Authorization": "Bearer " + cb_token, "Content-Type": "application/json"})
    try:
        return json.load(urllib.request.urlopen(req))["result"]
    except Exception as e:
        return {"error": str(e)}
# The callback in protocol buffers, as the bridge may send it: the request
# and the reply's Struct written and read with the wire format's own rules.
def varint(n):
    out = b""
    while True:
        b, n = n & 0x7F, n >> 7
        if not n: return out + bytes([b])
        out += bytes([b | 0x80])
def ld(num, data): return varint(num << 3 | 2) + varint(len(data)) + data
def pb_value(v):
    if v is None: return b"\x08\x00"
    if isinstance(v, bool): return b"\x20" + (b"\x01" if v else b"\x00")
    if isinstance(v, (int, float)): return b"\x11" + struct.pack("<d", float(v))
    if isinstance(v, str): return ld(3, v.encode())
    if isinstance(v, dict): return ld(5, pb_struct(v))
    return ld(6, b"".join(ld(1, pb_value(x)) for x in v))
def pb_struct(d): return b"".join(ld(1, ld(1, k.encode()) + ld(2, pb_value(v))) for k, v in d.items())
def read_varint(b, i):
    n, shift = 0, 0
    while True:
        c = b[i]; i += 1; n |= (c & 0x7F) << shift; shift += 7
        if c < 0x80: return n, i
def pb_fields(b):
    i, out = 0, []
    while i < len(b):
        key, i = read_varint(b, i)
        num, wire = key >> 3, key & 7
        if wire == 0: n, i = read_varint(b, i); out.append((num, wire, n))
        elif wire == 1: out.append((num, wire, b[i:i + 8])); i += 8
        elif wire == 2: n, i = read_varint(b, i); out.append((num, wire, b[i:i + n])); i += n
        elif wire == 5: out.append((num, wire, b[i:i + 4])); i += 4
        else: raise ValueError("wire type %d" % wire)
    return out
def pb_to_value(b):
    v = None
    for num, wire, x in pb_fields(b):
        if num == 1: v = None
        elif num == 2 and wire == 1: v = struct.unpack("<d", x)[0]
        elif num == 3 and wire == 2: v = x.decode()
        elif num == 4 and wire == 0: v = x != 0
        elif num == 5 and wire == 2: v = pb_to_struct(x)
        elif num == 6 and wire == 2: v = [pb_to_value(y) for n, w, y in pb_fields(x) if n == 1 and w == 2]
    return v
def pb_to_struct(b):
    d = {}
    for num, wire, entry in pb_fields(b):
        if num != 1 or wire != 2: continue
        k, val = "", None
        for n, w, y in pb_fields(entry):
            if n == 1 and w == 2: k = y.decode()
            if n == 2 and w == 2: val = pb_to_value(y)
        d[k] = val
    return d
def call_tool_proto(name, args):
    body = ld(1, name.encode()) + ld(2, pb_struct(args)) + ld(3, b"call-7") + ld(4, b"agent-x")
    req = urllib.request.Request(cb_url + "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", data=body,
                                 headers={"Authorization": "Bearer " + cb_token, "Content-Type": "application/proto"})
    try:
        answer = urllib.request.urlopen(req)
        log("callback_type", answer.headers.get("Content-Type"))
        fields = pb_fields(answer.read())
        return pb_to_struct(fields[0][2]) if len(fields) == 1 and fields[0][0] == 1 else {"error": "reply fields %r" % fields}
    except Exception as e:
        return {"error": str(e)}
def env(flags, obj):
    data = json.dumps(obj).encode() if obj is not None else b""
    return struct.pack(">BI", flags, len(data)) + data
class H(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def reply(self, status, obj):
        data = json.dumps(obj).encode()
        self.send_response(status); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data))); self.end_headers(); self.wfile.write(data)
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.headers.get("Authorization") != "Bearer bridge-token":
            return self.reply(401, {"code": "unauthenticated", "message": "bad token"})
        method = self.path.split("/")[-1]
        if method == "Send":
            req = json.loads(body[5:])
        else:
            req = json.loads(body or b"{}")
        log(method, req)
        if method == "ListModels":
            if os.environ.get("CURSOR_API_KEY") == "refused":
                return self.reply(401, {"code": "unauthenticated", "message": "bad key"})
            return self.reply(200, {"items": [{"id": "b", "displayName": "Zed"}, {"id": "a", "displayName": "Alpha"},
                                              {"id": "c", "displayName": "Alpha"}, {"displayName": "no id"}, {"id": "d"}]})
        if method == "CreateAgent":
            agents[0] += 1
            return self.reply(200, {"agentId": "agent-%d" % agents[0]})
        if method == "Shutdown":
            self.reply(200, {})
            threading.Thread(target=lambda: (time.sleep(0.05), os._exit(0))).start()
            return
        if method != "Send":
            return self.reply(200, {})
        text = req["message"]["text"].split("</instructions>\n\n", 1)[-1]
        self.send_response(200); self.send_header("Content-Type", "application/connect+json"); self.end_headers()
        def out(obj, flags=0):
            self.wfile.write(env(flags, obj)); self.wfile.flush()
        def sdk(t, payload): out({"sdkMessage": {"type": t, "message": payload}})
        def delta(t): out({"interactionUpdate": {"type": "text-delta", "update": {"text": t}}})
        def result(status, usage=None, code=""):
            r = {"runId": "run-1", "status": status, "errorCode": code, "result": {"model": {"id": ""}}}
            if usage is not None: r["result"]["usage"] = usage
            out({"result": r})
        if text != "hang-no-id":
            sdk("system", {"run_id": "run-1"})
        if text == "deltas":
            delta("Hel"); delta("lo")
            sdk("assistant", {"message": {"content": [{"type": "text", "text": "Hello"}]}})
            result("RUN_LIFECYCLE_STATUS_FINISHED", {"inputTokens": "12", "outputTokens": 3, "cacheReadTokens": None, "cacheWriteTokens": ""})
        elif text == "whole":
            sdk("thinking", {"text": "hm"})
            sdk("assistant", {"message": {"content": [{"type": "text", "text": "whole "}, {"type": "image"}, {"type": "text", "text": "reply"}]}})
            out({"result": {"status": "RUN_LIFECYCLE_STATUS_FINISHED", "result": {"usage": {"inputTokens": "x"}}}})
            result("RUN_LIFECYCLE_STATUS_FINISHED")
        elif text == "tool":
            r = call_tool("get")
            delta("got: " + r["content"][0]["text"])
            result("RUN_LIFECYCLE_STATUS_FINISHED")
        elif text == "unanswered":
            holder = {}
            t = threading.Thread(target=lambda: holder.update(call_tool("get")))
            t.start()
            time.sleep(0.5)
            result("RUN_LIFECYCLE_STATUS_FINISHED")
            out(None, 2)
            self.wfile.flush(); self.connection.shutdown(socket.SHUT_WR)
            t.join()
            log("callback", holder)
            return
        elif text == "fail-status":
            sdk("status", {"message": "quota gone"})
            result("RUN_LIFECYCLE_STATUS_FAILED", None, "E1")
        elif text == "fail-code":
            result("RUN_LIFECYCLE_STATUS_EXPIRED", None, "E2")
        elif text == "end-error":
            out({"error": {"code": "resource_exhausted", "message": "slow down"}}, 2)
            return
        elif text == "cut":
            return
        elif text == "proto-tool":
            r = call_tool_proto("get", {"a": 1.5, "b": "x", "c": True, "d": [2, None], "e": {"f": "g"}})
            log("callback", r)
            delta("got: " + r["content"][0]["text"])
            result("RUN_LIFECYCLE_STATUS_FINISHED")
        elif text in ("hang", "hang-no-id"):
            # A run names itself well before it calls a tool.
            if text == "hang": time.sleep(0.3)
            holder = {}
            t = threading.Thread(target=lambda: holder.update(call_tool("get")))
            t.start(); t.join()
            log("callback", holder)
            time.sleep(600)
        out(None, 2)
server = ThreadingHTTPServer(("127.0.0.1", 0), H)
sys.stderr.write("starting\n"); sys.stderr.flush()
sys.stderr.write("cursor-sdk-bridge ready " + json.dumps({"schemaVersion": 1, "transport": "tcp", "protocol": "connect",
    "url": "http://127.0.0.1:%d/" % server.server_address[1], "authToken": "bridge-token"}) + "\n")
sys.stderr.flush()
server.serve_forever()
)PY";

struct FakeBridge {
  std::filesystem::path dir = testing::fresh_folder("fake_bridge");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  FakeBridge() {
    EXPECT_TRUE(write_file_atomic(dir / "cursor-sdk-bridge", kFakeBridge));
    ::chmod((dir / "cursor-sdk-bridge").c_str(), 0755);
    ::setenv("CURSOR_SDK_BRIDGE_BIN", (dir / "cursor-sdk-bridge").c_str(), 1);
    ::unsetenv("CURSOR_AGENT_BIN");
    ::unsetenv("CLAUDE_CODE_BIN");
    ::setenv("HOME", dir.c_str(), 1);
  }
  ~FakeBridge() {
    ::unsetenv("CURSOR_SDK_BRIDGE_BIN");
    ::unsetenv("CURSOR_API_KEY");
    ::setenv("HOME", home.c_str(), 1);
    remove_folder_when_quiet(dir);
  }
  // The calls the bridge logged, as [name, request] pairs.
  std::vector<std::pair<std::string, json::Value>> calls() {
    std::vector<std::pair<std::string, json::Value>> out;
    auto text = read_file(dir / "log");
    if (!text) return out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1)
      if (auto v = json::parse(std::string_view(*text).substr(start, nl - start)); v && v->size() == 2)
        out.emplace_back(std::string((*v)[0].as_string()), (*v)[1]);
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& [name, req] : calls()) out.push_back(name);
    return out;
  }
  json::Value last(std::string_view name) {
    json::Value found;
    for (const auto& [n, req] : calls())
      if (n == name) found = req;
    return found;
  }
};

std::vector<std::string> sdk_turn_lines(testing::AgentHarness& agent) {
  std::vector<std::string> out;
  auto lines = agent.lines();
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].starts_with("{\"type\":\"key\"")) out.push_back(lines[i]);
  return out;
}

TEST(CursorSdk, TurnsModelsAgentsAndToolCalls) {
  FakeBridge fake;
  ::unsetenv("CURSOR_API_KEY");
  ::setenv("ANTHROPIC_API_KEY", "sk-must-not-travel", 1);
  testing::AgentHarness agent("cursor_sdk", 1.0);
  // Without a key nothing is listed at the start; the key brings the list.
  agent.send(R"({"type":"set_key","provider":"cursor","key":"cur-key"})");
  agent.wait_for("\"models\"");
  const std::string tools = R"("tools":[{"name":"get","description":"g","input_schema":{"type":"object"}}])";
  agent.send(R"({"type":"config","model":"cursor:gpt","system":"Sys",)" + tools + "}");
  int turns = 0;
  auto turn = [&](std::string_view text) {
    agent.send(R"({"type":"user","text":")" + std::string(text) + "\"}");
    agent.wait_for("\"done\"", ++turns);
  };
  turn("deltas");
  turn("whole");
  agent.send(R"({"type":"user","text":"tool"})");
  agent.wait_for("\"tool_calls\"");
  agent.send(R"({"type":"tool_results","results":[{"id":"cursor_1","text":"R"}]})");
  agent.wait_for("\"done\"", ++turns);
  turn("unanswered");
  // A changed model keeps the agent; a changed tool makes a new one.
  agent.send(R"({"type":"config","model":"cursor:other","system":"Sys",)" + tools + "}");
  turn("fail-status");
  agent.send(R"({"type":"config","model":"cursor:other","system":"Sys","tools":[{"name":"get","description":"G2","input_schema":{"type":"object"}}]})");
  turn("fail-code");
  turn("end-error");
  turn("cut");
  agent.send(R"({"type":"user","text":"hang"})");
  agent.wait_for("\"tool_calls\"", 3);
  agent.send(R"({"type":"cancel"})");
  agent.wait_for("\"done\"", ++turns);
  agent.send(R"({"type":"reset"})");
  agent.send(R"({"type":"set_key","provider":"cursor","key":"refused"})");
  agent.wait_for("\"models\"", 2);
  agent.send(R"({"type":"forget_key","provider":"cursor"})");
  agent.wait_for("\"models\"", 3);
  agent.send(R"({"type":"set_key","provider":"cursor","key":"cur-key"})");
  agent.wait_for("\"models\"", 4);
  agent.send(R"({"type":"user","text":"tool"})");
  agent.wait_for("\"tool_calls\"", 4);
  agent.send(R"({"type":"tool_results","results":[{"id":"cursor_1","text":"again"}]})");
  agent.wait_for("\"done\"", ++turns);
  ASSERT_TRUE(agent.end());
  ::unsetenv("ANTHROPIC_API_KEY");
  const std::string models =
      R"({"type":"models","models":[{"id":"cursor:a","name":"Alpha"},{"id":"cursor:c","name":"Alpha"},)"
      R"({"id":"cursor:b","name":"Zed"},{"id":"cursor:d","name":"d"}]})";
  EXPECT_EQ(sdk_turn_lines(agent), (std::vector<std::string>{
      models,
      R"({"type":"text","text":"Hel"})",
      R"({"type":"text","text":"lo"})",
      R"({"type":"usage","model":"cursor:gpt","input":12,"output":3})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"thinking","text":"hm"})",
      R"({"type":"text","text":"whole reply"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_1","name":"get","input":{"a":1}}]})",
      R"({"type":"text","text":"got: R"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_2","name":"get","input":{"a":1}}]})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"error","message":"Cursor: the run failed: quota gone"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Cursor: the run failed: expired E2"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Cursor: rate or usage limit reached. slow down"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"error","message":"Cursor: the stream ended without an end message"})",
      R"({"type":"done","stop":"error"})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_3","name":"get","input":{"a":1}}]})",
      R"({"type":"done","stop":"cancelled"})",
      R"({"type":"models","detail":"Cursor refused the key. Set a valid Cursor key in the Agent tab."})",
      R"({"type":"models","detail":"no Cursor key"})",
      models,
      R"({"type":"tool_calls","calls":[{"id":"cursor_1","name":"get","input":{"a":1}}]})",
      R"({"type":"text","text":"got: again"})",
      R"({"type":"done","stop":"end_turn"})",
  }));
  auto calls = fake.calls();
  ASSERT_FALSE(calls.empty());
  const json::Value& start = calls[0].second;
  EXPECT_EQ(start.find("key")->as_string(), "cur-key");
  EXPECT_EQ(start.find("lang")->as_string(), "cpp");
  EXPECT_TRUE(start.find("anthropic")->is_null());
  EXPECT_EQ(start.find("args")->size(), 4u);
  EXPECT_EQ((*start.find("args"))[0].as_string(), "--tool-callback-url");
  EXPECT_EQ((*start.find("args"))[2].as_string(), "--tool-callback-auth-token");
  std::vector<std::string> names = fake.names();
  std::erase(names, "callback");
  EXPECT_EQ(names, (std::vector<std::string>{
      "start", "ListModels", "CreateAgent", "Send", "Send", "Send", "Send", "Send", "CloseAgent",
      "CreateAgent", "Send", "Send", "Send", "Send", "CancelRun", "CloseAgent", "Shutdown",
      "start", "ListModels", "Shutdown", "start", "ListModels", "CreateAgent", "Send", "Shutdown"}));
  std::vector<json::Value> sends, creates;
  for (const auto& [name, req] : calls) {
    if (name == "Send") sends.push_back(req);
    if (name == "CreateAgent") creates.push_back(req);
  }
  ASSERT_EQ(sends.size(), 10u);
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  EXPECT_EQ(json::to_text(creates[0]),
            R"({"options":{"local":{"customTools":{"get":{"description":"g","inputSchema":{"type":"object"}}},"cwd":[")" +
                cwd + R"("]},"model":{"id":"gpt"},"name":"Halvern Engine editor","tools":{"names":["mcp"]}}})");
  EXPECT_EQ(json::to_text(sends[0]),
            R"({"agentId":"agent-1","message":{"text":"<instructions>\nSys\n</instructions>\n\ndeltas"},)"
            R"("options":{"enableDeltas":true,"model":{"id":"gpt"}}})");
  EXPECT_EQ(json::to_text(*sends[1].find("message")), R"({"text":"whole"})");
  EXPECT_EQ(json::to_text(*sends[4].find("options")->find("model")), R"({"id":"other"})");
  EXPECT_EQ(sends[4].find("agentId")->as_string(), "agent-1");
  EXPECT_EQ(sends[5].find("agentId")->as_string(), "agent-2");
  EXPECT_EQ(json::to_text(*sends[5].find("message")), R"({"text":"<instructions>\nSys\n</instructions>\n\nfail-code"})");
  EXPECT_EQ(json::to_text(fake.last("CancelRun")), R"({"agentId":"agent-2","runId":"run-1"})");
  EXPECT_EQ(json::to_text(fake.last("Shutdown")), R"({"graceSeconds":2})");
  // The calls the editor never answered got their texts.
  std::vector<std::string> callbacks;
  for (const auto& [name, req] : calls)
    if (name == "callback") callbacks.push_back(json::to_text(req));
  EXPECT_EQ(callbacks, (std::vector<std::string>{
      R"({"content":[{"text":"not run: the Cursor run ended","type":"text"}],"isError":true})",
      R"({"content":[{"text":"not run: the user cancelled the turn","type":"text"}],"isError":true})"}));
}

// A tool call in protocol buffers crosses the turn as JSON crosses it, and
// a cancel before the stream named its run cancels the turn without asking
// the bridge to cancel a run it cannot name.
TEST(CursorSdk, ProtobufCallbacksAndACancelBeforeAnyRunId) {
  FakeBridge fake;
  ::unsetenv("CURSOR_API_KEY");
  testing::AgentHarness agent("cursor_sdk_proto", 1.0);
  agent.send(R"({"type":"set_key","provider":"cursor","key":"cur-key"})");
  agent.wait_for("\"models\"");
  agent.send(R"({"type":"config","model":"cursor:gpt","tools":[{"name":"get","input_schema":{"type":"object"}}]})");
  agent.send(R"({"type":"user","text":"proto-tool","id":1})");
  agent.wait_for("\"tool_calls\"");
  agent.send(R"({"type":"tool_results","results":[{"id":"cursor_1","text":"R","is_error":true}]})");
  agent.wait_for("\"done\"");
  agent.send(R"({"type":"user","text":"hang-no-id","id":2})");
  agent.wait_for("\"tool_calls\"", 2);
  agent.send(R"({"type":"cancel"})");
  agent.wait_for("\"done\"", 2);
  // The editor answered the call it finished just before it cancelled: the
  // run hears that answer.
  agent.send(R"({"type":"user","text":"hang-no-id","id":3})");
  agent.wait_for("\"tool_calls\"", 3);
  agent.send(R"({"type":"tool_results","results":[{"id":"cursor_3","text":"ran"}]})");
  agent.send(R"({"type":"cancel"})");
  agent.wait_for("\"done\"", 3);
  // The bridge logs the cancelled calls' answers when they come; the end of
  // the input would shut the bridge down first.
  auto answered = [&] {
    int n = 0;
    for (const auto& name : fake.names()) n += name == "callback";
    return n;
  };
  for (int i = 0; i < 3000 && answered() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(agent.end());
  std::vector<std::string> lines = sdk_turn_lines(agent);
  std::erase_if(lines, [](const std::string& l) { return l.starts_with("{\"type\":\"models\""); });
  EXPECT_EQ(lines, (std::vector<std::string>{
      R"({"type":"delivered","id":1})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_1","name":"get","input":{"a":1.5,"b":"x","c":true,"d":[2,null],"e":{"f":"g"}}}]})",
      R"({"type":"text","text":"got: R"})",
      R"({"type":"done","stop":"end_turn"})",
      R"({"type":"delivered","id":2})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_2","name":"get","input":{"a":1}}]})",
      R"({"type":"done","stop":"cancelled"})",
      R"({"type":"delivered","id":3})",
      R"({"type":"tool_calls","calls":[{"id":"cursor_3","name":"get","input":{"a":1}}]})",
      R"({"type":"done","stop":"cancelled"})",
  }));
  // A cancelled call's answer is logged whenever it comes.
  std::vector<std::string> names = fake.names();
  EXPECT_EQ(std::erase(names, "callback"), 3u);
  EXPECT_EQ(names, (std::vector<std::string>{"start", "ListModels", "CreateAgent", "Send", "callback_type", "Send",
                                             "Send", "Shutdown"}));
  EXPECT_EQ(fake.last("callback_type").as_string(), "application/proto");
  std::vector<std::string> callbacks;
  for (const auto& [name, req] : fake.calls())
    if (name == "callback") callbacks.push_back(json::to_text(req));
  std::sort(callbacks.begin(), callbacks.end());
  EXPECT_EQ(callbacks, (std::vector<std::string>{
      R"({"content":[{"text":"R","type":"text"}],"isError":true})",
      R"({"content":[{"text":"not run: the user cancelled the turn","type":"text"}],"isError":true})",
      R"({"content":[{"text":"ran","type":"text"}],"isError":false})"}));
}

// A cancel while the bridge starts ends the start at once, with the bridge's
// process group; the next turn starts a bridge of its own.
TEST(CursorSdk, CancelWhileTheBridgeStarts) {
  FakeBridge fake;
  // A command-line tool that lists nothing keeps the model listing away from
  // the bridge, so the turn is the first to start it.
  ASSERT_TRUE(write_file_atomic(fake.dir / "cursor-agent", "#!/bin/sh\nexit 0\n"));
  ::chmod((fake.dir / "cursor-agent").c_str(), 0755);
  ::setenv("CURSOR_AGENT_BIN", (fake.dir / "cursor-agent").c_str(), 1);
  ::setenv("CURSOR_API_KEY", "cur-key", 1);
  ASSERT_TRUE(write_file_atomic(fake.dir / "hold", ""));
  // At full scale the bridge would have a minute to get ready.
  testing::AgentHarness agent("cursor_sdk_prepare", 1.0);
  agent.send(R"({"type":"config","model":"cursor:gpt"})");
  agent.send(R"({"type":"user","text":"deltas","id":1})");
  for (int i = 0; i < 2000 && fake.names().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(fake.names().empty()) << "the bridge did not start";
  const std::string pid = std::to_string(static_cast<long long>(fake.last("start").find("pid")->number().u));
  agent.send(R"({"type":"cancel"})");
  agent.wait_for("\"done\"");
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    auto stat = read_file("/proc/" + pid + "/stat");
    gone = !stat || stat->find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the held bridge still runs";
  std::filesystem::remove(fake.dir / "hold");
  agent.send(R"({"type":"user","text":"deltas","id":2})");
  agent.wait_for("\"done\"", 2);
  ASSERT_TRUE(agent.end());
  ::unsetenv("CURSOR_AGENT_BIN");
  std::vector<std::string> lines = sdk_turn_lines(agent);
  std::erase_if(lines, [](const std::string& l) { return l.starts_with("{\"type\":\"models\""); });
  EXPECT_EQ(lines, (std::vector<std::string>{
      R"({"type":"delivered","id":1})",
      R"({"type":"done","stop":"cancelled"})",
      R"({"type":"delivered","id":2})",
      R"({"type":"text","text":"Hel"})",
      R"({"type":"text","text":"lo"})",
      R"({"type":"usage","model":"cursor:gpt","input":12,"output":3})",
      R"({"type":"done","stop":"end_turn"})",
  }));
  EXPECT_EQ(fake.names(), (std::vector<std::string>{"start", "start", "CreateAgent", "Send", "Shutdown"}));
}

TEST(CursorSdk, ErrorTexts) {
  struct Case {
    ConnectFailure failure;
    std::string text;
  };
  const Case cases[] = {
      {connect_failure("connection refused"), "Cursor: connection refused"},
      {connect_error("not_found", "agent", 404), "Cursor: not found: agent"},
      {connect_error("unauthenticated", "x", 401), "Cursor refused the key. Set a valid Cursor key in the Agent tab."},
      {connect_error("permission_denied", "no", 403), "Cursor: this key may not do that: no"},
      {connect_error("resource_exhausted", "later", 429), "Cursor: rate or usage limit reached. later"},
      {connect_error("internal", "boom", 500), "Cursor: internal: boom"},
      {connect_error("", "", 500), "Cursor: HTTP 500"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_cursor(c.failure), c.text);
}

TEST(CursorSdk, ReadyLineEndpoints) {
  const auto dir = testing::fresh_folder("bridge_tokens");
  ASSERT_TRUE(write_file_atomic(dir / "token", "tok\n"));
  ASSERT_TRUE(write_file_atomic(dir / "blank", " \n\t"));
  struct Case {
    std::string ready;
    std::string base, token, error;
  };
  const std::string ok = R"("schemaVersion":1,"transport":"tcp","protocol":"connect",)";
  const Case cases[] = {
      {"{" + ok + R"("url":"http://127.0.0.1:5/","host":"x","port":1,"authToken":"t","serverVersion":"9","extra":1})",
       "http://127.0.0.1:5", "t", ""},
      {"{" + ok + R"("url":"","host":"::1","port":9000,"authToken":"t"})", "http://[::1]:9000", "t", ""},
      {"{" + ok + R"("host":"localhost","port":9000,"authTokenFile":")" + (dir / "token").string() + "\"}",
       "http://localhost:9000", "tok", ""},
      {R"({"schemaVersion":2,"transport":"tcp","protocol":"connect"})", "", "",
       "the bridge speaks discovery schema 2; this helper speaks 1"},
      {R"({"schemaVersion":1,"transport":"unix","protocol":"grpc"})", "", "",
       "the bridge offers unix/grpc; this helper speaks tcp/connect"},
      {"{" + ok + R"("host":"h","authToken":"t"})", "", "", "the ready line has neither a url nor a host and port"},
      {"{" + ok + R"("url":"http://h:1"})", "", "", "the ready line has neither authToken nor authTokenFile"},
      {"{" + ok + R"("url":"http://h:1","authTokenFile":")" + (dir / "blank").string() + "\"}", "", "",
       "the bridge token is empty"},
      {"{" + ok + R"("url":"http://h:1","authTokenFile":")" + (dir / "none").string() + "\"}", "", "",
       "reading the bridge token: "},
  };
  for (const auto& c : cases) {
    auto endpoint = bridge_endpoint(*json::parse(c.ready));
    if (c.error.empty()) {
      ASSERT_TRUE(endpoint) << c.ready << ": " << endpoint.error().message;
      EXPECT_EQ(endpoint->base, c.base);
      EXPECT_EQ(endpoint->token, c.token);
    } else {
      ASSERT_FALSE(endpoint) << c.ready;
      EXPECT_TRUE(endpoint.error().message.starts_with(c.error)) << endpoint.error().message;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(CursorSdk, BridgeStartFailures) {
  const auto dir = testing::fresh_folder("bridge_starts");
  struct Case {
    std::string script;
    std::string error;
  };
  std::string thirty, last20;
  for (int i = 1; i <= 30; ++i) thirty += "echo line" + std::to_string(i) + " >&2\n";
  for (int i = 11; i <= 30; ++i) last20 += "\nline" + std::to_string(i);
  const Case cases[] = {
      {thirty + "exit 1\n", "the bridge exited before it was ready:" + last20},
      {"exit 0\n", "the bridge exited before it was ready"},
      {"echo 'cursor-sdk-bridge ready {nope' >&2\nsleep 600\n", "the bridge's ready line is not valid JSON: "},
      {"echo 'cursor-sdk-bridge ready {\"schemaVersion\":2}' >&2\nsleep 600\n",
       "the bridge speaks discovery schema 2; this helper speaks 1"},
      {"echo $$ > \"$(dirname \"$0\")/pid\"\nsleep 600\n", "the bridge printed no ready line in 0m0s"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "pid");
    ASSERT_TRUE(write_file_atomic(dir / "bridge", "#!/bin/sh\n" + c.script));
    ::chmod((dir / "bridge").c_str(), 0755);
    auto bridge = Bridge::start(dir / "bridge", "k", "http://127.0.0.1:1", "t",
                                BridgeTimes{std::chrono::milliseconds(c.error.find("no ready") != std::string::npos ? 500 : 10000)});
    ASSERT_FALSE(bridge) << c.script;
    EXPECT_TRUE(bridge.error().message.starts_with(c.error)) << bridge.error().message;
    if (auto pid = read_file(dir / "pid")) {
      // The silent bridge was ended with its group.
      bool gone = false;
      for (int i = 0; i < 200 && !gone; ++i) {
        auto stat = read_file("/proc/" + std::string(trim_white_space(*pid)) + "/stat");
        gone = !stat || stat->find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(gone);
    }
  }
  auto missing = Bridge::start(dir / "nothing", "k", "u", "t", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("starting " + (dir / "nothing").string() + ": "));
  // The override names a folder: refused, whatever PATH holds.
  ::setenv("CURSOR_SDK_BRIDGE_BIN", dir.c_str(), 1);
  EXPECT_EQ(find_bridge().error().message, "CURSOR_SDK_BRIDGE_BIN points at " + dir.string() + ", which is not a file");
  ::unsetenv("CURSOR_SDK_BRIDGE_BIN");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", dir.c_str(), 1);
  EXPECT_EQ(find_bridge().error().message,
            "cursor-sdk-bridge was not found (tried cursor-sdk-bridge on PATH, " +
                (dir / ".cursor" / "sdk-bridge" / "bin" / "cursor-sdk-bridge").string() +
                "). Download it from the cursor/sdk-bridge releases or set CURSOR_SDK_BRIDGE_BIN");
  ::setenv("HOME", home.c_str(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hv::agent
