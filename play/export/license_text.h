#pragma once
// The engine's licence, written beside every exported game.

#include <string_view>

namespace hv::play {

inline constexpr std::string_view kLicenseFileName = "Halvern Engine License.txt";
extern const std::string_view kEngineLicenseText;

}  // namespace hv::play
