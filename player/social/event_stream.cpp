#include "player/social/event_stream.h"

#include <algorithm>

#include "json/files/text_file.h"
#include "json/text/reader.h"
#include "net/http/http_client.h"
#include "platform/text/white_space.h"

namespace hv::player {

bool StreamParser::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  bool go_on = true;
  while (go_on) {
    const std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    std::string_view text(pending_.data() + start, end - start);
    if (text.ends_with('\r')) text.remove_suffix(1);
    start = end + 1;
    go_on = line(text);
  }
  pending_.erase(0, start);
  return go_on && pending_.size() <= kStreamTextLimit;
}

bool StreamParser::finish() {
  bool go_on = true;
  if (!pending_.empty()) go_on = line(pending_);
  pending_.clear();
  name_.clear();
  data_.clear();
  return go_on;
}

bool StreamParser::line(std::string_view text) {
  if (text.size() > kStreamTextLimit || !json::is_utf8(text)) return false;
  if (text.empty()) {
    bool go_on = true;
    if (!data_.empty()) {
      go_on = on_event_(name_.empty() ? std::string("message") : name_, std::move(data_));
      data_.clear();
    }
    name_.clear();
    return go_on;
  }
  if (text.size() >= 6 && text.starts_with("event:")) {
    name_ = std::string(trim_white_space(text.substr(6)));
  } else if (text.size() >= 5 && text.starts_with("data:")) {
    std::string_view value = text.substr(5);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (!data_.empty()) data_.push_back('\n');
    data_.append(value);
    if (data_.size() > kStreamTextLimit) return false;
  }
  return true;
}

int next_backoff(int seconds) { return std::min(seconds * 2, 30); }

namespace {

enum class StreamEnd { Lost, Unauthorized, Failed };

// One attempt: the request, and the body fed to the parser while it lasts.
StreamEnd stream_once(SocialClient& client, const ChannelSender<SocialCommand>& commands, std::stop_token stop,
                      bool first) {
  net::HttpRequest request;
  request.url = client.base_url + "/v1/events";
  request.headers.push_back({"Authorization", "Bearer " + current_access_token(client), true});
  request.secrets_first_address_only = true;
  request.connect = client.limits.connect;
  request.idle = client.stream_read;
  request.direct = true;
  bool opened = false;
  request.on_head = [&](long status) {
    if (status >= 400) return;
    opened = true;
    if (!first) commands.send(social_command::Refresh{});
    send_social_event(client, social_event::Connected{true});
  };
  StreamParser parser([&](std::string name, std::string data) {
    if (stop.stop_requested()) return false;
    auto value = json::parse(data);
    send_social_event(client, social_event::StreamEvent{std::move(name), value ? std::move(*value) : json::Value()});
    return true;
  });
  auto reply = net::http_call(request, stop, [&](std::string_view piece) { return parser.feed(piece); });
  if (opened) {
    if (reply && reply->status < 400) parser.finish();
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
        first = false;
        backoff = 1;
        break;
      case StreamEnd::Unauthorized:
        if (!refresh_session_or_sign_out(*client)) return;
        continue;
      case StreamEnd::Failed: break;
    }
    if (stop.stop_requested() || !client->wait_backoff(std::chrono::seconds(backoff), stop)) return;
    backoff = next_backoff(backoff);
  }
}

}  // namespace hv::player
