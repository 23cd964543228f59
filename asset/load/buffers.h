#pragma once
// Loading the buffers of a document: the binary chunk, data: URIs and files
// beside the model (after their reference check).

#include <optional>
#include <string_view>

#include "asset/load/accessor.h"
#include "asset/load/document.h"
#include "asset/load/import_error.h"
#include "asset/load/references.h"

namespace hv::asset::gltf {

// The bytes of a data: URI (prefix in lower case): the text after the first
// ";base64,", or after "data:" when there is none, decoded as base64.
Result<std::string> data_uri_bytes(std::string_view uri);

// One byte list per buffer, padded with zeros to a multiple of 4; a buffer
// whose padded length is below its byteLength fails. `blob` is the binary
// chunk of a GLB file, which the first buffer without a URI takes.
ImportResult<LoadedBuffers> load_buffers(const Document& doc, std::optional<std::string_view> blob,
                                         ModelFolder& folder, MemoryBudget& budget);

}  // namespace hv::asset::gltf
