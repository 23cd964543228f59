#pragma once
// What the script API keeps in its VM beside the script host's records: the
// camera object type and the camera scripts see before the game first
// lends its world, and what make_sound has made.

#include <map>
#include <string>

#include "engine/camera/camera.h"
#include "luau/vm/vm.h"

namespace hv::play::api {

// The script object of the camera: it holds nothing, every one stands for
// the one camera.
struct Cam {};

struct ApiRecord {
  luau::UserdataType<Cam> cam_type;
  engine::Camera camera;
  // Seconds of sound make_sound made under each name, for its limit; kept
  // as long as the scripts' VM.
  std::map<std::string, float> made_sound_seconds;
  // The globals written in Lua (the vector maths), by name.
  luau::Value lua_functions;
};

// The VM's record; a VM without one is a fault of the program.
ApiRecord& api_record(luau::Vm& vm);

}  // namespace hv::play::api
