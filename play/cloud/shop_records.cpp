/*
 * Maps the platform's JSON for shop items and avatars onto the plain structs that the worker's
 * reads pass on. Each form is a function-local static, built on first use and then shared.
 */
#include "play/cloud/shop_records.h"

namespace hv::play {

// An item lacking `id`, `kind`, `name`, `price` or `owned`'s siblings marked required is refused,
// while the unmarked members may be left out.
json::Form<ShopItem> json_form(json::Tag<ShopItem>) {
  static const auto form = json::record<ShopItem>(
      "ShopItem",
      {
          {"id", &ShopItem::id, json::required},
          {"kind", &ShopItem::kind, json::required},
          {"name", &ShopItem::name, json::required},
          {"description", &ShopItem::description},
          {"price", &ShopItem::price, json::required},
          {"price_usd", &ShopItem::price_usd},
          {"creator_gets", &ShopItem::creator_gets},
          {"platform_gets", &ShopItem::platform_gets},
          {"on_sale", &ShopItem::on_sale},
          {"owned", &ShopItem::owned, json::null_keeps_default},
      },
      {.positional = false, .ignore_unknown = true});
  return form;
}

// All three parts are required, so an avatar is never passed on half filled; unknown members are
// skipped.
json::Form<Avatar> json_form(json::Tag<Avatar>) {
  static const auto form = json::record<Avatar>("Avatar",
                                                {
                                                    {"preset", &Avatar::preset, json::required},
                                                    {"body", &Avatar::body, json::required},
                                                    {"accent", &Avatar::accent, json::required},
                                                },
                                                {.positional = false, .ignore_unknown = true});
  return form;
}

}  // namespace hv::play
