/*
 * Follows the platform's event stream for one room's chat and posts the player's own lines, each
 * in a blocking thread body. Both put what the player should see on a RoomChatItem queue, where an
 * item without a name is a notice. events_stream_thread sends the history when its first stream
 * opens, turns chat events into items with parse_chat_event, and reconnects until it is stopped or
 * refused with a 401. send_room_chat posts texts in order and reports failures only.
 */
#include "play/cloud/room_chat.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::play {

namespace {

// Waits `seconds` in steps of 250 ms; false when the stop flag was found set.
bool chat_pause(const std::atomic<bool>& stop, int seconds) {
  // The wait is sliced so that a stop is noticed within about 250 ms: a pause of 30 seconds is 120
  // steps, with the flag read before each.
  for (int step = 0; step < seconds * 4; ++step) {
    if (stop.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return !stop.load();
}

// The room's recent lines, in order; nothing when the request fails.
void send_chat_history(const ChannelSender<RoomChatItem>& items, const std::string& base, const std::string& token,
                       const std::string& server_id, const PlatformTimes& times) {
  auto response = platform_call("GET", base + "/v1/chat/server", token, std::nullopt, times.connect, times.chat);
  if (!response || response->status < 200 || response->status >= 300) return;
  Result<json::Value> body = json::parse(response->body);
  if (!body) return;
  const json::Value* messages = body->find("messages");
  if (!messages || !messages->is_array()) return;
  std::vector<RoomChatItem> accepted;
  for (const json::Value& message : messages->items()) {
    // Each entry is turned back into text so that history and live events pass the same checks. An
    // entry that fails them is skipped without losing the others.
    if (std::optional<RoomChatItem> item = parse_chat_event(json::to_text(message), server_id))
      accepted.push_back(std::move(*item));
  }
  for (RoomChatItem& item : accepted) items.send(std::move(item));
}

}  // namespace

// Gives nothing unless the channel is "server", the server id matches exactly, and both a sender
// and a string text are present.
std::optional<RoomChatItem> parse_chat_event(std::string_view text, std::string_view server_id) {
  Result<json::Value> value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* channel = value->find("channel");
  const json::Value* server = value->find("server_id");
  if (!channel || channel->as_string() != "server" || !channel->is_string()) return std::nullopt;
  if (!server || !server->is_string() || server->as_string() != server_id) return std::nullopt;
  const json::Value* from = value->find("from");
  if (!from || !from->is_object()) return std::nullopt;
  std::string name;
  // An empty display name falls through to the handle: {"display_name":"","handle":"owl7"} is
  // shown as "owl7".
  if (const json::Value* display = from->find("display_name"); display && display->is_string() &&
                                                                !display->as_string().empty()) {
    name = display->as_string();
  } else if (const json::Value* handle = from->find("handle"); handle && handle->is_string()) {
    name = handle->as_string();
  } else {
    return std::nullopt;
  }
  const json::Value* line = value->find("text");
  if (!line || !line->is_string()) return std::nullopt;
  return RoomChatItem{std::move(name), std::string(line->as_string())};
}

void events_stream_thread(ChannelSender<RoomChatItem> items, std::string base, std::string token, std::string server_id,
                          std::shared_ptr<std::atomic<bool>> stop, PlatformTimes times) {
  int pause = 1;
  bool first = true;
  while (!stop->load()) {
    bool opened = false;
    bool stopping = false;
    // The stream is open once a success status heads its answer: the
    // history (or the reconnection notice) goes then, before any event and
    // whether or not the room says anything.
    const auto on_open = [&] {
      opened = true;
      if (first) {
        send_chat_history(items, base, token, server_id, times);
      } else {
        items.send(RoomChatItem{std::nullopt, "Chat reconnected"});
      }
    };
    // Returning false from the callback ends the stream, and `stopping` lets the code after the
    // call tell that end from a lost connection. The stop flag is read here only after an event
    // with data, so on a silent stream it is noticed once http_call returns, for example when the
    // idle limit runs out.
    net::EventStream stream(
        [&](std::string_view event, std::string_view data) {
          if (data.empty()) return true;
          if (event == "chat") {
            if (std::optional<RoomChatItem> item = parse_chat_event(data, server_id)) items.send(std::move(*item));
          }
          if (stop->load()) stopping = true;
          return !stopping;
        },
        {.max_line = kChatStreamLineLimit, .text_only = true});
    net::HttpRequest request;
    request.url = base + "/v1/events";
    request.headers.push_back({"Authorization", "Bearer " + token, true});
    request.connect = times.connect;
    request.idle = times.events;
    request.max_body = kPlatformBodyLimit;
    request.on_head = [&](long status) {
      // The test of `opened` keeps the history or the notice to one per connection, even if
      // on_head runs again.
      if (status >= 200 && status < 300 && !opened) on_open();
    };
    auto result = net::http_call(request, {}, [&](std::string_view piece) { return stream.feed(piece); });
    if (stopping) return;
    if (opened) {
      // Cleared only after a stream has opened, so failed attempts before the first success do not
      // lead to "Chat reconnected".
      first = false;
      if (!chat_pause(*stop, 1)) return;
      pause = 2;
      continue;
    }
    // The token is fixed for the life of this thread, so trying again would only repeat the
    // refused one.
    if (result && result->status == 401) return;
    if (!chat_pause(*stop, pause)) return;
    // Attempts that do not open a stream are followed by waits of 1, 2, 4, 8, 16 and then 30
    // seconds; one that opened resets this to 1 and then 2.
    pause = std::min(pause * 2, 30);
  }
}

void send_room_chat(ChannelReceiver<std::string> texts, ChannelSender<RoomChatItem> items, std::string base,
                    std::string token, PlatformTimes times) {
  while (std::optional<std::string> text = texts.recv()) {
    json::Value body = json::Value::object();
    body.set("text", json::Value(*text));
    auto response = platform_call("POST", base + "/v1/chat/server", token, body, times.connect, times.chat);
    // The text is not tried again: the player gets the notice and the loop moves on to the next
    // line.
    if (!response) {
      items.send(RoomChatItem{std::nullopt, "Chat is offline"});
      continue;
    }
    if (response->status < 400) continue;
    Result<ErrorBody> error = read_error_body(response->body);
    // Status 429 with {"message":"Slow down"} shows "Slow down"; an empty or unreadable message
    // shows "Chat failed (HTTP 429)".
    if (error && error->message && !error->message->empty()) {
      items.send(RoomChatItem{std::nullopt, *error->message});
    } else {
      items.send(RoomChatItem{std::nullopt, "Chat failed (HTTP " + std::to_string(response->status) + ")"});
    }
  }
}

}  // namespace hv::play
