#pragma once
// The audio side the world holds. Until a device is opened the engine has a
// silent one that only reports its status.

#include <string>
#include <utility>

namespace hv::audio {

struct AudioEngine {
  std::string status;
  bool device_open = false;  // false: plays nothing

  static AudioEngine silent(std::string status) { return {std::move(status), false}; }
};

}  // namespace hv::audio
