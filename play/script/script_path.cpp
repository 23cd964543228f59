/*
 * Backslashes are turned before the prefix is stripped, so ".\\.\\a.luau" loses both steps and,
 * left without a slash, becomes "scripts/a.luau".
 */
#include "play/script/script_path.h"

#include "platform/text/ascii_space.h"

namespace hv::play {

std::string slash_path(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  // `start` never passes the end, so `compare` cannot throw.
  std::size_t start = 0;
  while (out.compare(start, 2, "./") == 0) start += 2;
  out.erase(0, start);
  if (out.find('/') == std::string::npos) out.insert(0, "scripts/");
  return out;
}

}  // namespace hv::play
