/*
 * Runs one user turn as a loop of model requests. Each reply joins the session's history, its tool
 * calls go to the editor, and the results return as the next user message until the model stops, a
 * limit is reached or the user cancels. Calls that the turn can't answer in the history are kept
 * in owed_, and the next turn sends them ahead of its text. So each tool call put into the history
 * is matched by a result before another request goes out.
 */
#include "agent/session/messages_turn.h"

#include <unordered_map>

#include "agent/session/session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr int kMaxSteps = 100;
// Pauses are counted apart from tool steps, so neither uses up the other's limit.
constexpr int kMaxPauses = 30;

json::Value text_block(std::string_view text) {
  json::Value b = json::Value::object();
  b.set("type", "text");
  b.set("text", text);
  return b;
}

json::Value result_block(std::string_view id, json::Value content, bool is_error) {
  json::Value b = json::Value::object();
  b.set("type", "tool_result");
  b.set("tool_use_id", id);
  b.set("content", std::move(content));
  b.set("is_error", is_error);
  return b;
}

json::Value user_message(json::Value content) {
  json::Value m = json::Value::object();
  m.set("role", "user");
  m.set("content", std::move(content));
  return m;
}

// A count that is missing, null or not a non-negative integer reads as 0, so the sums in run()
// need no checks.
std::int64_t count(const json::Value& usage, std::string_view key) {
  const json::Value* v = usage.find(key);
  return v && v->kind() == json::Kind::PosInt ? static_cast<std::int64_t>(v->number().u) : 0;
}

// The reply in the form a request sends it back: the assistant's blocks as
// they came, members without a value left out.
json::Value request_form(const json::Value& reply) {
  json::Value content = json::Value::array();
  if (const json::Value* blocks = reply.find("content"))
    for (const auto& b : blocks->items()) {
      json::Value kept = json::Value::object();
      for (const auto& m : b.members())
        if (!m.value.is_null()) kept.set(m.name(), m.value);
      content.push_back(std::move(kept));
    }
  json::Value m = json::Value::object();
  m.set("role", "assistant");
  m.set("content", std::move(content));
  return m;
}

// Picks the blocks of one type in reply order. It serves for tool calls, for web calls run by the
// service and, through an empty or filled list, to detect compaction.
std::vector<ToolCall> calls_of(const json::Value& reply, std::string_view type) {
  std::vector<ToolCall> calls;
  if (const json::Value* blocks = reply.find("content"))
    for (const auto& b : blocks->items()) {
      if (json::string_member(b, "type") != type) continue;
      ToolCall c{json::string_member(b, "id"), json::string_member(b, "name")};
      if (const json::Value* input = b.find("input"); input && input->is_object()) c.input = json::to_text(*input);
      calls.push_back(std::move(c));
    }
  return calls;
}

}  // namespace

// Gives one block per call, in the order of the calls. A call without a result gets an error
// block, a result with an unknown id is dropped, and of two results with the same id the later one
// counts.
std::vector<json::Value> result_blocks(const std::vector<ToolCall>& calls, const std::vector<ToolResult>& results) {
  std::unordered_map<std::string_view, const ToolResult*> by_id;
  // The map holds views and pointers into results, which must stay unchanged while it is in use.
  for (const auto& r : results) by_id[r.id] = &r;
  std::vector<json::Value> blocks;
  for (const auto& call : calls) {
    auto found = by_id.find(call.id);
    if (found == by_id.end()) {
      blocks.push_back(result_block(call.id, json::Value::array({text_block("the editor sent no result for this call")}), true));
      continue;
    }
    const ToolResult& r = *found->second;
    // An empty output is replaced by a short note, so the text block is never empty.
    json::Value content = json::Value::array({text_block(r.text.empty() ? "(no output)" : r.text)});
    if (!r.image_png.empty()) {
      json::Value source = json::Value::object();
      source.set("type", "base64");
      source.set("media_type", "image/png");
      source.set("data", r.image_png);
      json::Value image = json::Value::object();
      image.set("type", "image");
      image.set("source", std::move(source));
      content.push_back(std::move(image));
    }
    blocks.push_back(result_block(call.id, std::move(content), r.is_error));
  }
  return blocks;
}

// Records an error result for calls that won't run. Without it the calls already in the history
// would stay unanswered in the next request.
void MessagesTurn::owe(const std::vector<ToolCall>& calls, const std::string& reason) {
  for (const auto& c : calls) s_.owed_.push_back(result_block(c.id, json::Value::array({text_block(reason)}), true));
}

// Returns the results, or nothing when the queue closed or the turn was stopped before they came.
// Messages of other types are handled on the way and don't end the wait.
std::optional<std::vector<json::Value>> MessagesTurn::wait(const std::vector<ToolCall>& calls) {
  for (;;) {
    In msg;
    if (s_.in_.pop(msg, stop_.get_token()) != InputQueue::Pop::Message) {
      // The editor answers what it finished before it cancels, so a stopped
      // turn still tells the model which calls ran.
      if (stop_.stop_requested() && s_.in_.take("tool_results", msg)) return result_blocks(calls, msg.results);
      return std::nullopt;
    }
    if (msg.type == "tool_results") return result_blocks(calls, msg.results);
    s_.handle(std::move(msg), true);
  }
}

