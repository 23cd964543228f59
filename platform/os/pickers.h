#pragma once
// The system's folder picker: zenity, run with an argument vector; a
// non-zero exit is a cancel. Tests put a stand-in first on PATH.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

// The folder the user chose; none when they cancelled. An error when the
// picker could not run ("zenity: No such file or directory").
Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title);

}  // namespace hv
