#include "play/script/script_globals.h"

#include <string>

#include "play/crash/crash_report.h"

namespace hv::play {
namespace {

constexpr std::string_view kBefore[] = {
    "vec3", "length", "normalize", "dot", "cross", "distance", "lerp", "fixed", "atan2", "to_string",
    "to_debug", "camera", "print", "debug", "spawn", "find", "find_all", "tagged", "entities", "remove",
    "random", "time", "frame", "ui", "title", "button", "quit", "load_scene", "screenshot",
};

constexpr std::string_view kAfter[] = {
    "tr", "set_language", "language", "languages",
    "dialogue_start", "dialogue_line", "dialogue_choose", "dialogue_next", "dialogue_active", "dialogue_end",
    "quest_start", "quest_state", "quest_stage", "quest_set_stage", "quest_progress", "quest_count",
    "quest_complete", "quest_fail", "quest_info", "quests", "quest_events",
    "inventory_add", "inventory_remove", "inventory_count", "inventory_has", "inventory_move",
    "inventory_space", "inventory_items", "inventory_weight", "inventory_info", "inventory_limits",
    "inventory_clear", "inventory_delete", "inventories", "inventory_events",
    "setting", "set_setting", "reset_setting", "settings", "save_binding", "reset_bindings", "pressed_input",
    "play_sequence", "skip_sequence", "stop_sequence", "sequence_playing", "sequence_time", "sequence_events",
    "joint", "remove_joint", "joint_position", "joint_motor", "spawn_ragdoll",
    "mouse_ray", "mouse_position", "vr",
};

constexpr std::string_view kWorld[] = {
    // input
    "action", "action_pressed", "action_released", "axis", "bind", "bindings", "last_device", "gamepad", "key",
    "key_pressed", "mouse", "mouse_pressed", "mouse_motion", "scroll",
    // data tables
    "data", "data_ids", "data_find", "data_has", "data_tables",
    // game UI screens
    "ui_open", "ui_close", "ui_toggle", "ui_is_open", "ui_set", "ui_get", "ui_events",
    // physics, terrain and lighting
    "raycast", "terrain_height", "terrain_normal", "gravity", "set_gravity", "time_scale", "set_time_scale",
    "grounded", "lighting",
    // audio
    "play_sound", "stop_sound", "stop_all_sounds", "playing", "sound_volume", "master_volume", "bus_volume",
    "reverb_zone", "sounds", "make_sound",
    // assets
    "animations", "textures", "materials", "make_texture", "make_material", "make_model",
    // network
    "net_host", "net_connect", "net_close", "net_send", "net_send_to", "net_events", "net_id", "net_peers",
    "net_state",
    // platform player and shop
    "player_avatar", "owns_item", "shop_items", "prompt_purchase", "purchase_events",
    // saves
    "save_game", "load_game", "save_exists", "save_slots", "delete_save",
    // stat events, navigation and cells
    "stat_events", "find_path", "nav_walkable", "nav_nearest", "nav_events", "cell_of", "cell_loaded",
    "cell_events",
    // sky, time of day, weather and world events
    "ai_events", "anim_events", "time_of_day", "set_time", "set_time_speed", "pause_time", "weather",
    "set_weather", "moon_direction", "moon_phase", "sun_direction", "is_night", "sky_events", "emit",
    "particles_count",
};

static_assert(std::size(kBefore) == 29 && std::size(kAfter) == 56 && std::size(kWorld) == 93);

// The body of a global whose part of the API this build does not have yet.
luau::Native not_available(std::string_view name) {
  return [message = std::string(name) + " is not available in this build yet"](luau::Call&) -> luau::VmResult<int> {
    return luau::vm_fail(message);
  };
}

}  // namespace

void register_script_global(luau::Vm& vm, std::string_view name, const luau::Value& fn) {
  if (auto r = vm.set(vm.globals(), luau::Value::string(name), fn); !r)
    panic("register " + std::string(name) + ": " + r.error().text());
}

std::span<const std::string_view> core_globals_before() { return kBefore; }
std::span<const std::string_view> core_globals_after() { return kAfter; }
std::span<const std::string_view> world_globals() { return kWorld; }

void register_globals(luau::Vm& vm, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (std::optional<luau::Value> fn = script_api_function(vm, name)) {
      register_script_global(vm, name, *fn);
      continue;
    }
    luau::Native body = script_api_body(name);
    auto fn = vm.new_function(std::string(name), body ? std::move(body) : not_available(name));
    if (!fn) panic(std::string(name) + ": " + fn.error().text());
    register_script_global(vm, name, *fn);
  }
}

void register_world_globals(luau::Vm& vm) { register_globals(vm, kWorld); }

}  // namespace hv::play