// Adds what the user sent during the tool run to the results, so the model sees it in the next
// request without a new turn. The input is drained first to include messages still in the queue.
std::vector<json::Value> MessagesTurn::steer(std::vector<json::Value> blocks) {
  s_.drain_input();
  if (s_.queued_.empty()) return blocks;
  for (const auto& q : s_.queued_) s_.delivered(q.id);
  blocks.push_back(text_block("The user sent this while you were working:\n\n" + join_queued(s_.queued_)));
  s_.queued_.clear();
  return blocks;
}

void MessagesTurn::run(const std::string& text) {
  if (trim_white_space(text).empty()) {
    s_.fail("user: the message is empty");
    return;
  }
  s_.set_stop(stop_);
  const FoundKey key = s_.keys_.key("anthropic");

  json::Value content = json::Value::array();
  // Owed results go ahead of the new text, since they answer calls in the assistant message that
  // ends the history.
  for (auto& b : s_.owed_) content.push_back(std::move(b));
  s_.owed_.clear();
  content.push_back(text_block(text));
  s_.history_.push_back(user_message(std::move(content)));

  int steps = 0, pauses = 0;
  while (steps < kMaxSteps && pauses < kMaxPauses) {
    auto reply = retrying(key.key);
    if (!reply) {
      if (stop_.stop_requested()) {
        s_.end_turn(stop_, "cancelled");
      } else {
        s_.fail(describe(reply.error()));
        s_.end_turn(stop_, "error");
      }
      return;
    }
    Out usage{.type = "usage", .model = json::string_member(*reply, "model")};
    if (const json::Value* u = reply->find("usage"); u && u->is_object()) {
      usage.input = count(*u, "input_tokens");
      usage.output = count(*u, "output_tokens");
      usage.cache_read = count(*u, "cache_read_input_tokens");
      usage.cache_write = count(*u, "cache_creation_input_tokens");
      // The usage of compaction passes is added to the reply's own counts. With 5000 input tokens
      // in the reply and 150000 in one such pass, the editor is told 155000.
      if (const json::Value* its = u->find("iterations"); its && its->is_array())
        for (const auto& it : its->items()) {
          if (json::string_member(it, "type") != "compaction") continue;
          usage.input += count(it, "input_tokens");
          usage.output += count(it, "output_tokens");
          usage.cache_read += count(it, "cache_read_input_tokens");
          usage.cache_write += count(it, "cache_creation_input_tokens");
        }
    }
    s_.out_.send(usage);
    if (!calls_of(*reply, "compaction").empty()) s_.out_.send(Out{.type = "compacted"});
    const std::string stop = json::string_member(*reply, "stop_reason");
    // Ends the turn before the reply is stored, so a refused reply is not sent back in later
    // requests.
    if (stop == "refusal") {
      std::string detail;
      if (const json::Value* d = reply->find("stop_details"); d && d->is_object()) {
        detail = json::string_member(*d, "category");
        const std::string why = json::string_member(*d, "explanation");
        if (!trim_white_space(why).empty()) detail += ": " + std::string(trim_white_space(why));
      }
      s_.end_turn(stop_, Out{.type = "done", .stop = "refusal", .detail = std::string(trim_white_space(detail))});
      return;
    }
    // Stored before any result is added or owed, because a result must follow the message that
    // holds its call.
    s_.history_.push_back(request_form(*reply));
    if (auto web = calls_of(*reply, "server_tool_use"); !web.empty()) s_.out_.send(Out{.type = "web", .calls = web});
    if (stop == "pause_turn") {
      ++pauses;
      // The history now ends with the paused reply, and the next request lets the model go on from
      // there with no user message between.
      continue;
    }
    std::vector<ToolCall> calls = calls_of(*reply, "tool_use");
    if (stop != "tool_use") {
      // A reply that ended for another reason, such as its length, can still hold tool calls. They
      // are not run, but each needs an answer in the next turn.
      if (!calls.empty()) owe(calls, "not run: the reply was cut off (" + stop + ")");
      s_.end_turn(stop_, stop);
      return;
    }
    if (calls.empty()) {
      s_.end_turn(stop_, stop);
      return;
    }
    s_.out_.send(Out{.type = "tool_calls", .calls = calls});
    auto blocks = wait(calls);
    if (!blocks || stop_.stop_requested()) {
      // Results may arrive together with the stop. They are kept as real results, so the model
      // later learns what did run.
      if (blocks) {
        for (auto& b : *blocks) s_.owed_.push_back(std::move(b));
      } else {
        owe(calls, "not run: the user cancelled the turn");
      }
      s_.end_turn(stop_, "cancelled");
      return;
    }
    json::Value results = json::Value::array();
    for (auto& b : steer(std::move(*blocks))) results.push_back(std::move(b));
    s_.history_.push_back(user_message(std::move(results)));
    ++steps;
  }
  // Each pass that gets here added one step or one pause, so the sum is the number of replies: 100
  // steps and 3 pauses give 103. Retries inside retrying() are not counted.
  s_.end_turn(stop_, Out{.type = "done",
                         .stop = "max_steps",
                         .detail = "stopped after " + std::to_string(steps + pauses) + " model requests"});
}

}  // namespace hv::agent
