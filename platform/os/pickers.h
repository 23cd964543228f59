#pragma once
// The system's folder and file pickers: zenity, run with an argument vector; a
// non-zero exit is a cancel. And the file manager showing a folder. Tests
// put stand-ins first on PATH.
//
// The folder picker is asked without waiting for it: a window's frame polls
// it, so the window goes on drawing and serving while the picker is open.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/os/process.h"

namespace hv {

// A folder picker on the screen. Dropping it closes the picker.
class FolderPicker {
 public:
  // An error when the picker could not run ("zenity: No such file or
  // directory").
  static Result<FolderPicker> open(std::string_view title);

  // Nothing while the picker is open; then the folder the user chose, or
  // none when they cancelled.
  std::optional<std::optional<std::filesystem::path>> poll();

  pid_t pid() const { return process_.pid(); }

 private:
  explicit FolderPicker(Process process) : process_(std::move(process)) {}
  void read_out();

  Process process_;
  std::string out_;
};

// The files the user chose, one or more, starting in `start` when given;
// none when they cancelled (an exit other than 0, or nothing chosen).
Result<std::optional<std::vector<std::filesystem::path>>> pick_files(const std::optional<std::filesystem::path>& start);

// Shows the folder in the file manager (xdg-open, the folder its only
// argument), not waited for; a failure to start it is not reported.
void open_in_file_manager(const std::filesystem::path& folder);

}  // namespace hv
