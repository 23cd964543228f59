#pragma once
// The pieces of a player's platform session start that stand apart from
// the game: the room's game id, the access token, and the start of the
// worker and room chat threads.

#include <filesystem>
#include <optional>
#include <string>

#include "play/cloud/platform_worker.h"

namespace hv::play {

// The --game-id text when given, else the project folder's last component
// as text with ASCII letters lowered; "game" when there is none.
std::string room_game_id(const std::filesystem::path& folder, const std::optional<std::string>& given);

// HALVERN_PLAY_TOKEN trimmed of white space; nothing when unset, blank or
// not UTF-8.
std::optional<std::string> token_from_environment();

// The run's access token: HALVERN_PLAY_TOKEN, else the launcher's session
// file refreshed and sealed again; nothing for a guest (no file, a file
// that does not open, a refresh that fails, which leaves the file as it
// was).
std::optional<std::string> find_access_token(const std::string& base, const PlatformTimes& times);

// Starts "cloud-saves" with `Sync` already queued and collects its first
// replies for up to `wait` (until `SavesChecked` or the end of the queue).
struct StartedWorker {
  PlatformClient client;
  std::vector<PlatformReply> first_replies;
};
StartedWorker start_platform_worker(const std::string& base, const std::string& token, const std::string& game,
                                    const std::filesystem::path& saves_dir, const PlatformTimes& times,
                                    std::chrono::milliseconds wait = std::chrono::milliseconds(1500));

// Starts "room-chat-send" and "room-chat-events" and gives back the room
// session that owns the game's ends.
std::unique_ptr<PresenceGuard> start_room_chat(const std::string& base, const std::string& token,
                                               const std::string& server_id, const PlatformTimes& times);

}  // namespace hv::play
