/*
 * Finds editor.json and moves the preferences between it and memory, leaving the JSON itself to
 * parse_prefs and prefs_text. Failures to read or write get the path put in front here, because
 * parse_prefs leaves it out.
 */
#include "editor/prefs/prefs_file.h"

#include <system_error>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/utf8.h"

namespace hv::editor {

namespace fs = std::filesystem;

namespace {

bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t n = decode_utf8(text, i, c);
    // A length of 0 means the bytes don't decode; returning here also keeps the loop from standing
    // still.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::optional<fs::path> editor_prefs_path() {
  const fs::path roaming = roaming_data_folder();
  if (roaming.empty()) return std::nullopt;
  return roaming / "Halvern Engine" / "config" / "editor.json";
}

Result<Prefs> read_prefs_file(const fs::path& path) {
  Result<std::string> text = read_file(path);
  if (!text) {
    // A missing file is no error, but other read failures are reported, not replaced by defaults.
    if (is_not_found(text.error())) return Prefs{};
    return fail(path.string() + ": " + text.error().message);
  }
  if (!valid_utf8(*text)) return fail(path.string() + ": stream did not contain valid UTF-8");
  Result<Prefs> prefs = parse_prefs(*text);
  if (!prefs) return fail(path.string() + ": " + prefs.error().message);
  return prefs;
}

Status write_prefs_file(const fs::path& path, const Prefs& prefs) {
  // With the error code, failures don't throw, and folders that already exist are no error.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(path.string() + ": " + ec.message());
  if (Status written = write_file_atomic(path, prefs_text(prefs), AtomicOptions{}); !written)
    return fail(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace hv::editor
