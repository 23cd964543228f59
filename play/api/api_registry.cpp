// Where the script API's rows come together: the globals of every group with
// the set-up of a new VM, which the game hands to its script host, and the
// entity methods of every group, which the entity object dispatches to.

#include "play/api/api_registry.h"

#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/api/entity_api.h"
#include "play/crash/crash_report.h"

namespace hv::play {
namespace {

// The API's record, and the metatables of its object types (Vec3, Entity,
// Camera), before any global exists.
void set_up_script_api(luau::Vm& vm) {
  auto record = std::make_shared<api::ApiRecord>();
  record->cam_type = vm.define_userdata<api::Cam>("Camera", {});
  vm.set_record(record);
  api::define_vec3_type(vm);
  api::define_entity_type(vm);
  api::define_camera_type(vm);
}

}  // namespace

namespace api {

const ScriptApi& script_api() {
  static const ScriptApi api = [] {
    ScriptApi a;
    a.set_up = set_up_script_api;
    add_vector_globals(a.globals);
    add_entity_globals(a.globals);
    add_core_globals(a.globals);
    add_camera_globals(a.globals);
    add_screen_globals(a.globals);
    add_input_globals(a.globals);
    add_sound_globals(a.globals);
    add_cell_globals(a.globals);
    add_sequence_shop_globals(a.globals);
    add_settings_globals(a.globals);
    add_request_globals(a.globals);
    add_sky_globals(a.globals);
    add_joint_globals(a.globals);
    add_physics_globals(a.globals);
    add_asset_globals(a.globals);
    add_net_globals(a.globals);
    add_pointer_vr_globals(a.globals);
    add_data_globals(a.globals);
    add_quest_globals(a.globals);
    add_inventory_globals(a.globals);
    add_dialogue_globals(a.globals);
    for (const EntityMethod& m : entity_methods().rows()) a.entity_methods.push_back(m.name);
    return a;
  }();
  return api;
}

const EntityMethodRows& entity_methods() {
  static const EntityMethodRows methods = [] {
    EntityMethodRows m;
    add_transform_methods(m);
    add_stats_methods(m);
    add_nav_motion_methods(m);
    add_anim_ai_methods(m);
    add_planet_methods(m);
    return m;
  }();
  return methods;
}

ApiRecord& api_record(luau::Vm& vm) {
  ApiRecord* r = vm.record<ApiRecord>();
  if (!r) panic("script api");
  return *r;
}

void set_metamethods(luau::Vm& vm, int tag, std::initializer_list<std::pair<std::string_view, luau::Native>> methods) {
  luau::Value mt = vm.userdata_metatable(tag);
  for (const auto& [event, body] : methods) {
    auto fn = vm.new_function(std::string(event), body);
    if (!fn) panic(std::string(event) + ": " + fn.error().text());
    if (auto r = vm.raw_set(mt, luau::Value::string(event), *fn); !r)
      panic("register " + std::string(event) + ": " + r.error().text());
  }
}

}  // namespace api
}  // namespace hv::play
