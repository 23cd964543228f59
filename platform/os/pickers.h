#pragma once
// The system's folder and file pickers: zenity, run with an argument vector; a
// non-zero exit is a cancel. Tests put a stand-in first on PATH.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv {

// The folder the user chose; none when they cancelled. An error when the
// picker could not run ("zenity: No such file or directory").
Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title);

// The files the user chose, one or more, starting in `start` when given;
// none when they cancelled (an exit other than 0, or nothing chosen).
Result<std::optional<std::vector<std::filesystem::path>>> pick_files(const std::optional<std::filesystem::path>& start);

}  // namespace hv
