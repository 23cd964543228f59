#pragma once
// The script API's bodies by group, as the registry gathers them: each
// group adds its globals' bodies by name, and the object types get their
// metamethods once, while the script host builds its VM.

#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "luau/vm/vm.h"

namespace hv::play::api {

using ApiBodies = std::unordered_map<std::string_view, luau::Native>;

void add_vector_globals(ApiBodies& bodies);
void add_entity_globals(ApiBodies& bodies);
void add_core_globals(ApiBodies& bodies);
void add_camera_globals(ApiBodies& bodies);
void add_screen_globals(ApiBodies& bodies);
void add_input_globals(ApiBodies& bodies);
void add_sound_globals(ApiBodies& bodies);
void add_cell_globals(ApiBodies& bodies);
void add_sequence_shop_globals(ApiBodies& bodies);
void add_settings_globals(ApiBodies& bodies);
void add_request_globals(ApiBodies& bodies);

// Metamethods of V3, Ent and Cam.
void define_vec3_type(luau::Vm& vm);
void define_entity_type(luau::Vm& vm);
void define_camera_type(luau::Vm& vm);

// Stores each function in the metatable of the userdata type `tag`, in the
// order given. A failure is a fault of the program and stops it.
void set_metamethods(luau::Vm& vm, int tag, std::initializer_list<std::pair<std::string_view, luau::Native>> methods);

}  // namespace hv::play::api
