#pragma once
// Room chat of a signed-in player in a joined room: the thread that follows
// the platform's event stream for this room server's chat lines, and the
// thread that posts the lines the player types.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "play/cloud/platform_records.h"

namespace hv::play {

// The longest line of the event stream; a longer one breaks the stream.
inline constexpr std::size_t kChatStreamLineLimit = std::size_t{1} << 20;

// A chat event of the room server `server_id`, or nothing.
std::optional<RoomChatItem> parse_chat_event(std::string_view text, std::string_view server_id);

// "room-chat-events": follows the stream until a 401 answers it or the
// stop flag is found set.
void events_stream_thread(ChannelSender<RoomChatItem> items, std::string base, std::string token, std::string server_id,
                          std::shared_ptr<std::atomic<bool>> stop, PlatformTimes times = {});

// "room-chat-send": posts each text until the text queue has no sender left.
void send_room_chat(ChannelReceiver<std::string> texts, ChannelSender<RoomChatItem> items, std::string base,
                    std::string token, PlatformTimes times = {});

}  // namespace hv::play
