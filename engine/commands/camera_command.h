#pragma once
// The camera command's effect and reply, and the lighting reply.

#include "engine/camera/camera.h"
#include "engine/desc/wind_desc.h"
#include "engine/camera/camera_desc.h"
#include "engine/sky/environment.h"
#include "json/value/value.h"

namespace hv::engine {

// Applies the given members (look_at after yaw and pitch, so it wins) and
// answers with the camera's values: angles in degrees, numbers rounded to
// three decimals, look_at null, walk and mouse_lock null unless on.
json::Value run_camera_command(const CameraDesc& desc, Camera& camera);

// Every lighting value of the live environment; fog_color null when the fog
// follows the horizon colour.
json::Value lighting_reply(const Environment& environment);

json::Value wind_to_json(const WindDesc& wind);

}  // namespace hv::engine
