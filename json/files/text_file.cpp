#include "json/files/text_file.h"

#include <cstring>

#include "platform/fs/files.h"
#include "platform/text/utf8.h"

namespace hv::json {

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

Result<std::string> read_bundle_text(const std::filesystem::path& path, std::size_t limit) {
  auto read = read_file(path, limit + 1);
  if (!read) return read;
  std::string text = std::move(*read);
  if (!is_utf8(text)) return fail("stream did not contain valid UTF-8");
  if (text.size() > limit) {
    return fail("the file is larger than " + std::to_string(limit / (1024 * 1024)) + " MB");
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace hv::json
