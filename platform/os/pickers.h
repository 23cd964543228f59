#pragma once
// The system's folder and file pickers: zenity, run with an argument vector; a
// non-zero exit is a cancel. And the file manager showing a folder. Tests
// put stand-ins first on PATH.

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

// Shows the folder in the file manager (xdg-open, the folder its only
// argument), not waited for; a failure to start it is not reported.
void open_in_file_manager(const std::filesystem::path& folder);

}  // namespace hv
