#pragma once
// The script API's bodies by group, as the registry gathers them: each
// group adds one row per global it has the body of, with the name and the
// signature of the global's API reference row, and the object types get
// their metamethods once, while the script host builds its VM.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "luau/vm/vm.h"
#include "play/api/api_frame.h"
#include "play/script/script_api.h"

namespace hv::play::api {

using GlobalRows = ApiRows<ScriptGlobal>;

void add_vector_globals(GlobalRows& globals);
void add_entity_globals(GlobalRows& globals);
void add_core_globals(GlobalRows& globals);
void add_camera_globals(GlobalRows& globals);
void add_screen_globals(GlobalRows& globals);
void add_input_globals(GlobalRows& globals);
void add_sound_globals(GlobalRows& globals);
void add_cell_globals(GlobalRows& globals);
void add_sequence_shop_globals(GlobalRows& globals);
void add_settings_globals(GlobalRows& globals);
void add_request_globals(GlobalRows& globals);
void add_net_globals(GlobalRows& globals);
void add_pointer_vr_globals(GlobalRows& globals);
void add_data_globals(GlobalRows& globals);
void add_sky_globals(GlobalRows& globals);
void add_joint_globals(GlobalRows& globals);
void add_physics_globals(GlobalRows& globals);
void add_asset_globals(GlobalRows& globals);
void add_quest_globals(GlobalRows& globals);
void add_inventory_globals(GlobalRows& globals);
void add_dialogue_globals(GlobalRows& globals);

// Reads the sound options at `opts_at` and starts `name`, flat or at the
// entity, which it then follows; the voice number.
VmResult<int> play_sound_step(Call& c, const std::string& name, int opts_at, std::optional<engine::EntityId> entity);

// Metamethods of V3, Ent and Cam.
void define_vec3_type(luau::Vm& vm);
// A function the V3 type's Lua made with it, by name (the vector globals'
// bodies among them).
luau::VmResult<luau::Value> vector_lua_global(luau::Vm& vm, std::string_view name);
void define_entity_type(luau::Vm& vm);
void define_camera_type(luau::Vm& vm);

// Stores each function in the metatable of the userdata type `tag`, in the
// order given. A failure is a fault of the program and stops it.
void set_metamethods(luau::Vm& vm, int tag, std::initializer_list<std::pair<std::string_view, luau::Native>> methods);

}  // namespace hv::play::api
