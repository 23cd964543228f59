/*
 * Rewrites a path as plain text, without asking the file system.
 */
#include "code/text/paths.h"

#include "platform/text/ascii_case.h"

namespace hv::code {

std::string normalize_path(std::string_view path) {
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  const bool letter = !out.empty() && ((out[0] >= 'a' && out[0] <= 'z') || (out[0] >= 'A' && out[0] <= 'Z'));
  // "C:\Work" becomes "c:/Work": letters after the drive keep their case.
  if (out.size() >= 2 && letter && out[1] == ':') out[0] = ascii_lower(out[0]);
  return out;
}

}  // namespace hv::code
