// The model loader: JSON models built from parts, then glTF and GLB files
// imported with their materials and textures.

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "asset/load/import_gltf.h"
#include "engine/assets/textures.h"
#include "engine/core/engine.h"
#include "engine/core/imported_models.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/files/entry_errors.h"
#include "play/files/model_material.h"
#include "play/files/model_mesh.h"
#include "play/files/planet_table.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/game/model_loader.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/project_path.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// Cuts at the last dot only: "tank.v2.glb" gives "tank.v2", which is_model_file_name then refuses
// because of the dot.
std::string stem_of(const fs::path& file) {
  const std::string name = lossy_utf8(file.filename().string());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// One texture per (image, colour flag) of an import, however many
// materials use it.
struct ImageTextures {
  // The value is an index into pending, not an engine texture id; ids exist only once import_one
  // has loaded the pending images.
  std::map<std::pair<uint32_t, bool>, uint32_t> slots;
  struct Pending {
    std::string name;
    uint32_t image = 0;
    bool color = true;
  };
  // Kept in slot order, since import_one fills its id list by walking this from front to back.
  std::vector<Pending> pending;
};

std::optional<uint32_t> model_image_texture(ImageTextures& cache, const asset::ImportedModel& model,
                                            std::string_view model_name, std::optional<uint32_t> image,
                                            bool color) {
  // A missing reference and an image index past the end are treated alike: the material simply
  // goes without that texture.
  if (!image || *image >= model.images.size()) return std::nullopt;
  // The colour flag is part of the key, so image 0 used as base colour by two materials and as a
  // normal map by one takes two slots, not one or three.
  if (auto it = cache.slots.find({*image, color}); it != cache.slots.end()) return it->second;
  const auto slot = static_cast<uint32_t>(cache.pending.size());
  cache.pending.push_back({imported_texture_name(model_name, *image, color), *image, color});
  cache.slots.emplace(std::pair{*image, color}, slot);
  return slot;
}

// Expects ids to be complete, one per pending texture; an absent slot gives the default
// TextureSlot.
engine::TextureSlot slot_of(std::optional<uint32_t> slot, const std::vector<uint32_t>& ids) {
  if (!slot) return {};
  return {1, ids[*slot]};
}

// Steps of one imported file after it was read; a failure ends the file.
Status import_one(engine::Engine& engine, const std::string& name, std::shared_ptr<asset::ImportedModel> model) {
  // Tested before anything is registered, so a file without geometry adds no textures or materials
  // to the engine. One mesh with at least three indices is enough.
  const bool any_triangle = std::any_of(model->meshes.begin(), model->meshes.end(),
                                        [](const asset::ImportedMesh& m) { return m.indices.size() >= 3; });
  if (!any_triangle) return fail("model " + quote(name) + " has no triangles");

  ImageTextures cache;
  struct MaterialSlots {
    std::optional<uint32_t> base, mr, normal, occlusion, emissive;
  };
  std::vector<MaterialSlots> slots;
  for (const asset::ImportedMaterial& m : model->materials) {
    // Braced initialisers run left to right, so slots are numbered in this order. Base colour and
    // emission are colour images, the other three linear data. A material with base 0, normal 1
    // and emissive 0 gets slots 0, 1 and 0.
    slots.push_back({model_image_texture(cache, *model, name, m.base_color_texture, true),
                     model_image_texture(cache, *model, name, m.metallic_roughness_texture, false),
                     model_image_texture(cache, *model, name, m.normal_texture, false),
                     model_image_texture(cache, *model, name, m.occlusion_texture, false),
                     model_image_texture(cache, *model, name, m.emissive_texture, true)});
  }
  std::vector<uint32_t> texture_ids;
  for (const ImageTextures::Pending& p : cache.pending) {
    // The index needs no check here: model_image_texture puts only images within range into
    // pending.
    const asset::ImportedImage& image = model->images[p.image];
    engine::TextureImage texture{{image.width, image.height, image.pixels}, p.color};
    Result<uint32_t> id = engine::load_texture(engine.assets, p.name, std::move(texture));
    if (!id) return std::unexpected(id.error());
    texture_ids.push_back(*id);
  }
  std::vector<uint32_t> material_ids;
  for (std::size_t i = 0; i < model->materials.size(); ++i) {
    const asset::ImportedMaterial& m = model->materials[i];
    engine::MaterialRecord record;
    record.base_color_texture = slot_of(slots[i].base, texture_ids);
    record.metallic_roughness_texture = slot_of(slots[i].mr, texture_ids);
    record.normal_texture = slot_of(slots[i].normal, texture_ids);
    record.occlusion_texture = slot_of(slots[i].occlusion, texture_ids);
    record.emissive_texture = slot_of(slots[i].emissive, texture_ids);
    // Whatever is neither mask nor blend is drawn as opaque.
    record.alpha_mode = m.alpha_mode == asset::AlphaMode::Mask    ? engine::kAlphaMask
                        : m.alpha_mode == asset::AlphaMode::Blend ? engine::kAlphaBlend
                                                                  : engine::kAlphaOpaque;
    // 0.5 is the glTF default cutoff for a material that gives none.
    record.alpha_cutoff = m.alpha_cutoff.value_or(0.5f);
    record.base_color = {m.base_color[0], m.base_color[1], m.base_color[2], m.base_color[3]};
    record.metallic = m.metallic;
    record.roughness = m.roughness;
    record.normal_scale = m.normal_scale;
    record.fourth_factor = m.occlusion_strength;
    record.emission = {m.emissive[0], m.emissive[1], m.emissive[2]};
    record.double_sided = m.double_sided ? 1 : 0;
    // The index i keeps unnamed materials apart: the second material of "tank", if unnamed,
    // registers as "tank/1".
    Result<uint32_t> id =
        engine::register_material(engine.assets, engine.asset_names, imported_material_name(name, m.name, i), record);
    if (!id) return std::unexpected(id.error());
    material_ids.push_back(*id);
  }
  // One entry per mesh, in mesh order. A mesh without a material, or with an index past the
  // material list, gets id 0.
  std::vector<uint32_t> mesh_materials;
  for (const asset::ImportedMesh& mesh : model->meshes)
    mesh_materials.push_back(mesh.material && *mesh.material < material_ids.size() ? material_ids[*mesh.material] : 0);
  // Registered last because the model is moved away here, while every step above still reads its
  // images, materials or meshes.
  Result<uint32_t> id = engine::register_imported_model(engine, name, std::move(model), std::move(mesh_materials));
  if (!id) return std::unexpected(id.error());
  return {};
}

}  // namespace

