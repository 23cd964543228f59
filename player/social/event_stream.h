#pragma once
// The platform's event stream, thread "social-events": one long GET
// /v1/events in the server-sent events format, its events handed to the
// launcher, reopened with a growing back-off when it fails or ends.

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http/http_client.h"
#include "player/social/social_client.h"

namespace hv::player {

// A line, or one event's data, longer than this ends the stream as lost,
// so a runaway stream cannot fill the launcher's memory.
inline constexpr std::size_t kStreamTextLimit = std::size_t{1} << 20;

// The reader of the stream's lines, fed piece by piece. An event (its
// "event:" name trimmed of white space, "message" without one, and its
// "data:" lines joined by line feeds) is handed on at the empty line that
// ends it, when it has data. Feeding answers false when the stream must
// end: the handler said so, a line is not UTF-8, or a line or an event's
// data passed kStreamTextLimit.
using OnStreamEvent = std::function<bool(std::string name, std::string data)>;
net::EventStream social_stream_reader(OnStreamEvent on_event);

// The back-off after `seconds`: twice as long, at most 30 s.
int next_backoff(int seconds);

// The thread's body; ends when `stop` is asked for, or when a 401 cannot be
// cured by renewing the session.
void social_events_stream(ChannelSender<SocialCommand> commands, std::shared_ptr<SocialClient> client,
                          std::stop_token stop);

}  // namespace hv::player
