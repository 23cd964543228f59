/*
 * Decides whether a table cell's text names something real: models and sounds are looked up in
 * sets, text keys in the default language, and images on disk at the moment of the check. The
 * factory wraps the same check in a closure that owns its sources, so the caller need not keep
 * them alive.
 */
#include "play/branding/table_reference.h"

#include <cstring>
#include <memory>

#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "play/branding/translation_keys.h"

namespace hv::play {
namespace {

constexpr unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

Status check_image(const TableReferenceSources& sources, std::string_view text) {
  const std::string prefix = "image " + quote(text) + ": ";
  Result<ProjectFile> file = open_project_file(sources.project, text, ProjectLinks::none);
  if (!file) return fail(prefix + file.error().message);
  auto head = file->read(sizeof kPngSignature);
  if (!head) return fail(prefix + head.error().message);
  // Must come before memcmp, which reads all eight bytes: a 3-byte file ends here.
  if (head->size() < sizeof kPngSignature) return fail(prefix + "unexpected end of file");
  if (std::memcmp(head->data(), kPngSignature, sizeof kPngSignature) != 0) return fail(prefix + "not a PNG file");
  return {};
}

}  // namespace

Status check_table_reference(const TableReferenceSources& sources, engine::AssetKind kind, std::string_view text) {
  switch (kind) {
    case engine::AssetKind::Model:
      if (sources.models.contains(text)) return {};
      return fail("model " + quote(text) + " is not loaded");
    case engine::AssetKind::Sound:
      if (sources.sounds.contains(text)) return {};
      return fail("sound " + quote(text) + " is not loaded");
    case engine::AssetKind::Image:
      return check_image(sources, text);
    case engine::AssetKind::Text:
      if (has_translation_key(sources.language, text)) return {};
      return fail("key " + quote(text) + " is not in lang/" + sources.language.default_code + ".json");
  }
  return {};
}

engine::AssetNameCheck make_table_reference_check(TableReferenceSources sources) {
  // Copying the returned closure copies a pointer, not the sets and the language. The sources live
  // until the last copy is gone.
  auto shared = std::make_shared<const TableReferenceSources>(std::move(sources));
  return [shared](engine::AssetKind kind, std::string_view text) { return check_table_reference(*shared, kind, text); };
}

}  // namespace hv::play