// The size counts bytes. The allowed set leaves out # and /, which the imported texture and
// material names use as separators, so the model part of such a name can be told from the rest.
bool is_model_file_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || engine::is_primitive_mesh_name(name)) return false;
  // Plain range tests do not depend on the locale and refuse every byte of a non-ASCII character.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The suffix lets both forms of one image exist side by side: image 0 of "tank" can be "tank#0"
// and "tank#0-data".
std::string imported_texture_name(std::string_view model, uint32_t image, bool color) {
  return std::string(model) + "#" + std::to_string(image) + (color ? "" : "-data");
}

std::string imported_material_name(std::string_view model, std::string_view material, std::size_t index) {
  return std::string(model) + "/" + (material.empty() ? std::to_string(index) : std::string(material));
}

// JSON models go first because the imports check their names against model_maps.files, so a JSON
// model wins over a glTF file of the same stem. A failing entry or file is reported and skipped,
// and the rest still load.
void Game::load_models(engine::Engine& engine) {
  // A. Model files, cleared each load.
  model_maps.files.clear();
  model_maps.bundle_labels.clear();
  DataBundle bundle = load_data_bundle(folder, "models", list_content_files(folder / "models", "json"));
  for (std::string& error : bundle.errors) report_error(std::move(error));
  for (const ContentEntry& entry : bundle.entries) {
    if (!entry.text) {
      report_error(entry.text.error().message);
      continue;
    }
    // The map was emptied above, so a file that fails here is absent from it, and its name is free
    // for an imported model in the second part.
    Result<ModelFile> file = ModelFile::from_text(*entry.text);
    if (!file) {
      report_error(entry_read_error(entry.file_label, entry.from_bundle, file.error().message));
      continue;
    }
    // Only bundle entries get a label. Later errors name a model as models/<name>.json, and
    // locate_model_error is given these labels to place them.
    if (entry.from_bundle) model_maps.bundle_labels.insert_or_assign(entry.file_stem, entry.file_label);
    model_maps.files.insert_or_assign(entry.file_stem, std::move(*file));
  }
  // Planets for the scripts' queries; a surface already built stays while
  // its parameters do.
  refresh_planet_table(model_maps.files, script_host.state->write()->planets);
  // The mesh builder receives no engine; this callback is how a part's material request reaches
  // the asset registry.
  MaterialResolver resolve = [&engine](const PartMaterialRequest& r) {
    return model_part_material(engine.assets, engine.asset_names, r);
  };
  // Meshes and errors come back together, so the models that were built are still registered when
  // others failed.
  BuiltModels built = build_model_mesh(model_maps.files, resolve);
  for (const std::string& error : built.errors) report_error(locate_model_error(error, model_maps.bundle_labels));
  for (auto& [name, mesh] : built.meshes) {
    if (Result<uint32_t> id = engine.register_mesh(name, std::move(mesh)); !id)
      report_error(locate_model_error("models/" + name + ".json: " + id.error().message, model_maps.bundle_labels));
  }

  // B. Imported models: every .gltf file before any .glb file.
  model_list.clear();
  // With both tank.gltf and tank.glb present, the first is imported and the second is reported as
  // a duplicate.
  for (std::string_view extension : {"gltf", "glb"}) {
    for (const fs::path& file : list_content_files(folder / "models", extension)) {
      const std::string label = relative_slash_path(folder, file);
      const std::string name = stem_of(file);
      // The name checks come before the read, so a file that cannot be used costs no import.
      if (model_maps.files.contains(name) || std::find(model_list.begin(), model_list.end(), name) != model_list.end()) {
        report_error(label + ": another model is already named " + quote(name));
        continue;
      }
      if (!is_model_file_name(name)) {
        report_error(label + ": " + quote(name) +
                     " cannot be a model name; use letters, digits, _ or - and not a shape name");
        continue;
      }
      asset::ImportResult<std::string> bytes = asset::read_model_file(file);
      if (!bytes) {
        report_error(label + ": " + bytes.error().message);
        continue;
      }
      // The parent folder is passed because a glTF file may refer to its buffers and images by
      // relative path.
      asset::ImportResult<asset::ImportedModel> imported = asset::import_gltf(*bytes, file.parent_path());
      if (!imported) {
        report_error(label + ": " + imported.error().message);
        continue;
      }
      if (Status done = import_one(engine, name, std::make_shared<asset::ImportedModel>(std::move(*imported))); !done) {
        report_error(label + ": " + done.error().message);
        continue;
      }
      // Listed only after every step succeeded. A tank.gltf that fails therefore leaves the name
      // free, and tank.glb is still tried.
      model_list.push_back(name);
    }
  }
  // The list was filled by extension, so rock.gltf, tank.gltf and apple.glb stand in that order
  // until this sorts them to apple, rock, tank.
  std::sort(model_list.begin(), model_list.end());
}

namespace {
constexpr std::string_view kModelsFiles[] = {"models.json"};
// No endings are given, so every file below models/ belongs to this kind, including an image or
// buffer kept beside a glTF file.
constexpr FolderClaim kModelsFolders[] = {{"models"}};
}  // namespace

// The extern gives the constant external linkage, without which the registry's table could not
// refer to it. The row lists no needs, so reload_order includes models only when they are the
// changed kind.
extern const KindRow kModelsRow{
    .kind = ChangeKind::Models,
    .name = "models",
    .files = kModelsFiles,
    .folders = kModelsFolders,
    .line = "Reloading models",
    .load = [](const KindLoad& l) { l.game.load_models(l.engine); },
};

}  // namespace hv::play
