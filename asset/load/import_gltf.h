#pragma once
// The one entry of asset import: a .gltf or .glb file's bytes to an
// ImportedModel, or one ImportError.
//
// Files the model references (buffers, images) are looked up strictly
// inside `base_dir`: every reference is checked before any file is opened,
// and a link, an absolute path, a ".." step, a URI scheme or a path leaving
// the folder is refused. Nothing of the document is kept after the call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "asset/load/import_error.h"
#include "asset/load/imported_model.h"

namespace hv::asset {

// `bytes`: the whole model file. `base_dir`: the folder of the model file,
// against which references are resolved; without one, only data in the
// binary chunk or in data: URIs can be loaded.
ImportResult<ImportedModel> import_gltf(std::string_view bytes,
                                        const std::optional<std::filesystem::path>& base_dir);

// Reads a model file whole for import_gltf: Read ("cannot read <path>:
// <system text>") when it cannot be opened or read, TooLarge when it is
// longer than kMaxModelFileBytes. Only regular files are read.
ImportResult<std::string> read_model_file(const std::filesystem::path& path);

}  // namespace hv::asset
