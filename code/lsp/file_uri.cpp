#include "code/lsp/file_uri.h"

#include "code/text/paths.h"
#include "platform/text/utf8.h"

namespace hv::code {

namespace {

bool kept_in_uri(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string path_to_file_uri(std::string_view path) {
  // Drops the four characters of the Windows "\\?\" prefix, which is not part of the path's name.
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  std::string out = "file://";
  if (!path.starts_with('/') && !path.starts_with('\\')) out += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
    if (kept_in_uri(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> file_uri_to_path_key(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  std::string bytes;
  bytes.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int hi = hex_value(uri[i + 1]), lo = hex_value(uri[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += uri[i];
  }
  // Decoding to UTF-8 waits until all bytes are joined, because one character may be spread over
  // several "%XX" groups.
  std::string text = lossy_utf8(bytes);
  // "/C:/x" becomes "C:/x": the slash before a drive letter belongs to the URI, not to the path.
  if (text.size() >= 3 && text[0] == '/' && is_ascii_letter(text[1]) && text[2] == ':') text.erase(0, 1);
  return normalize_path(text);
}

}  // namespace hv::code
