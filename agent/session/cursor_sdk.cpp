// Turns on the Cursor SDK: the bridge program, the Cursor agent made on it
// with the editor's tools as custom tools, its models for the models line,
// and each turn as one streamed Send call whose messages become text,
// thinking and usage lines while the agent's tool calls come in through the
// callback server.
#include <algorithm>
#include <deque>
#include <thread>

#include "agent/session/session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr std::string_view kCursorSdkPrefix = "cursor:";
constexpr auto kListModelsCall = std::chrono::seconds(120);
constexpr auto kCreateAgentCall = std::chrono::seconds(120);
constexpr auto kCloseAgentCall = std::chrono::seconds(10);
constexpr auto kCancelRunCall = std::chrono::seconds(10);

// The streamed messages of a Send call, handed to the turn one by one, and
// the call's outcome once it has ended.
class StreamFeed final : public LineFeed {
 public:
  Next try_line(std::string& line) override {
    std::lock_guard lock(mutex_);
    if (!lines_.empty()) {
      line = std::move(lines_.front());
      lines_.pop_front();
      return Next::Got;
    }
    return outcome_ ? Next::Closed : Next::Empty;
  }
  void set_wake(std::shared_ptr<Wake> wake) override {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }
  void push(std::string line) {
    std::shared_ptr<Wake> wake;
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      wake = wake_;
    }
    if (wake) wake->notify();
  }
  void end(ConnectResult<void> outcome) {
    std::shared_ptr<Wake> wake;
    {
      std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
      wake = wake_;
    }
    if (wake) wake->notify();
  }
  ConnectResult<void> outcome() {
    std::lock_guard lock(mutex_);
    return outcome_ ? *outcome_ : ConnectResult<void>{};
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
  std::optional<ConnectResult<void>> outcome_;
  std::shared_ptr<Wake> wake_;
};

std::string sdk_text_at(const json::Value* v, std::string_view key) {
  return v ? json::string_member(*v, key) : std::string();
}

const json::Value* sdk_member(const json::Value* v, std::string_view key) {
  const json::Value* m = v && v->is_object() ? v->find(key) : nullptr;
  return m && !m->is_null() ? m : nullptr;
}

// A text, or the texts of the "text" blocks of a list, joined.
std::string blocks_text(const json::Value* v) {
  if (!v) return {};
  if (v->is_string()) return std::string(v->as_string());
  std::string out;
  if (v->is_array())
    for (const auto& block : v->items()) {
      if (!block.is_object()) return {};
      if (sdk_text_at(&block, "type") == "text") out += sdk_text_at(&block, "text");
    }
  return out;
}

std::string payload_text(const json::Value* payload) {
  if (std::string t = blocks_text(sdk_member(sdk_member(payload, "message"), "content")); !t.empty()) return t;
  if (std::string t = blocks_text(sdk_member(payload, "content")); !t.empty()) return t;
  return sdk_text_at(payload, "text");
}

std::string payload_run_id(const json::Value* payload) {
  for (std::string id : {sdk_text_at(payload, "run_id"), sdk_text_at(payload, "runId"),
                         sdk_text_at(sdk_member(payload, "message"), "runId")})
    if (!id.empty()) return id;
  return {};
}

// The run id that the stream's messages not yet taken name, if any: a
// cancel that comes while the message naming the run is still queued can
// still cancel that run.
std::string queued_run_id(LineFeed& feed) {
  std::string raw;
  while (feed.try_line(raw) == LineFeed::Next::Got) {
    auto msg = json::parse(raw);
    if (!msg || !msg->is_object()) continue;
    std::string id;
    if (const json::Value* sdk = sdk_member(&*msg, "sdkMessage")) id = payload_run_id(sdk_member(sdk, "message"));
    else if (const json::Value* result = sdk_member(&*msg, "result")) id = sdk_text_at(result, "runId");
    if (!id.empty()) return id;
  }
  return {};
}

