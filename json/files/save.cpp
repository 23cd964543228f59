#include "json/files/save.h"

#include "json/text/writer.h"
#include "platform/fs/files.h"

namespace hv::json {

Status save_json_atomic(const std::filesystem::path& path, const Value& document) {
  std::string text = to_text(document, Style::Pretty);
  text += '\n';
  if (Status s = write_file_atomic(path, text); !s) return fail(path.string() + ": " + s.error().message);
  return {};
}

Status save_json_atomic(JsonFile& file) {
  if (!file.dirty) return {};
  if (!file.path) {
    file.dirty = false;  // never written: nothing is waiting
    return {};
  }
  Status saved = save_json_atomic(*file.path, file.document);
  // A failed write leaves the document marked, so the next save tries again.
  if (saved) file.dirty = false;
  return saved;
}

}  // namespace hv::json
