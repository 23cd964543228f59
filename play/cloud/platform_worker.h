#pragma once
// The platform worker: the thread "cloud-saves" that does the game's slow
// platform work one request at a time (the saves phase and uploads, the
// avatar, the shop's items, the balance and purchases) and answers on the
// reply queue. It ends when the game drops its request sender.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "play/cloud/platform_records.h"

namespace hv::play {

struct PlatformWorker {
  ChannelSender<PlatformReply> replies;
  std::string base_url;  // without a trailing "/"
  std::string access_token;
  std::string game;  // the game's platform id
  std::filesystem::path saves_dir;
  // The last cloud version seen of each slot.
  std::map<std::string, uint64_t> versions;
  ChannelReceiver<PlatformRequest> requests;
  PlatformTimes times;

  void send(PlatformReply reply) const { replies.send(std::move(reply)); }
  // The worker's call to "{base}/v1/<path>".
  PlatformResult call(std::string_view method, std::string_view path,
                      const std::optional<json::Value>& body = std::nullopt) const;
  // "{base}/v1/games/<game>", the game's id encoded.
  std::string game_path() const;
};

// The thread body: serves each request completely, in order, until the
// request queue has no sender left and is empty.
void platform_worker(PlatformWorker worker);

// The work of one request.
void serve_platform_request(PlatformWorker& worker, const PlatformRequest& request);

// ---- cloud saves ----

inline constexpr std::size_t kCloudSaveLimit = 262144;

// Slot names: 1 to 32 of a-z, 0-9, "_" and "-".
bool is_cloud_slot_name(std::string_view slot);

namespace cloud_save_error {
struct BadSlot {
  std::string slot;
};
struct TooLarge {
  std::string slot;
  std::size_t size = 0;
};
struct Conflict {
  std::optional<uint64_t> cloud_version;
  std::string slot;
};
struct Rejected {
  std::string slot, error, message;
};
struct Unreachable {
  std::string slot, detail;
};
struct LocalFile {
  std::filesystem::path path;
  std::string error;
};
}  // namespace cloud_save_error
using CloudSaveError =
    std::variant<cloud_save_error::BadSlot, cloud_save_error::TooLarge, cloud_save_error::Conflict,
                 cloud_save_error::Rejected, cloud_save_error::Unreachable, cloud_save_error::LocalFile>;

std::string cloud_save_error_text(const CloudSaveError& error);
void send_cloud_save_error(const PlatformWorker& worker, const CloudSaveError& error);

// Lists the cloud copies and downloads each one newer than its local slot.
void saves_phase(PlatformWorker& worker);
// Uploads one slot, naming the cloud version last seen.
void upload_save(PlatformWorker& worker, std::string_view slot);

// Seconds since 1970 UTC of a "YYYY-MM-DD[ Tt]hh:mm:ss[.f][Z|z|±hh:mm]"
// text; nothing for another form or a time before 1970.
std::optional<int64_t> parse_utc_timestamp(std::string_view text);
// A file's last change in whole seconds since 1970; nothing when it cannot
// be examined or lies before 1970.
std::optional<int64_t> file_modified_secs(const std::filesystem::path& path);
Status set_file_modified(const std::filesystem::path& path, int64_t seconds);

// ---- shop, balance, avatar ----

// Item ids: 1 to 64 of ASCII letters, digits, "_" and "-".
bool is_item_id(std::string_view item);

void fetch_avatar(const PlatformWorker& worker);
void parse_shop_items(const PlatformWorker& worker);
void get_shard_balance(const PlatformWorker& worker);
void buy_item(const PlatformWorker& worker, const std::string& item, const std::string& request_id, int64_t price);

}  // namespace hv::play