// A count given as a number or as a text of decimal digits; empty or null
// is 0; anything else is not a count.
std::optional<std::int64_t> lenient_count(const json::Value* usage, std::string_view key) {
  const json::Value* v = sdk_member(usage, key);
  if (!v) return 0;
  if (v->kind() == json::Kind::PosInt) return static_cast<std::int64_t>(v->number().u);
  if (v->is_integer()) return v->number().i;
  if (!v->is_string()) return std::nullopt;
  const std::string_view digits = v->as_string();
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string describe_cursor(const ConnectFailure& failure) {
  if (!failure.from_bridge) return "Cursor: " + failure.text;
  if (failure.code == "not_found") return "Cursor: not found: " + failure.message;
  if (failure.code == "unauthenticated") return "Cursor refused the key. Set a valid Cursor key in the Agent tab.";
  if (failure.code == "permission_denied") return "Cursor: this key may not do that: " + failure.message;
  if (failure.code == "resource_exhausted") return "Cursor: rate or usage limit reached. " + failure.message;
  return "Cursor: " + failure.text;
}

std::string Session::cursor_config() {
  json::Value tools = json::Value::array();
  for (const Tool& t : current_tools()) tools.push_back(json::Value::array({t.name, t.description, t.input_schema}));
  return json::to_text(json::Value::array({system_, std::move(tools)}));
}

ConnectResult<Bridge*> Session::ensure_bridge(std::stop_token stop) {
  if (cur_.br && !cur_.br->exited()) return cur_.br.get();
  if (cur_.br) {
    // An agent lives only as long as its bridge.
    cur_.br.reset();
    cur_.agent.clear();
  }
  const FoundKey key = keys_.key("cursor");
  if (key.source == "none")
    return std::unexpected(connect_failure("there is no Cursor API key. Add one in the Agent tab or set CURSOR_API_KEY"));
  auto server = tool_server();
  if (!server) return std::unexpected(connect_failure(server.error().message));
  auto program = find_bridge();
  if (!program) return std::unexpected(connect_failure(program.error().message));
  auto bridge = Bridge::start(*program, key.key, (*server)->url(), (*server)->token(),
                              BridgeTimes{scaled(std::chrono::seconds(60)), scaled(std::chrono::seconds(3)),
                                          scaled(std::chrono::seconds(5))},
                              stop);
  if (!bridge) return std::unexpected(connect_failure(bridge.error().message));
  cur_.br = std::move(*bridge);
  return cur_.br.get();
}

void Session::stop_bridge() {
  if (!cur_.br) return;
  cur_.br->stop();
  cur_ = {};
}

std::pair<std::vector<Model>, std::string> Session::bridge_models() {
  auto bridge = ensure_bridge();
  if (!bridge) return {{}, bridge.error().text};
  auto answer = (*bridge)->rpc().unary("sdk.v1.SdkCursorService/ListModels", json::Value::object(),
                                       std::chrono::duration_cast<std::chrono::milliseconds>(scaled(kListModelsCall)));
  if (!answer) return {{}, describe_cursor(answer.error())};
  std::vector<Model> models;
  if (const json::Value* items = sdk_member(&*answer, "items"); items && items->is_array())
    for (const auto& item : items->items()) {
      const std::string id = sdk_text_at(&item, "id");
      if (id.empty()) continue;
      std::string name = sdk_text_at(&item, "displayName");
      models.push_back({std::string(kCursorSdkPrefix) + id, name.empty() ? id : std::move(name)});
    }
  std::stable_sort(models.begin(), models.end(), [](const Model& a, const Model& b) { return a.name < b.name; });
  if (models.empty()) return {{}, "the Cursor key has no models"};
  return {std::move(models), ""};
}

void Session::close_agent() {
  if (cur_.agent.empty() || !cur_.br) return;
  json::Value request = json::Value::object();
  request.set("agentId", cur_.agent);
  (void)cur_.br->rpc().unary("sdk.v1.SdkAgentService/CloseAgent", request,
                             std::chrono::duration_cast<std::chrono::milliseconds>(scaled(kCloseAgentCall)));
  cur_.agent.clear();
}

ConnectResult<void> Session::ensure_agent(std::stop_token stop, Bridge& bridge, const std::string& model_id) {
  std::string config = cursor_config();
  if (!cur_.agent.empty() && cur_.config == config) return {};
  close_agent();
  json::Value custom = json::Value::object();
  for (const Tool& tool : current_tools()) {
    auto schema = json::parse(tool.input_schema);
    if (!schema || !schema->is_object())
      return std::unexpected(connect_failure("tool " + tool.name + ": bad input_schema: " +
                                             (schema ? std::string("the schema must be a JSON object")
                                                     : schema.error().message)));
    json::Value entry = json::Value::object();
    entry.set("description", tool.description);
    entry.set("inputSchema", std::move(*schema));
    custom.set(tool.name, std::move(entry));
  }
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  json::Value model = json::Value::object();
  model.set("id", model_id);
  json::Value local = json::Value::object();
  local.set("cwd", json::Value::array({ec ? std::string() : cwd}));
  local.set("customTools", std::move(custom));
  json::Value tools = json::Value::object();
  tools.set("names", json::Value::array({"mcp"}));
  json::Value options = json::Value::object();
  options.set("model", std::move(model));
  options.set("name", "Halvern Engine editor");
  options.set("local", std::move(local));
  options.set("tools", std::move(tools));
  json::Value request = json::Value::object();
  request.set("options", std::move(options));
  auto answer = bridge.rpc().unary("sdk.v1.SdkAgentService/CreateAgent", request,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(scaled(kCreateAgentCall)), stop);
  if (!answer) return std::unexpected(answer.error());
  std::string id = sdk_text_at(&*answer, "agentId");
  if (id.empty()) return std::unexpected(connect_failure("the bridge made an agent with no id"));
  cur_.agent = std::move(id);
  cur_.model = model_id;
  cur_.config = std::move(config);
  cur_.instructions = system_;
  return {};
}

void Session::cursor_turn(const std::string& text) {
  const std::string model_id = model_.substr(kCursorSdkPrefix.size());
  std::stop_source stop;
  set_stop(stop);
  auto bridge = ensure_bridge(stop.get_token());
  ConnectResult<void> ready = bridge ? ensure_agent(stop.get_token(), **bridge, model_id)
                                     : ConnectResult<void>(std::unexpected(bridge.error()));
  if (!ready) {
    if (stop.stop_requested()) {
      end_turn(stop, "cancelled");
    } else {
      fail(describe_cursor(ready.error()));
      end_turn(stop, "error");
    }
    return;
  }
  Bridge& br = **bridge;
  std::string message = text;
  if (!cur_.instructions.empty())
    message = "<instructions>\n" + cur_.instructions + "\n</instructions>\n\n" + text;
  json::Value model = json::Value::object();
  model.set("id", model_id);
  json::Value options = json::Value::object();
  options.set("model", std::move(model));
  options.set("enableDeltas", true);
  json::Value body = json::Value::object();
  body.set("text", message);
  json::Value request = json::Value::object();
  request.set("agentId", cur_.agent);
  request.set("message", std::move(body));
  request.set("options", std::move(options));

  OpenTurn turn = tool_srv_->open();
  StreamFeed feed;
  std::stop_source stream_stop;
  std::thread streamer([&] {
    feed.end(br.rpc().stream("sdk.v1.SdkAgentService/Send", request, stream_stop.get_token(),
                             [&feed](std::string_view payload) -> Status {
                               feed.push(std::string(payload));
                               return {};
                             }));
  });
  std::string run_id, last_status, stop_reason, failure;
  bool deltas = false;
  auto on_message = [&](const std::string& raw) {
    cur_.instructions.clear();
    auto msg = json::parse(raw);
    if (!msg || !msg->is_object()) return false;
    if (const json::Value* update = sdk_member(&*msg, "interactionUpdate")) {
      if (sdk_text_at(update, "type") == "text-delta")
        if (std::string t = payload_text(sdk_member(update, "update")); !t.empty()) {
          out_.send(Out{.type = "text", .text = std::move(t)});
          deltas = true;
        }
      return false;
    }
    if (const json::Value* sdk = sdk_member(&*msg, "sdkMessage")) {
      const json::Value* payload = sdk_member(sdk, "message");
      if (run_id.empty()) run_id = payload_run_id(payload);
      const std::string type = sdk_text_at(sdk, "type");
      if (type == "thinking") {
        if (std::string t = payload_text(payload); !t.empty()) out_.send(Out{.type = "thinking", .text = std::move(t)});
      } else if (type == "assistant") {
        if (std::string t = payload_text(payload); !t.empty() && !deltas) out_.send(Out{.type = "text", .text = std::move(t)});
      } else if (type == "status") {
        if (std::string s = sdk_text_at(payload, "message"); !s.empty()) last_status = std::move(s);
      }
      return false;
    }
    if (const json::Value* result = sdk_member(&*msg, "result")) {
      const json::Value* inner = sdk_member(result, "result");
      const json::Value* usage = sdk_member(inner, "usage");
      std::optional<std::int64_t> counts[4];
      const char* keys[4] = {"inputTokens", "outputTokens", "cacheReadTokens", "cacheWriteTokens"};
      for (int i = 0; i < 4; ++i) {
        counts[i] = lenient_count(usage, keys[i]);
        if (!counts[i]) return false;  // not a message this turn can read
      }
      if (run_id.empty()) run_id = sdk_text_at(result, "runId");
      if (usage) {
        const std::string used = sdk_text_at(sdk_member(inner, "model"), "id");
        Out o{.type = "usage", .model = std::string(kCursorSdkPrefix) + (used.empty() ? model_id : used)};
        o.input = *counts[0];
        o.output = *counts[1];
        o.cache_read = *counts[2];
        o.cache_write = *counts[3];
        out_.send(o);
      }
      const std::string status = sdk_text_at(result, "status");
      if (status == "RUN_LIFECYCLE_STATUS_FINISHED") {
        stop_reason = "end_turn";
      } else if (status == "RUN_LIFECYCLE_STATUS_CANCELLED") {
        stop_reason = "cancelled";
      } else {
        stop_reason = "error";
        std::string word = status;
        if (word.starts_with("RUN_LIFECYCLE_STATUS_")) word.erase(0, 21);
        failure = last_status.empty()
                      ? std::string(trim_white_space(ascii_lower(word) + " " + sdk_text_at(result, "errorCode")))
                      : last_status;
      }
    }
    return false;
  };
  const int code = serve_turn(turn, stop, feed, on_message, [this] { return "cursor_" + std::to_string(++cur_.next); },
                              "not run: the Cursor run ended");
  if (code == 1) {
    if (run_id.empty()) run_id = queued_run_id(feed);
    if (!run_id.empty()) {
      json::Value cancel = json::Value::object();
      cancel.set("runId", run_id);
      cancel.set("agentId", cur_.agent);
      (void)br.rpc().unary("sdk.v1.SdkAgentService/CancelRun", cancel,
                           std::chrono::duration_cast<std::chrono::milliseconds>(scaled(kCancelRunCall)));
    }
    stream_stop.request_stop();
    streamer.join();
    end_turn(stop, "cancelled");
    return;
  }
  streamer.join();
  const ConnectResult<void> outcome = feed.outcome();
  if (outcome || !stop_reason.empty()) {
    if (!failure.empty()) fail("Cursor: the run failed: " + failure);
    end_turn(stop, stop_reason.empty() ? "end_turn" : stop_reason);
    return;
  }
  if (stop.stop_requested()) {
    end_turn(stop, "cancelled");
    return;
  }
  fail(describe_cursor(outcome.error()));
  end_turn(stop, "error");
}

}  // namespace hv::agent
