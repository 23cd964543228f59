#pragma once
// The script API's bodies by group, as the registry gathers them: each
// group adds one row per global it has the body of, with the name and the
// signature of the global's API reference row, and the object types get
// their metamethods once, while the script host builds its VM.

#include <initializer_list>
#include <string_view>
#include <utility>

#include "luau/vm/vm.h"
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
void add_pointer_vr_globals(GlobalRows& globals);
void add_data_globals(GlobalRows& globals);

// Metamethods of V3, Ent and Cam.
void define_vec3_type(luau::Vm& vm);
void define_entity_type(luau::Vm& vm);
void define_camera_type(luau::Vm& vm);

// Stores each function in the metatable of the userdata type `tag`, in the
// order given. A failure is a fault of the program and stops it.
void set_metamethods(luau::Vm& vm, int tag, std::initializer_list<std::pair<std::string_view, luau::Native>> methods);

}  // namespace hv::play::api
