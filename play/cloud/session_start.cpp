/*
 * Gathers what a run needs to use the platform: the game's id, an access token, the worker thread
 * and the two chat threads. Both start functions make their channels, move or copy the thread's
 * ends into a detached thread, and return the other ends to the caller. Nothing joins these
 * threads, so they finish through their queues running out of senders or, for the event stream,
 * through the shared stop flag.
 */
#include "play/cloud/session_start.h"

#include <cstdlib>
#include <system_error>

#include "json/files/text_file.h"
#include "platform/text/ascii_case.h"
#include "platform/text/ascii_space.h"
#include "platform/text/utf8.h"
#include "platform/threads/named.h"
#include "play/cloud/room_chat.h"
#include "project/session/session_file.h"
#include "project/session/token_refresh.h"

namespace hv::play {

std::string room_game_id(const std::filesystem::path& folder, const std::optional<std::string>& given) {
  if (given) return *given;
  std::filesystem::path last = folder.filename();
  // A path with a trailing separator has an empty filename, so "games/Maze/" takes the parent's
  // name and gives "maze". An id passed in `given` is returned as it is, without lowercasing.
  if (last.empty()) last = folder.parent_path().filename();
  const std::string name = lossy_utf8(last.string());
  if (name.empty()) return "game";
  return ascii_lower(name);
}

std::optional<std::string> token_from_environment() {
  const char* value = std::getenv("HALVERN_PLAY_TOKEN");
  // A value that is unset, not UTF-8 or blank counts as no token, which makes find_access_token go
  // on to the stored session.
  if (!value || !json::is_utf8(value)) return std::nullopt;
  const std::string_view trimmed = trim_ascii_space(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> find_access_token(const std::string& base, const PlatformTimes& times) {
  if (std::optional<std::string> token = token_from_environment()) return token;
  const std::optional<project::Tokens> tokens = project::read_session(project::session_file_path());
  if (!tokens) return std::nullopt;
  // Only the stored refresh token is used, so a run without a token in the environment needs this
  // call to succeed to be signed in.
  auto renewed = project::refresh_token_pair(base, tokens->refresh_token, {.connect = times.connect, .read = times.refresh, .direct = false});
  if (!renewed) return std::nullopt;
  // A pair that cannot be sealed or written is still used for this run.
  (void)project::write_sealed_session(renewed->access_token, renewed->refresh_token);
  return renewed->access_token;
}

StartedWorker start_platform_worker(const std::string& base, const std::string& token, const std::string& game,
                                    const std::filesystem::path& saves_dir, const PlatformTimes& times,
                                    std::chrono::milliseconds wait) {
  auto [request_sender, request_receiver] = make_channel<PlatformRequest>();
  auto [reply_sender, reply_receiver] = make_channel<PlatformReply>();
  // Queued before the worker starts, so it is the first thing it does.
  request_sender.send(platform_request::Sync{});
  PlatformWorker worker{reply_sender, base, token, game, saves_dir, {}, std::move(request_receiver), times};
  // The worker holds its own copy. While this one lived, the reply queue would still have a sender
  // after the worker had ended, and the loop below could not see that end before the deadline.
  reply_sender = {};
  try {
    spawn_named("cloud-saves", [worker = std::move(worker)]() mutable { platform_worker(std::move(worker)); })
        .detach();
  } catch (const std::system_error& error) {
    // The same sequence as after a failed saves phase, on a queue nothing
    // else will send to.
    auto [sender, receiver] = make_channel<PlatformReply>();
    sender.send(platform_reply::Notice{cloud_save_error_text(cloud_save_error::Unreachable{
        "sync", std::string("could not start the worker thread: ") + error.what()})});
    // Ends the wait below at once, just as the reply of a running worker would.
    sender.send(platform_reply::SavesChecked{});
    reply_receiver = std::move(receiver);
  }
  StartedWorker started{{std::move(request_sender), std::move(reply_receiver)}, {}};
  // One deadline covers the whole loop: with a wait of 3 seconds, notices arriving after 1 and 2
  // seconds do not extend it. Replies not taken by then, or queued after SavesChecked, stay in the
  // client's queue for the caller.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::optional<PlatformReply> reply = started.client.replies.recv_until(deadline)) {
    const bool checked = std::holds_alternative<platform_reply::SavesChecked>(*reply);
    started.first_replies.push_back(std::move(*reply));
    if (checked) break;
  }
  return started;
}

std::unique_ptr<PresenceGuard> start_room_chat(const std::string& base, const std::string& token,
                                               const std::string& server_id, const PlatformTimes& times) {
  auto [text_sender, text_receiver] = make_channel<std::string>();
  auto [item_sender, item_receiver] = make_channel<RoomChatItem>();
  // Shared ownership lets the detached events thread go on reading the flag after the guard that
  // sets it is gone.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // A thread that cannot start is given up with its queue ends.
  try {
    spawn_named("room-chat-send", [texts = std::move(text_receiver), items = item_sender, base, token, times]() mutable {
      send_room_chat(std::move(texts), std::move(items), std::move(base), std::move(token), times);
    }).detach();
  } catch (const std::system_error&) {
  }
  try {
    spawn_named("room-chat-events", [items = item_sender, base, token, server_id, stop, times]() mutable {
      events_stream_thread(std::move(items), std::move(base), std::move(token), std::move(server_id), std::move(stop),
                           times);
    }).detach();
  } catch (const std::system_error&) {
  }
  // Leaves the chat threads as the only holders of item senders, so the item queue ends when both
  // have finished or could not start.
  item_sender = {};
  return std::make_unique<PresenceGuard>(std::move(text_sender), std::move(item_receiver), base, token, stop, times);
}

}  // namespace hv::play
