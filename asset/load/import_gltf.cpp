/*
 * Runs a whole import and reads model files from disk. The bytes are split if they are a
 * container, parsed into a document, and passed through the stages, which fill one model; the
 * first failure ends the import and drops what was built. Buffers are loaded before images and
 * accessors, as both can read from them. `import_gltf` wraps this to turn failed allocations into
 * an ordinary error.
 */
#include "asset/load/import_gltf.h"

#include <new>
#include <stdexcept>

#include "asset/load/accessor.h"
#include "asset/load/buffers.h"
#include "asset/load/document.h"
#include "asset/load/glb.h"
#include "asset/load/images.h"
#include "asset/load/references.h"
#include "asset/load/stages.h"
#include "platform/fs/files.h"

namespace hv::asset {

namespace {

ImportResult<ImportedModel> import_document(std::string_view bytes,
                                            const std::optional<std::filesystem::path>& base_dir) {
  // Bytes without the container's magic are taken as JSON text whole. Both views point into
  // `bytes`, which the caller keeps alive during the call.
  std::string_view json = bytes;
  std::optional<std::string_view> blob;
  if (gltf::is_glb(bytes)) {
    Result<gltf::GlbParts> parts = gltf::split_glb(bytes);
    if (!parts) return std::unexpected(ImportError::gltf(parts.error().message));
    json = parts->json;
    blob = parts->bin;
  }
  Result<gltf::Document> parsed = gltf::read_document(json);
  if (!parsed) return std::unexpected(ImportError::gltf(parsed.error().message));
  const gltf::Document& doc = *parsed;

  // Every reference is checked before any file is opened: buffers, then images.
  ModelFolder folder(base_dir);
  for (const gltf::Buffer& b : doc.buffers) {
    // A data: URI names no file, so there is no path to check.
    if (!b.uri || has_data_prefix(*b.uri)) continue;
    if (ImportResult<void> ok = folder.check(*b.uri); !ok) return std::unexpected(ok.error());
  }
  for (const gltf::Image& im : doc.images) {
    if (!im.uri || has_data_prefix(*im.uri)) continue;
    if (ImportResult<void> ok = folder.check(*im.uri); !ok) return std::unexpected(ok.error());
  }

  // One budget is shared by buffers, images and the accessor reader, so what one stage takes is
  // gone for the next.
  gltf::MemoryBudget budget;
  ImportResult<gltf::LoadedBuffers> buffers = gltf::load_buffers(doc, blob, folder, budget);
  if (!buffers) return std::unexpected(buffers.error());

  ImportedModel model;
  ImportResult<std::vector<ImportedImage>> images = import_images(doc, *buffers, folder, budget);
  if (!images) return std::unexpected(images.error());
  model.images = std::move(*images);

  for (const std::string& ext : doc.extensions_used) {
    if (ext != gltf::kEmissiveStrength) model.warnings.push_back("extension " + ext + " is not supported and was ignored");
  }
  model.materials = gltf::import_materials(doc);
  model.nodes = gltf::import_nodes(doc);
  const gltf::AccessorReader reader(doc, *buffers, budget);
  model.skins = gltf::import_skins(doc, reader);
  if (ImportResult<void> ok = gltf::import_meshes(doc, reader, model); !ok) return std::unexpected(ok.error());
  gltf::import_animations(doc, reader, model);
  return model;
}

}  // namespace

ImportResult<ImportedModel> import_gltf(std::string_view bytes, const std::optional<std::filesystem::path>& base_dir) {
  // Containers throw bad_alloc when memory runs out and length_error when asked for more than they
  // can ever hold. Other exceptions pass through to the caller.
  try {
    return import_document(bytes, base_dir);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ImportError::invalid("out of memory"));
  } catch (const std::length_error&) {
    return std::unexpected(ImportError::invalid("out of memory"));
  }
}

ImportResult<std::string> read_model_file(const std::filesystem::path& path) {
  // A file already over the limit is refused before its bytes fill memory.
  std::error_code ec;
  // When file_size fails it returns the largest value and sets `ec`, so `ec` must be tested after
  // the comparison. Such a file goes on to `read_file`, whose own error is then reported.
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > kMaxModelFileBytes && !ec)
    return std::unexpected(ImportError::too_large());
  // One byte more than the limit tells a file of exactly the limit from a longer one.
  Result<std::string> bytes = read_file(path, static_cast<std::size_t>(kMaxModelFileBytes) + 1);
  if (!bytes) return std::unexpected(ImportError::read(path.string(), bytes.error().message));
  // The count of bytes really read decides, since the file may have grown after the first test:
  // 536870912 bytes pass, 536870913 do not.
  if (bytes->size() > kMaxModelFileBytes) return std::unexpected(ImportError::too_large());
  return std::move(*bytes);
}

}  // namespace hv::asset
