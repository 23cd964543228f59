/*
 * Runs the platform worker's loop: platform_worker takes requests off the queue one at a time, and
 * serve_platform_request hands each to the functions that do the work. The loop owns the
 * PlatformWorker, so state such as `versions` carries over from one request to the next without a
 * lock.
 */
#include "play/cloud/platform_worker.h"
#include "platform/text/path_segment.h"

namespace hv::play {

PlatformResult PlatformWorker::call(std::string_view method, std::string_view path,
                                    const std::optional<json::Value>& body) const {
  return get_json_with_bearer(access_token, method, base_url + std::string(path), body, times);
}

std::string PlatformWorker::game_path() const { return "/v1/games/" + path_segment(game); }

void serve_platform_request(PlatformWorker& worker, const PlatformRequest& request) {
  using namespace platform_request;
  if (std::holds_alternative<Sync>(request)) {
    // Each step runs whatever the steps before it gave.
    saves_phase(worker);
    // start_platform_worker stops waiting at this reply; sent any later, it would hold the start
    // up for the avatar, the items and the balance too.
    worker.send(platform_reply::SavesChecked{});
    fetch_avatar(worker);
    parse_shop_items(worker);
    get_shard_balance(worker);
  } else if (const auto* upload = std::get_if<UploadSave>(&request)) {
    upload_save(worker, upload->slot);
  } else if (std::holds_alternative<RefreshItems>(request)) {
    parse_shop_items(worker);
  } else if (const auto* buy = std::get_if<Buy>(&request)) {
    buy_item(worker, buy->item, buy->request_id, buy->price);
  }
}

void platform_worker(PlatformWorker worker) {
  while (std::optional<PlatformRequest> request = worker.requests.recv()) serve_platform_request(worker, *request);
}

}  // namespace hv::play
