// One streamed Messages API request, its retries and its error texts.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "agent/session/messages_turn.h"
#include "agent/session/session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/http/http_client.h"
#include "platform/text/ascii_case.h"

namespace hv::agent {
namespace {

constexpr std::string_view kErrStalled = "the API sent nothing for too long";
constexpr std::string_view kErrCutOff = "the reply stream ended early";
// request() multiplies this by the session's time_scale before using it as the idle limit.
constexpr int kStreamIdleSeconds = 180;
// Doubled for each further attempt: 2000, 4000, then 8000 ms.
constexpr std::int64_t kRetryBaseMs = 2000;

// A service error from its status and body.
ApiError service_error(int status, std::string body) {
  // The text starts as the raw body and is replaced only when the JSON holds a message string, so
  // a body that is not JSON still reaches the user through describe().
  ApiError e{ApiError::Kind::Service, status};
  e.raw = std::move(body);
  e.text = e.raw;
  if (auto parsed = json::parse(e.raw); parsed && parsed->is_object()) {
    if (const json::Value* err = parsed->find("error"); err && err->is_object()) {
      if (const json::Value* t = err->find("type"); t && t->is_string()) e.type = t->as_string();
      if (const json::Value* m = err->find("message"); m && m->is_string()) e.text = m->as_string();
    }
  }
  return e;
}

// An error event inside a stream carries a type and no status; the status
// is the one the service gives that type.
int status_of_type(std::string_view type) {
  if (type == "overloaded_error") return 529;
  if (type == "rate_limit_error") return 429;
  if (type == "timeout_error") return 504;
  if (type == "invalid_request_error") return 400;
  // A type not listed counts as a server error, which retryable() accepts.
  return 500;
}

// The reply as the stream builds it: the message of message_start, its
// content blocks by index, the usage merged from message_delta.
class ReplyBuilder {
 public:
  explicit ReplyBuilder(Writer& out) : out_(out) {}

