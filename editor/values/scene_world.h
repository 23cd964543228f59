#pragma once
// Whether two texts of a scene hold the same world but for the camera: the
// editor's view is no edit of the scene, and moving it leaves nothing
// unsaved.

#include <string_view>

namespace hv::editor {

bool same_world(std::string_view a, std::string_view b);

}  // namespace hv::editor
