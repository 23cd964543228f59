#include "play/project_files/project_path.h"

#include <sys/stat.h>

#include <array>
#include <system_error>
#include <vector>

#include "json/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// The steps of a relative text, split at both separators so a path written
// on Windows reads the same here.
std::vector<std::string_view> steps_of(std::string_view text) {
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

}  // namespace

bool is_windows_device_step(std::string_view step) {
  std::string_view stem = step.substr(0, step.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 7> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (std::string_view name : names)
    if (upper == name) return true;
  if (upper.size() < 4 || !(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
  const std::string_view last = std::string_view(upper).substr(3);
  if (last.size() == 1) return last[0] >= '0' && last[0] <= '9';
  // Superscript one, two and three: U+00B9, U+00B2, U+00B3.
  return last == "\xC2\xB9" || last == "\xC2\xB2" || last == "\xC2\xB3";
}

Result<fs::path> project_path(const fs::path& folder, std::string_view relative) {
  const std::string quoted = json::quote(relative);
  auto outside = [&] { return fail(quoted + " must be a path inside the project folder"); };
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
      relative.find(':') != std::string_view::npos)
    return outside();
  const std::vector<std::string_view> steps = steps_of(relative);
  for (std::string_view step : steps)
    if (step == "..") return outside();
  for (std::string_view step : steps)
    if (is_windows_device_step(step))
      return fail(quoted + ": " + std::string(step) + " is a device name on Windows, not a file");
  fs::path joined = folder;
  bool walking = true;
  for (std::string_view step : steps) {
    if (step.empty() || step == ".") continue;
    joined /= std::string(step);
    if (!walking) continue;
    struct stat st {};
    if (::lstat(joined.c_str(), &st) != 0) {
      walking = false;  // nothing below a missing step can be a link yet
      continue;
    }
    if (S_ISLNK(st.st_mode)) return fail(quoted + " goes through a link, which games may not use");
  }
  return joined;
}

fs::path absolute_by_text(const fs::path& path) {
  fs::path full = path;
  if (path.is_relative()) {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    if (ec || here.empty()) return path;
    full = here / path;
  }
  full = full.lexically_normal();
  // "/games/race/" and "/games/race" are one folder.
  while (full.has_relative_path() && !full.has_filename()) full = full.parent_path();
  return full;
}

std::string relative_slash_path(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), re = root.end();
  auto p = path.begin(), pe = path.end();
  bool below = true;
  for (; r != re; ++r) {
    if (r->empty()) continue;  // a trailing separator gives an empty part
    if (p == pe || *r != *p) {
      below = false;
      break;
    }
    ++p;
  }
  std::string text;
  if (below) {
    for (; p != pe; ++p) {
      if (p->empty()) continue;
      if (!text.empty()) text += '/';
      text += p->string();
    }
  } else {
    text = path.string();
  }
  text = lossy_utf8(text);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace hv::play