  // Takes one event's data. A failed Status makes request() stop feeding the stream; text and
  // thinking go to the editor as they arrive, while the full blocks are kept for finish().
  Status add(std::string_view data) {
    auto parsed = json::parse(data);
    if (!parsed) return fail("a stream event did not read: " + parsed.error().message);
    json::Value& ev = *parsed;
    const json::Value* type = ev.find("type");
    const std::string_view kind = type ? type->as_string() : std::string_view{};
    if (kind == "message_start") {
      if (const json::Value* m = ev.find("message"); m && m->is_object()) reply_ = *m;
      // The content is rebuilt from the block events. The other members of message_start, usage
      // among them, stay as the base that message_delta later updates.
      reply_.set("content", json::Value::array());
      started_ = true;
      return {};
    }
    // Only a ping or an error may come before message_start; anything else would have no reply to
    // belong to.
    if (!started_ && kind != "ping" && kind != "error") return fail("the stream sent " + std::string(kind) + " first");
    if (kind == "content_block_start") {
      const std::size_t index = index_of(ev);
      json::Value block = ev.find("content_block") ? *ev.find("content_block") : json::Value::object();
      // Blocks must start in the order 0, 1, 2, since blocks_, partial_ and appended_ are
      // addressed by the same index. A missing index is SIZE_MAX and fails here as well.
      if (index != blocks_.size()) return fail("the stream started content block " + std::to_string(index) + " out of order");
      // The target model may be given as a plain string or as an object with a "model" string. The
      // editor is told at once, and the block still joins the reply like any other.
      if (block.find("type") && block.find("type")->as_string() == "fallback") {
        Out o{.type = "fallback"};
        if (const json::Value* to = block.find("to")) {
          if (to->is_string()) o.model = to->as_string();
          else if (const json::Value* m = to->find("model"); m && m->is_string()) o.model = m->as_string();
        }
        out_.send(o);
      }
      // The three vectors grow together, which lets later events check the index against blocks_
      // alone.
      blocks_.push_back(std::move(block));
      partial_.emplace_back();
      appended_.emplace_back();
      return {};
    }
    if (kind == "content_block_delta") {
      const std::size_t index = index_of(ev);
      if (index >= blocks_.size()) return fail("the stream sent a delta for content block " + std::to_string(index) + " before its start");
      const json::Value* delta = ev.find("delta");
      if (!delta || !delta->is_object()) return {};
      const std::string_view dtype = delta->find("type") ? delta->find("type")->as_string() : std::string_view{};
      json::Value& block = blocks_[index];
      if (dtype == "input_json_delta") {
        // A piece need not be valid JSON by itself, so the pieces are joined here and parsed at
        // the block's stop.
        if (const json::Value* p = delta->find("partial_json")) partial_[index] += p->as_string();
        return {};
      }
      // Other deltas append each text member to the block's member of the
      // same name (text, thinking, signature and those of blocks the turn
      // does not name); the texts grow beside the block and join it at its
      // stop, so a long reply is not copied once a piece.
      for (const auto& m : delta->members()) {
        if (m.name() == "type" || !m.value.is_string()) continue;
        auto& grown = appended_[index];
        auto it = std::find_if(grown.begin(), grown.end(), [&](const auto& g) { return g.first == m.name(); });
        // The first piece of a member starts from the text the block opened with, because settle()
        // replaces the member rather than adding to it. A start of "a" with pieces "b" and "c"
        // settles as "abc".
        if (it == grown.end()) {
          const json::Value* start = block.find(m.name());
          grown.emplace_back(std::string(m.name()), start ? std::string(start->as_string()) : std::string());
          it = grown.end() - 1;
        }
        it->second += m.value.as_string();
      }
      // The piece is already stored by the loop above; this part only forwards it for display.
      // Other kinds, such as signatures, are kept without being shown.
      if (dtype == "text_delta") {
        if (const json::Value* t = delta->find("text"); t && !t->as_string().empty())
          out_.send(Out{.type = "text", .text = std::string(t->as_string())});
      } else if (dtype == "thinking_delta") {
        if (const json::Value* t = delta->find("thinking"); t && !t->as_string().empty())
          out_.send(Out{.type = "thinking", .text = std::string(t->as_string())});
      }
      return {};
    }
    if (kind == "content_block_stop") {
      const std::size_t index = index_of(ev);
      if (index >= blocks_.size()) return fail("the stream stopped content block " + std::to_string(index) + " before its start");
      settle(index);
      // A block that got no JSON pieces keeps the input it started with.
      if (!partial_[index].empty()) {
        auto input = json::parse(partial_[index]);
        if (!input) return fail("a tool input did not read: " + input.error().message);
        blocks_[index].set("input", std::move(*input));
        partial_[index].clear();
      }
      return {};
    }
    if (kind == "message_delta") {
      // Null members are skipped so that they don't erase a value already known. If message_start
      // gave 25 input tokens and this event gives 40 output tokens with a null input count, the
      // usage ends as 25 and 40.
      if (const json::Value* d = ev.find("delta"); d && d->is_object())
        for (const auto& m : d->members())
          if (!m.value.is_null()) reply_.set(m.name(), m.value);
      if (const json::Value* u = ev.find("usage"); u && u->is_object()) {
        json::Value& usage = reply_["usage"];
        for (const auto& m : u->members())
          if (!m.value.is_null()) usage.set(m.name(), m.value);
      }
      return {};
    }
    if (kind == "error") {
      ApiError e{ApiError::Kind::Service};
      e.raw = std::string(data);
      if (const json::Value* err = ev.find("error"); err && err->is_object()) {
        if (const json::Value* t = err->find("type")) e.type = t->as_string();
        if (const json::Value* m = err->find("message")) e.text = m->as_string();
      }
      e.status = status_of_type(e.type);
      // The error is stored apart from the Status, which carries just a message. request() looks
      // at it first and so keeps the type and status that retryable() needs.
      stream_error_ = std::move(e);
      return fail("stream error");
    }
    // Other kinds are ignored, so an unfamiliar event doesn't end the reply.
    return {};
  }

  std::optional<ApiError>& stream_error() { return stream_error_; }

  // The assembled reply, or errCutOff when it has no stop reason.
  std::expected<json::Value, ApiError> finish() {
    const json::Value* stop = reply_.find("stop_reason");
    // A stream can end without a transport error and still lack its last events; the missing stop
    // reason shows it. CutOff is a kind that retryable() accepts.
    if (!started_ || !stop || !stop->is_string() || stop->as_string().empty())
      return std::unexpected(ApiError{ApiError::Kind::CutOff, 0, "", std::string(kErrCutOff)});
    json::Value content = json::Value::array();
    // Covers blocks whose stop event never came. For those already settled the list is empty and
    // nothing changes.
    for (std::size_t i = 0; i < blocks_.size(); ++i) settle(i);
    for (auto& b : blocks_) content.push_back(std::move(b));
    reply_.set("content", std::move(content));
    // Moves the reply out, so the builder is spent after this call.
    return std::move(reply_);
  }

 private:
  // SIZE_MAX stands for an index that is missing or not a non-negative integer. No block count
  // reaches it, so each caller's range check rejects it.
  static std::size_t index_of(const json::Value& ev) {
    const json::Value* i = ev.find("index");
    return i && i->kind() == json::Kind::PosInt ? static_cast<std::size_t>(i->number().u) : SIZE_MAX;
  }

