/*
 * Keeps one event stream open for as long as the thread runs. social_events_stream loops over
 * stream_once, which makes a single blocking request and feeds the body to the parser from
 * social_stream_reader. How the attempt ended decides whether the loop waits, renews the session
 * or returns.
 */
#include "player/social/event_stream.h"

#include <algorithm>

#include "json/text/reader.h"
#include "net/http/http_client.h"
#include "platform/text/white_space.h"

namespace hv::player {

net::EventStream social_stream_reader(OnStreamEvent on_event) {
  return net::EventStream(
      [on_event = std::move(on_event)](std::string_view event, std::string_view data) {
        // An event without data is skipped, and true keeps the stream going. Otherwise the
        // handler's own answer decides.
        if (data.empty()) return true;
        const std::string_view name = trim_white_space(event);
        return on_event(name.empty() ? std::string("message") : std::string(name), std::string(data));
      },
      {.max_line = kStreamTextLimit, .max_data = kStreamTextLimit, .text_only = true});
}

// Starting from 1, the waits run 1, 2, 4, 8, 16, 30 and then stay at 30.
int next_backoff(int seconds) { return std::min(seconds * 2, 30); }

namespace {

// Lost means the stream had opened with a status below 400. Unauthorized is a 401, and Failed is
// every other attempt that never opened.
enum class StreamEnd { Lost, Unauthorized, Failed };

// One attempt: the request, and the body fed to the parser while it lasts.
StreamEnd stream_once(SocialClient& client, const ChannelSender<SocialCommand>& commands, std::stop_token stop,
                      bool first) {
  net::HttpRequest request;
  request.url = client.base_url + "/v1/events";
  // Read anew for each attempt, so a retry after a renewal carries the new token.
  request.headers.push_back({"Authorization", "Bearer " + current_access_token(client), true});
  request.secrets_first_address_only = true;
  request.connect = client.limits.connect;
  request.idle = client.stream_read;
  request.direct = true;
  bool opened = false;
  request.on_head = [&](long status) {
    if (status >= 400) return;
    opened = true;
    // Events sent while the stream was down are not in the new one, so a reopened stream asks for
    // a refresh.
    if (!first) commands.send(social_command::Refresh{});
    send_social_event(client, social_event::Connected{true});
  };
  net::EventStream parser = social_stream_reader([&](std::string name, std::string data) {
    if (stop.stop_requested()) return false;
    auto value = json::parse(data);
    // Data that is not valid JSON still goes out under its name, with a default Value.
    send_social_event(client, social_event::StreamEvent{std::move(name), value ? std::move(*value) : json::Value()});
    return true;
  });
  auto reply = net::http_call(request, stop, [&](std::string_view piece) { return parser.feed(piece); });
  if (opened) {
    send_social_event(client, social_event::Connected{false});
    return StreamEnd::Lost;
  }
  if (reply && reply->status == 401) return StreamEnd::Unauthorized;
  send_social_event(client, social_event::Connected{false});
  return StreamEnd::Failed;
}

}  // namespace

void social_events_stream(ChannelSender<SocialCommand> commands, std::shared_ptr<SocialClient> client,
                          std::stop_token stop) {
  bool first = true;
  int backoff = 1;
  while (!stop.stop_requested()) {
    switch (stream_once(*client, commands, stop, first)) {
      case StreamEnd::Lost:
        // Only a stream that had opened clears `first`; failures before the first opening do not
        // cause a refresh later.
        first = false;
        backoff = 1;
        break;
      case StreamEnd::Unauthorized:
        if (!refresh_session_or_sign_out(*client)) return;
        // Continues the while loop, so the retry skips the wait and leaves the back-off as it was.
        continue;
      case StreamEnd::Failed: break;
    }
    if (stop.stop_requested() || !client->wait_backoff(std::chrono::seconds(backoff), stop)) return;
    backoff = next_backoff(backoff);
  }
}

}  // namespace hv::player
