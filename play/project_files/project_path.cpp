#include "play/project_files/project_path.h"

#include <system_error>

#include "platform/text/utf8.h"

namespace hv::play {

namespace fs = std::filesystem;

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
