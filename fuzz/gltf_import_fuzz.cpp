// Fuzz target for glTF import: any bytes, read as a .gltf or .glb file in a
// folder with a few image files, must give a model or one error, never a
// crash, a hang or a read outside its input. A model that imports must
// hold what its records promise, and is also posed and baked as the loader
// would.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "asset/bake/bake.h"
#include "asset/load/import_gltf.h"
#include "fuzz/gltf_import_inputs.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const hv::asset::testing::TempDir& model_folder() {
  static const hv::asset::testing::TempDir dir;
  static const bool written = (hv::fuzz::write_model_folder(dir), true);
  (void)written;
  return dir;
}

void check_model(const hv::asset::ImportedModel& model) {
  for (const hv::asset::ImportedImage& image : model.images) {
    check(image.pixels.size() == std::size_t{image.width} * image.height * 4);
  }
  for (const hv::asset::ImportedMesh& mesh : model.meshes) {
    const std::size_t n = mesh.positions.size();
    check(mesh.normals.size() == n && mesh.uvs.size() == n && mesh.colors.size() == n);
    check(mesh.indices.size() % 3 == 0);
    for (std::uint32_t index : mesh.indices) check(index < n);
    check(mesh.joints.size() == mesh.weights.size());
    check(mesh.joints.empty() ? !mesh.skin : mesh.joints.size() == n && mesh.skin.has_value());
  }
  for (std::size_t c = 0; c <= model.clips.size(); ++c) {
    const hv::asset::Pose pose = hv::asset::sample_clip(model, c, 0.5f, true);
    check(hv::asset::bake_model_serial(model, pose).size() == model.meshes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  hv::asset::ImportResult<hv::asset::ImportedModel> model = hv::asset::import_gltf(bytes, model_folder().path());
  if (model) {
    check_model(*model);
  } else {
    check(!model.error().message.empty());
  }
  return 0;
}
