// Globals that only queue work for the game after the scripts of the tick:
// make_model (the model is built and saved then), save_game and load_game
// (the save written or read then). They check what can be checked at once.
// Beside them the save globals that act on the saves folder at once:
// save_exists, save_slots and delete_save.

#include <optional>
#include <string>

#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/saves/save_slots.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// One save per slot and at most this many slots a tick.
constexpr std::size_t kSavesPerTick = 4;

VmResult<int> g_make_model(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  json::Value parts = lua_to_json(c.vm(), c.arg(2));
  if (!parts.is_array()) return luau::vm_fail("make_model: parts must be a list");
  script_state(c.vm()).write()->requests.push_back({ScriptRequest::Kind::MakeModel, std::move(*name), std::move(parts)});
  return 0;
}

VmResult<int> g_save_game(Call& c) {
  if (auto need = need_arg(c, 1); !need) return std::unexpected(need.error());
  auto slot = arg_text(c, 1);
  if (!slot) return std::unexpected(slot.error());
  json::Value extra = json::Value::object();
  if (c.count() >= 2 && c.kind(2) != luau::Kind::Nil) {
    extra = lua_to_json(c.vm(), c.arg(2));
    if (!extra.is_object()) return luau::vm_fail("save_game: extra must be a map");
  }
  std::string refused = [&]() -> std::string {
    auto state = script_state(c.vm()).write();
    if (auto path = save_slot_path(state->saves.folder(), *slot); !path) return path.error().message;
    std::size_t saves = 0;
    for (ScriptRequest& r : state->requests) {
      if (r.kind != ScriptRequest::Kind::SaveGame) continue;
      if (r.path == *slot) {
        // One save per slot a tick: the last call's extra, in the first call's place.
        r.data = std::move(extra);
        return {};
      }
      ++saves;
    }
    if (saves >= kSavesPerTick)
      return "at most " + std::to_string(kSavesPerTick) + " slots can be saved in one tick";
    state->requests.push_back({ScriptRequest::Kind::SaveGame, std::move(*slot), std::move(extra)});
    return {};
  }();
  if (!refused.empty()) return luau::vm_fail("save_game: " + refused);
  return 0;
}

VmResult<int> g_load_game(Call& c) {
  auto slot = arg_text(c, 1);
  if (!slot) return std::unexpected(slot.error());
  std::string refused = [&]() -> std::string {
    auto state = script_state(c.vm()).write();
    Result<bool> exists = save_slot_exists(state->saves.folder(), *slot);
    if (!exists) return exists.error().message;
    if (!*exists) return no_save_text(state->saves.folder(), *slot);
    state->requests.push_back({ScriptRequest::Kind::LoadGame, std::move(*slot)});
    return {};
  }();
  if (!refused.empty()) return luau::vm_fail("load_game: " + refused);
  return 0;
}

// The save store as the state holds it, copied out under a short borrow.
SaveStore script_saves(Call& c) { return script_state(c.vm()).read()->saves; }

VmResult<int> g_save_exists(Call& c) {
  auto slot = arg_text(c, 1);
  if (!slot) return std::unexpected(slot.error());
  Result<bool> exists = script_saves(c).exists(*slot);
  if (!exists) return luau::vm_fail("save_exists: " + exists.error().message);
  return push_bool(c, *exists);
}

VmResult<int> g_save_slots(Call& c) {
  json::Value out = json::Value::array();
  for (const SlotInfo& info : script_saves(c).slots()) out.push_back(slot_info_json(info));
  return push_json(c, out);
}

VmResult<int> g_delete_save(Call& c) {
  auto slot = arg_text(c, 1);
  if (!slot) return std::unexpected(slot.error());
  if (Status removed = script_saves(c).remove(*slot); !removed)
    return luau::vm_fail("delete_save: " + removed.error().message);
  return 0;
}

}  // namespace

void add_request_globals(GlobalRows& globals) {
  globals.add({
      {"make_model", "make_model(name, parts)", g_make_model},
      {"save_game", "save_game(slot, extra?)", g_save_game},
      {"load_game", "load_game(slot)", g_load_game},
      {"save_exists", "save_exists(slot) -> bool", g_save_exists},
      {"save_slots", "save_slots() -> Array", g_save_slots},
      {"delete_save", "delete_save(slot)", g_delete_save},
  });
}

}  // namespace hv::play::api
