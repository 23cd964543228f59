/*
 * Holds the names of a script host's globals as three compile-time arrays, so that code including
 * this header can compare a host against them. The full listing is the first core array, then the
 * world array, then the second core array, 178 names in all; the world array is declared last here
 * but belongs in the middle. A check at the end ties each array to its count, so adding or
 * removing a name means changing that number as well.
 */
#pragma once
// The globals a script host registers, as the script API lists them: 29
// core names, then the 93 world-service names, then 56 more core names; the
// host also registers type_of, which the reference lists as callable.

#include <iterator>
#include <string_view>

namespace hv::play {

// The views point at string literals, which live as long as the program, so they can be kept
// without copying.
inline constexpr std::string_view kCoreGlobalsBefore[] = {
    "vec3", "length", "normalize", "dot", "cross", "distance", "lerp", "fixed", "atan2", "to_string",
    "to_debug", "camera", "print", "debug", "spawn", "find", "find_all", "tagged", "entities", "remove",
    "random", "time", "frame", "ui", "title", "button", "quit", "load_scene", "screenshot",
};

// Kept apart from the first core names because the world names come between the two in the
// listing.
inline constexpr std::string_view kCoreGlobalsAfter[] = {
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

// To walk the names in listing order, visit this array second, although it is declared after both
// core arrays.
inline constexpr std::string_view kWorldGlobals[] = {
    "action", "action_pressed", "action_released", "axis", "bind", "bindings", "last_device", "gamepad", "key",
    "key_pressed", "mouse", "mouse_pressed", "mouse_motion", "scroll",
    "data", "data_ids", "data_find", "data_has", "data_tables",
    "ui_open", "ui_close", "ui_toggle", "ui_is_open", "ui_set", "ui_get", "ui_events",
    "raycast", "terrain_height", "terrain_normal", "gravity", "set_gravity", "time_scale", "set_time_scale",
    "grounded", "lighting",
    "play_sound", "stop_sound", "stop_all_sounds", "playing", "sound_volume", "master_volume", "bus_volume",
    "reverb_zone", "sounds", "make_sound",
    "animations", "textures", "materials", "make_texture", "make_material", "make_model",
    "net_host", "net_connect", "net_close", "net_send", "net_send_to", "net_events", "net_id", "net_peers",
    "net_state",
    "player_avatar", "owns_item", "shop_items", "prompt_purchase", "purchase_events",
    "save_game", "load_game", "save_exists", "save_slots", "delete_save",
    "stat_events", "find_path", "nav_walkable", "nav_nearest", "nav_events", "cell_of", "cell_loaded",
    "cell_events",
    "ai_events", "anim_events", "time_of_day", "set_time", "set_time_speed", "pause_time", "weather",
    "set_weather", "moon_direction", "moon_phase", "sun_direction", "is_night", "sky_events", "emit",
    "particles_count",
};

// Fails the build when a name is added or dropped without its count. It looks at sizes alone, so a
// misspelt or repeated name that keeps the count still compiles.
static_assert(std::size(kCoreGlobalsBefore) == 29 && std::size(kWorldGlobals) == 93 &&
              std::size(kCoreGlobalsAfter) == 56);

}  // namespace hv::play
