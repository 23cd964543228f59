/*
 * Turns a path written with either slash into one below the project folder, first judging the text
 * alone, then looking at the disk. The text checks cover all steps before the first disk query, so
 * a bad name is refused whether or not its folders exist. The walk then adds one step at a time
 * and tests the existing parts for links.
 */
#include "play/branding/project_path.h"

#include <array>
#include <string>
#include <vector>

#include "json/text/quote.h"

namespace hv::play {

namespace fs = std::filesystem;

bool is_windows_device_name(std::string_view step) {
  // Only the text before the first dot counts, less trailing spaces: "con .txt" gives "con", then
  // "CON", which matches.
  std::string_view stem = step.substr(0, step.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : plain)
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

Result<fs::path> join_inside_project(const fs::path& project, std::string_view relative) {
  const std::string quoted = json::quote(relative);
  auto outside = [&] { return fail(quoted + " must be a path inside the project folder"); };
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
      relative.find(':') != std::string_view::npos)
    return outside();
  std::vector<std::string_view> steps;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view step = relative.substr(start, end - start);
    if (step == "..") return outside();
    if (!step.empty() && step != ".") steps.push_back(step);
    // Passing the separator lets start reach size() + 1, which ends the loop. "a//b/" splits into
    // a, an empty step, b and an empty step; the empty ones are dropped.
    start = end + 1;
  }
  for (std::string_view step : steps)
    if (is_windows_device_name(step))
      return fail(quoted + ": " + std::string(step) + " is a device name on Windows, not a file");
  fs::path joined = project;
  bool exists = true;
  for (std::string_view step : steps) {
    joined /= std::string(step);
    if (!exists) continue;
    std::error_code ec;
    // symlink_status describes the entry itself; status would follow a link and hide it.
    fs::file_status st = fs::symlink_status(joined, ec);
    if (ec || !fs::exists(st)) {
      exists = false;  // nothing below a missing part can be a link yet
      continue;
    }
    if (fs::is_symlink(st)) return fail(quoted + " goes through a link, which games may not use");
  }
  return joined;
}

}  // namespace hv::play