  // Writes each grown text over the block's member of that name, then empties the list so that a
  // second call does nothing.
  void settle(std::size_t index) {
    for (auto& [name, text] : appended_[index]) blocks_[index].set(name, text);
    appended_[index].clear();
  }

  Writer& out_;
  json::Value reply_ = json::Value::object();
  // For each block, the member names with their text so far, held until settle().
  std::vector<std::vector<std::pair<std::string, std::string>>> appended_;
  std::vector<json::Value> blocks_;
  // For each block, the joined JSON text of a tool input, emptied once it is parsed.
  std::vector<std::string> partial_;
  bool started_ = false;
  std::optional<ApiError> stream_error_;
};

}  // namespace

// Decides whether the same request may succeed if sent again. A stop by the user and the Other
// kind, which includes events that did not read, are final.
bool retryable(const ApiError& e) {
  switch (e.kind) {
    case ApiError::Kind::Stalled:
    case ApiError::Kind::CutOff:
    case ApiError::Kind::Network: return true;
    case ApiError::Kind::Service: {
      constexpr int kStatuses[] = {408, 409, 429, 500, 502, 503, 504, 529};
      if (std::find(std::begin(kStatuses), std::end(kStatuses), e.status) != std::end(kStatuses)) return true;
      // The type is checked too, since a passing error can come with a status outside the list.
      return e.type == "api_error" || e.type == "timeout_error" || e.type == "overloaded_error" ||
             e.type == "rate_limit_error";
    }
    default: return false;
  }
}

std::string retry_reason(const ApiError& e) {
  if (e.kind == ApiError::Kind::Stalled) return "The reply stalled.";
  if (e.kind == ApiError::Kind::CutOff) return "The reply was cut off.";
  // retrying() asks only about retryable errors, so what remains here for it is Network.
  if (e.kind != ApiError::Kind::Service) return "The connection dropped.";
  if (e.status == 429 || e.type == "rate_limit_error") return "Rate limited.";
  if (e.status == 529 || e.type == "overloaded_error") return "The API is overloaded.";
  return "API error " + std::to_string(e.status) + ".";
}

// Recognises a refused request that names compaction anywhere in its raw body, in any letter case.
// An invalid_request_error inside a stream counts as well, since status_of_type() gives it 400.
bool compact_refused(const ApiError& e) {
  return e.kind == ApiError::Kind::Service && e.status == 400 &&
         ascii_lower(e.raw).find("compact") != std::string::npos;
}

// The text shown when a turn fails for good. Statuses with their own sentence hide the service's
// message; the others pass it on.
std::string describe(const ApiError& e) {
  if (e.kind != ApiError::Kind::Service) return "request failed: " + e.text;
  switch (e.status) {
    case 401: return "the API key was refused (401). Set a valid key in the Agent tab.";
    case 403: return "this key may not use that model (403).";
    case 404: return "the model was not found (404).";
    case 429: return "rate limited (429). Wait a moment and send again.";
    case 529: return "the API is overloaded (529). Try again shortly.";
    default: return "API error " + std::to_string(e.status) + ": " + e.text;
  }
}

// Leaves out leading units that are zero but keeps the inner ones: 2000 gives "2s", 90500 gives
// "1m30.5s" and 3600000 gives "1h0m0s".
std::string duration_text(std::int64_t ms) {
  if (ms == 0) return "0s";
  std::string out;
  if (ms >= 3600000) {
    out += std::to_string(ms / 3600000) + "h";
    ms %= 3600000;
  }
  if (!out.empty() || ms >= 60000) {
    out += std::to_string(ms / 60000) + "m";
    ms %= 60000;
  }
  std::string sec = std::to_string(ms / 1000);
  if (ms % 1000) {
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms % 1000));
    // The remainder is not zero here, so the trimming below meets a nonzero digit before it could
    // reach the dot: ".500" becomes ".5".
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    sec += f;
  }
  return out + sec + "s";
}

