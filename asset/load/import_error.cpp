/*
 * Builds the errors of an import. Each factory sets the kind and composes the whole message at
 * once, so callers can show it without adding anything. URIs pass through `quote`, while paths and
 * the texts of the system or the reader go in as given. Errors compare by kind and message, so a
 * change of wording also changes which errors are equal.
 */
#include "asset/load/import_error.h"

#include "platform/text/quote.h"

namespace hv::asset {

namespace {
ImportError make(ImportErrorKind kind, std::string message) { return ImportError{kind, std::move(message)}; }
}  // namespace

ImportError ImportError::read(std::string_view path, std::string_view system_text) {
  return make(ImportErrorKind::Read, "cannot read " + std::string(path) + ": " + std::string(system_text));
}

ImportError ImportError::gltf(std::string_view reader_text) {
  return make(ImportErrorKind::Gltf, "invalid glTF: " + std::string(reader_text));
}

ImportError ImportError::missing_file(std::string_view uri, std::string_view path) {
  return make(ImportErrorKind::MissingFile,
              "missing file " + quote(uri) + " (looked for " + std::string(path) + ")");
}

ImportError ImportError::no_base_dir(std::string_view uri) {
  return make(ImportErrorKind::NoBaseDir, quote(uri) + " is an external file, but no base directory was given");
}

ImportError ImportError::outside(std::string_view uri) {
  return make(ImportErrorKind::Outside, quote(uri) + " points outside the model's folder");
}

// Also for a referenced file: the words speak of the model file either way.
ImportError ImportError::too_large() {
  return make(ImportErrorKind::TooLarge, "model file is over " + std::to_string(kMaxModelFileBytes) + " bytes");
}

ImportError ImportError::image_too_large(std::size_t image, std::uint32_t width, std::uint32_t height) {
  // For image 2 of 9000 by 100 pixels: "image 2 is 9000x100; the limit is 8192 on each side". The
  // index counts from 0, as `import_images` passes it.
  return make(ImportErrorKind::ImageTooLarge, "image " + std::to_string(image) + " is " + std::to_string(width) + "x" +
                                                  std::to_string(height) + "; the limit is " +
                                                  std::to_string(kMaxImageSide) + " on each side");
}

ImportError ImportError::invalid(std::string_view text) {
  // `import_gltf` also uses this for failed allocations, which read "invalid model: out of
  // memory".
  return make(ImportErrorKind::Invalid, "invalid model: " + std::string(text));
}

}  // namespace hv::asset
