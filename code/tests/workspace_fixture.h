#pragma once
// A workspace on a hand-moved clock whose commands are kept, unanswered, as
// they were sent; replies are handed to it as the game words them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "code/workspace/workspace.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::code {

inline void PrintTo(const CodeProblem& p, std::ostream* os) {
  *os << "{\"" << p.message << "\", " << p.line << ":" << p.column << (p.is_warning ? " warning}" : "}");
}

}  // namespace hv::code

namespace hv::code::test {

inline json::Value json_of(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : json::Value();
}

inline json::Value ok_reply(std::string_view result_json) {
  json::Value reply = json::Value::object();
  reply.set("ok", true);
  reply.set("result", json_of(result_json));
  return reply;
}

inline json::Value error_reply(std::string_view message) {
  json::Value reply = json::Value::object();
  reply.set("ok", false);
  reply.set("error", message);
  return reply;
}

struct WorkspaceHarness {
  WorkspaceHarness() {
    ws.clock = [this] { return t; };
  }
  WorkspaceHarness(const WorkspaceHarness&) = delete;
  WorkspaceHarness& operator=(const WorkspaceHarness&) = delete;

  void advance(std::chrono::milliseconds by) { t += by; }

  // Each command sent, as its name and then its arguments in compact JSON
  // without "cmd": "read_file {\"path\":\"a\"}".
  std::vector<std::string> sent_commands() const {
    std::vector<std::string> out;
    for (const engine::AgentRequest& r : sent) {
      json::Value args = json::Value::object();
      for (const json::Member& m : r.args.members())
        if (m.name() != "cmd") args.set(m.name(), m.value);
      out.push_back(r.name + " " + json::to_text(args));
    }
    return out;
  }
  // The commands sent so far; they stay unanswered, their slots open.
  std::vector<std::string> take_sent() {
    std::vector<std::string> out = sent_commands();
    for (engine::AgentRequest& r : sent) held.push_back(std::move(r));
    sent.clear();
    return out;
  }
  // Drops every request unanswered, which closes its slot.
  void drop_requests() {
    sent.clear();
    held.clear();
  }

  // Opens a file as the game's read reply does.
  CodeDocument& open(std::string path, std::string_view text, uint64_t modified = 1) {
    json::Value result = json::Value::object();
    result.set("text", text);
    result.set("modified", modified);
    json::Value reply = json::Value::object();
    reply.set("ok", true);
    reply.set("result", std::move(result));
    ws.apply_reply(reply::Open{std::nullopt, path}, reply);
    return ws.documents[*find_document_by_path(ws.documents, path)];
  }

  std::string notice() const { return ws.notice ? ws.notice->text : "(none)"; }
  bool notice_is_error() const { return ws.notice && ws.notice->kind == NoticeKind::Error; }

  CodeInstant t = CodeInstant{} + std::chrono::hours(1);
  CodeWorkspace ws;
  std::vector<engine::AgentRequest> sent;
  std::vector<engine::AgentRequest> held;
  CommandSender send = [this](engine::AgentRequest r) { sent.push_back(std::move(r)); };
};

class WorkspaceTest : public ::testing::Test, public WorkspaceHarness {};

}  // namespace hv::code::test
