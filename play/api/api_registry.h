#pragma once
// The script API of this build, as the game hands it to its script host.

#include "play/script/script_api.h"

namespace hv::play::api {

// Every global body by its reference row, and the set-up of a new VM (the
// API's record and the Vec3, Entity and Camera types). Built once.
const ScriptApi& script_api();

}  // namespace hv::play::api