// Makes one attempt: builds the request afresh, feeds the response bytes through the event parser
// into a ReplyBuilder, and turns each way of failing into an ApiError kind that retrying() can
// judge.
std::expected<json::Value, ApiError> MessagesTurn::request(const std::string& key) {
  ApiRequest params = request_params(s_);
  net::HttpRequest req;
  req.method = "POST";
  std::string base = s_.options_.api_base;
  while (base.ends_with('/')) base.pop_back();
  req.url = base + "/v1/messages?beta=true";
  if (!key.empty()) req.headers.push_back({"x-api-key", key, true});
  req.headers.push_back({"anthropic-version", "2023-06-01"});
  std::string betas;
  for (const auto& b : params.betas) betas += (betas.empty() ? "" : ",") + b;
  req.headers.push_back({"anthropic-beta", betas});
  req.headers.push_back({"content-type", "application/json"});
  req.headers.push_back({"accept", "text/event-stream"});
  req.body = json::to_text(params.body);
  // Rounds to whole seconds and keeps at least one. A time_scale of 0.01 gives 1.8, rounded to 2;
  // a scale of 0.001 would round to 0 and is raised to 1.
  req.idle = std::chrono::seconds(
      std::max<long>(1, static_cast<long>(kStreamIdleSeconds * s_.options_.time_scale + 0.5)));

  ReplyBuilder builder(s_.out_);
  // The callback can return only a bool, so the reason for refusing an event is kept here.
  std::string failure;
  net::EventStream events([&](std::string_view, std::string_view data) {
    if (auto added = builder.add(data); !added) {
      failure = added.error().message;
      return false;
    }
    return true;
  });
  auto response = net::http_call(req, stop_.get_token(), [&](std::string_view bytes) {
    // One batch spans all that the events in this chunk send to the editor.
    Writer::Batch batch(s_.out_);
    return events.feed(bytes);
  });
  // Comes before the transport result, because refusing the error event may itself make the call
  // fail, and the service's own error says more.
  if (builder.stream_error()) return std::unexpected(*builder.stream_error());
  if (!response) {
    const auto& e = response.error();
    // A refused event can surface as Stopped, the kind a user's stop also gives. A recorded
    // failure tells the two apart.
    if (e.kind == net::HttpFailure::Stopped && !failure.empty())
      return std::unexpected(ApiError{ApiError::Kind::Other, 0, "", failure});
    switch (e.kind) {
      case net::HttpFailure::Stopped: return std::unexpected(ApiError{ApiError::Kind::Stopped, 0, "", e.message});
      case net::HttpFailure::Stalled: return std::unexpected(ApiError{ApiError::Kind::Stalled, 0, "", std::string(kErrStalled)});
      case net::HttpFailure::CutOff: return std::unexpected(ApiError{ApiError::Kind::CutOff, 0, "", e.message});
      case net::HttpFailure::Network: return std::unexpected(ApiError{ApiError::Kind::Network, 0, "", e.message});
      default: return std::unexpected(ApiError{ApiError::Kind::Other, 0, "", e.message});
    }
  }
  if (response->status < 200 || response->status >= 300)
    return std::unexpected(service_error(static_cast<int>(response->status), std::move(response->body)));
  // A blank line ends an event, so this releases a last one that the stream left open. It can fail
  // like any other, hence the same checks again below.
  events.feed("\n\n");
  if (builder.stream_error()) return std::unexpected(*builder.stream_error());
  if (!failure.empty()) return std::unexpected(ApiError{ApiError::Kind::Other, 0, "", failure});
  return builder.finish();
}

// Ordinary failures get up to three retries after waits of 2, 4 and 8 seconds, scaled by
// time_scale. The error of the last attempt is returned as it is.
std::expected<json::Value, ApiError> MessagesTurn::retrying(const std::string& key) {
  for (int attempt = 0;; ++attempt) {
    auto reply = request(key);
    if (reply || stop_.stop_requested()) return reply;
    if (!s_.no_compact_ && compact_refused(reply.error())) {
      // Set on the session, so later turns leave compaction out too and this branch is not taken
      // again while the flag stands. The retry follows without a wait but counts as an attempt.
      s_.no_compact_ = true;
      s_.out_.send(Out{.type = "retry", .detail = "Compaction is not available; retrying without it."});
      continue;
    }
    if (attempt >= 3 || !retryable(reply.error())) return reply;
    const std::int64_t delay_ms = kRetryBaseMs << attempt;
    s_.out_.send(Out{.type = "retry", .detail = retry_reason(reply.error()) + " Retrying in " + duration_text(delay_ms) + "."});
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    const auto wait = std::chrono::duration<double, std::milli>(static_cast<double>(delay_ms) * s_.options_.time_scale);
    // Nothing notifies this local condition variable and the predicate stays false, so the wait
    // ends only at the timeout or when the turn is stopped.
    cv.wait_for(lock, stop_.get_token(), std::chrono::duration_cast<std::chrono::nanoseconds>(wait), [] { return false; });
    if (stop_.stop_requested()) return std::unexpected(ApiError{ApiError::Kind::Stopped, 0, "", "the turn was cancelled"});
  }
}

}  // namespace hv::agent
