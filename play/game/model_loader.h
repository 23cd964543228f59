#pragma once
// Names the model loader gives imported models and what they bring.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv::play {

// 1 to 64 bytes of letters, digits, _ and -, and not a built-in shape.
bool is_model_file_name(std::string_view name);
// "<model>#<image>" for colour data, "<model>#<image>-data" for linear data.
std::string imported_texture_name(std::string_view model, uint32_t image, bool color);
// "<model>/<material name>", or "<model>/<index>" for an unnamed material.
std::string imported_material_name(std::string_view model, std::string_view material, std::size_t index);

}  // namespace hv::play
