#include "platform/fs/inside.h"

#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/text/quote.h"

namespace hv {

namespace fs = std::filesystem;

namespace {

// The steps of a relative text, split at both separators so a path written
// on Windows reads the same here.
std::vector<std::string_view> project_path_steps(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The step cut at its first dot, trailing blanks dropped.
bool is_windows_device_step(std::string_view step) {
  std::string_view stem = step.substr(0, step.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return is_windows_device_stem(stem, true);
}

}  // namespace

bool is_windows_device_stem(std::string_view stem, bool clock_too) {
  static constexpr std::array<std::string_view, 6> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view name : names)
    if (ascii_iequals(stem, name)) return true;
  if (clock_too && ascii_iequals(stem, "CLOCK$")) return true;
  if (stem.size() < 4 || !(ascii_istarts_with(stem, "COM") || ascii_istarts_with(stem, "LPT"))) return false;
  const std::string_view last = stem.substr(3);
  if (last.size() == 1) return last[0] >= '0' && last[0] <= '9';
  // Superscript one, two and three: U+00B9, U+00B2, U+00B3.
  return last == "\xC2\xB9" || last == "\xC2\xB2" || last == "\xC2\xB3";
}

Status check_project_path(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
      relative.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos)
    return fail(quote(relative) + " must be a path inside the project folder");
  const std::vector<std::string_view> steps = project_path_steps(relative);
  for (std::string_view step : steps)
    if (step == "..") return fail(quote(relative) + " must be a path inside the project folder");
  for (std::string_view step : steps)
    if (is_windows_device_step(step))
      return fail(quote(relative) + ": " + std::string(step) + " is a device name on Windows, not a file");
  return {};
}

Error through_a_link(std::string_view relative) {
  return Error{quote(relative) + " goes through a link, which games may not use"};
}

Result<fs::path> project_path(const fs::path& folder, std::string_view relative) {
  if (Status plain = check_project_path(relative); !plain) return std::unexpected(plain.error());
  fs::path joined = folder;
  bool walking = true;
  for (std::string_view step : project_path_steps(relative)) {
    if (step.empty() || step == ".") continue;
    joined /= std::string(step);
    if (!walking) continue;
    struct stat st {};
    if (::lstat(joined.c_str(), &st) != 0) {
      walking = false;  // nothing below a missing step can be a link yet
      continue;
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(through_a_link(relative));
  }
  return joined;
}

}  // namespace hv
