/*
 * Bakes a model in its rest pose, registers the result as a mesh, then brings the table of
 * animated models into line with it.
 */
#include "engine/core/imported_models.h"

#include "asset/anim/pose.h"
#include "asset/bake/bake.h"
#include "engine/anim/model_playback.h"
#include "engine/core/engine.h"

namespace hv::engine {

Result<uint32_t> register_imported_model(Engine& engine, std::string_view name,
                                         std::shared_ptr<const asset::ImportedModel> model,
                                         std::vector<uint32_t> material_ids) {
  const std::vector<asset::BakedMesh> baked = asset::bake_model(*model, asset::rest_pose(*model));
  Result<uint32_t> id = engine.register_mesh(name, build_model_mesh(*model, baked, material_ids));
  // A refused name or a mesh without triangles ends here, before the playback table is touched.
  if (!id) return id;
  if (model->clips.empty()) {
    // Otherwise the clips of an earlier model would stay listed under a name whose mesh no longer
    // has any.
    if (auto it = engine.playback.models.find(name); it != engine.playback.models.end()) {
      engine.playback.models.erase(it);
    }
    return id;
  }
  engine.playback.models.insert_or_assign(std::string(name),
                                          AnimatedModel{std::move(material_ids), std::move(model), *id});
  return id;
}

}  // namespace hv::engine
