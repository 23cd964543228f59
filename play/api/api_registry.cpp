// Where the script host finds the API's bodies: one line per group of
// globals, the object types' metamethods and the camera's record.

#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/crash/crash_report.h"
#include "play/script/script_globals.h"

namespace hv::play {
namespace {

const api::ApiBodies& all_bodies() {
  static const api::ApiBodies bodies = [] {
    api::ApiBodies b;
    api::add_vector_globals(b);
    api::add_entity_globals(b);
    api::add_core_globals(b);
    api::add_camera_globals(b);
    api::add_screen_globals(b);
    api::add_input_globals(b);
    api::add_sound_globals(b);
    api::add_cell_globals(b);
    api::add_sequence_shop_globals(b);
    api::add_settings_globals(b);
    api::add_request_globals(b);
    return b;
  }();
  return bodies;
}

}  // namespace

luau::Native script_api_body(std::string_view name) {
  auto it = all_bodies().find(name);
  return it == all_bodies().end() ? nullptr : it->second;
}

void install_script_api(luau::Vm& vm) {
  api::forget_host_records();
  auto record = std::make_shared<api::ApiRecord>();
  record->cam_type = vm.define_userdata<api::Cam>("Camera", {});
  vm.set_record(record);
  api::define_vec3_type(vm);
  api::define_entity_type(vm);
  api::define_camera_type(vm);
}

namespace api {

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
