#pragma once
// The one error of a failed import, with the text shown to people.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace hv::asset {

// The most bytes of a model file and of each file it references.
inline constexpr std::uint64_t kMaxModelFileBytes = 536870912;
// The most pixels of an image on each side.
inline constexpr std::uint32_t kMaxImageSide = 8192;

enum class ImportErrorKind : std::uint8_t {
  Read,           // the model file cannot be read
  Gltf,           // a fault of the document, its buffers or its images
  MissingFile,    // a referenced file does not exist
  NoBaseDir,      // an external file with no folder to look in
  Outside,        // a reference that leaves the model's folder
  TooLarge,       // a file over kMaxModelFileBytes
  ImageTooLarge,  // an image over kMaxImageSide on a side
  Invalid,        // a model that cannot be used (an index past its vertices)
};

struct ImportError {
  ImportErrorKind kind = ImportErrorKind::Gltf;
  std::string message;  // the whole text, as shown

  static ImportError read(std::string_view path, std::string_view system_text);
  // `reader_text` is the reader's own message; the text is "invalid glTF: " and it.
  static ImportError gltf(std::string_view reader_text);
  static ImportError missing_file(std::string_view uri, std::string_view path);
  static ImportError no_base_dir(std::string_view uri);
  static ImportError outside(std::string_view uri);
  static ImportError too_large();
  static ImportError image_too_large(std::size_t image, std::uint32_t width, std::uint32_t height);
  static ImportError invalid(std::string_view text);

  bool operator==(const ImportError&) const = default;
};

template <class T>
using ImportResult = std::expected<T, ImportError>;

}  // namespace hv::asset
