// The worker's reads of the avatar, the shop's items and the balance, and
// its purchase call.

#include <limits>

#include "json/read/read.h"
#include "play/cloud/platform_worker.h"
#include "platform/text/path_segment.h"

namespace hv::play {

namespace {

// Stands for the outer object of the items reply, so that the list can be read straight from the
// reply's text.
struct ItemsReply {
  std::vector<ShopItem> items;
};

// Built on the first call and shared by later ones. `items` must be present, while members the
// game doesn't know are skipped, so the platform can add some without breaking the read.
json::Form<ItemsReply> json_form(json::Tag<ItemsReply>) {
  static const auto form = json::record<ItemsReply>("ItemsReply", {{"items", &ItemsReply::items, json::required}},
                                                    {.positional = false, .ignore_unknown = true});
  return form;
}

// "shop <what>: host unreachable: <text>" or "shop <what>: <error>: <message>".
void send_shop_error(const PlatformWorker& worker, std::string_view what, const PlatformResult& outcome) {
  std::string text = "shop " + std::string(what) + ": ";
  if (const auto* failed = std::get_if<platform_result::Failed>(&outcome)) {
    text += "host unreachable: " + failed->text;
  } else if (const auto* refused = std::get_if<platform_result::Refused>(&outcome)) {
    text += refused->error.error + ": " + refused->error.message;
  }
  worker.send(platform_reply::Notice{std::move(text)});
}

// Gives a reference into `value`, or to one shared null when `value` is not an object or lacks the
// key. The caller must therefore keep `value` alive while using the result.
const json::Value& member_or_null(const json::Value& value, std::string_view key) {
  // Static because its reference leaves the function; a local null would dangle.
  static const json::Value null;
  const json::Value* found = value.is_object() ? value.find(key) : nullptr;
  return found ? *found : null;
}

}  // namespace

// Accepts 1 to 64 bytes of ASCII letters, digits, `_` and `-`, so "red_hat-2" passes while "",
// "red hat" and "a/b" do not.
bool is_item_id(std::string_view item) {
  if (item.empty() || item.size() > 64) return false;
  for (char c : item) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  }
  return true;
}

// Sends exactly one reply: the avatar, or a cloud save error. Unlike the shop reads below,
// failures here do not go out as shop notices.
void fetch_avatar(const PlatformWorker& worker) {
  using namespace cloud_save_error;
  PlatformResult result = worker.call("GET", "/v1/me");
  if (auto* failed = std::get_if<platform_result::Failed>(&result))
    return send_cloud_save_error(worker, Unreachable{"avatar", failed->text});
  if (auto* refused = std::get_if<platform_result::Refused>(&result))
    return send_cloud_save_error(worker, Rejected{"avatar", refused->error.error, refused->error.message});
  // `std::get` can't throw here, since the failed and refused outcomes have both returned above. A
  // reply without `avatar` reaches the reader as null.
  Result<Avatar> avatar = json::read<Avatar>(member_or_null(std::get<platform_result::Reply>(result).value, "avatar"));
  if (!avatar)
    return send_cloud_save_error(worker, Unreachable{"avatar", "bad avatar in the reply: " + avatar.error().message});
  worker.send(platform_reply::AvatarInfo{std::move(*avatar)});
}

void parse_shop_items(const PlatformWorker& worker) {
  PlatformResult result = worker.call("GET", worker.game_path() + "/items");
  const auto* reply = std::get_if<platform_result::Reply>(&result);
  if (!reply) return send_shop_error(worker, "items", result);
  // Read from the text, so a member given twice is refused; a reply
  // without `items` reads as null.
  Result<ItemsReply> items = ItemsReply{};
  // Null goes through the list reader so that the error carries that reader's own wording. Should
  // it accept null, the empty `ItemsReply` set above stands.
  if (member_or_null(reply->value, "items").is_null()) {
    Result<std::vector<ShopItem>> none = json::read<std::vector<ShopItem>>(json::Value());
    if (!none) items = std::unexpected(none.error());
  } else {
    items = json::read_text<ItemsReply>(reply->body);
  }
  if (!items)
    return send_shop_error(worker, "items",
                           platform_result::Failed{"bad items in the reply: " + items.error().message});
  worker.send(platform_reply::Items{std::move(items->items)});
}

// Also called after a purchase, to report what is left. It sends either a balance or a shop
// notice.
void get_shard_balance(const PlatformWorker& worker) {
  PlatformResult result = worker.call("GET", "/v1/me/davedi");
  const auto* reply = std::get_if<platform_result::Reply>(&result);
  if (!reply) return send_shop_error(worker, "balance", result);
  const json::Value& spendable = member_or_null(reply->value, "spendable");
  const json::Number n = spendable.number();
  if (spendable.kind() == json::Kind::NegInt)
    return worker.send(platform_reply::Balance{n.i});
  // Non-negative numbers arrive unsigned, so the range is tested before the cast:
  // 9223372036854775807 passes, and one more falls through to the error below.
  if (spendable.kind() == json::Kind::PosInt && n.u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return worker.send(platform_reply::Balance{static_cast<int64_t>(n.u)});
  send_shop_error(worker, "balance", platform_result::Failed{"the reply has no \"spendable\""});
}

void buy_item(const PlatformWorker& worker, const std::string& item, const std::string& request_id, int64_t price) {
  // Checked before any call is made, so a bad id costs no request and never becomes part of the
  // URL.
  if (!is_item_id(item)) return worker.send(platform_reply::BuyFailed{item, "bad_item", "not an item id"});
  json::Value body = json::Value::object();
  body.set("request_id", json::Value(request_id));
  body.set("price", json::Value(price));
  // Uses `platform_call` directly instead of `worker.call`, because the raw status has to be seen
  // before the body is interpreted.
  auto response = platform_call("POST", worker.base_url + "/v1/items/" + path_segment(item) + "/buy",
                                worker.access_token, body, worker.times.connect, worker.times.worker);
  // An accepted purchase is bought whatever its body says: calling it
  // failed would invite the player to pay twice.
  if (response && response->status >= 200 && response->status < 300) {
    // Sent before the balance is read, so a failed balance read only adds a notice and can't hide
    // the purchase.
    worker.send(platform_reply::Bought{item});
    return get_shard_balance(worker);
  }
  PlatformResult result = platform_result_of(std::move(response));
  if (auto* failed = std::get_if<platform_result::Failed>(&result))
    return worker.send(platform_reply::BuyFailed{item, "offline", "host unreachable: " + failed->text});
  if (auto* refused = std::get_if<platform_result::Refused>(&result))
    return worker.send(platform_reply::BuyFailed{item, refused->error.error, refused->error.message});
  worker.send(platform_reply::Bought{item});
  get_shard_balance(worker);
}

}  // namespace hv::play
