#include "play/files/make_model.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset_names.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "platform/fs/project_file.h"
#include "play/files/model_material.h"
#include "play/files/model_mesh.h"
#include "play/saves/data_file_update.h"

namespace hv::play {
namespace {

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The reply with "saved" null; saving sets it.
json::Value reply(std::string_view name, const engine::Mesh& mesh) {
  json::Value out = json::Value::object();
  out.set("name", json::Value(name));
  out.set("triangles", json::Value(static_cast<uint64_t>(mesh.indices.size() / 3)));
  out.set("saved", json::Value());
  if (mesh.vertices.empty()) {
    out.set("bounds", json::Value());
    out.set("foot_y", json::Value());
    return out;
  }
  engine::Vec3 lo = mesh.vertices.front().position, hi = lo;
  for (const engine::Vertex& v : mesh.vertices) {
    lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
    hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
  }
  json::Value bounds = json::Value::object();
  bounds.set("min", engine::vec3_to_json(lo));
  bounds.set("max", engine::vec3_to_json(hi));
  out.set("bounds", std::move(bounds));
  out.set("foot_y", engine::f32_to_json(lo.y));
  return out;
}

// Writes the model to models.json when that file already holds it, else
// to models/<name>.json. Answers the path written.
Result<std::filesystem::path> save_model(const std::filesystem::path& project, const std::string& name,
                                         const ModelFile& model) {
  auto in_bundle = update_json_data_file(project, "models", name, model_file_to_value(model, false));
  if (!in_bundle) return std::unexpected(in_bundle.error());
  if (*in_bundle) return **in_bundle;
  return write_project_entry(project, "models", name, model_file_text(model));
}

// The models that use `name` as a part, directly or through other models:
// remaking it rebuilds all of them.
std::set<std::string, std::less<>> models_using(std::string_view name, const ModelMap& models) {
  std::map<std::string_view, std::vector<std::string_view>> used_by;
  for (const auto& [model, file] : models)
    for (const Part& part : file.parts)
      if (!engine::is_primitive_mesh_name(part.shape) && !is_special_shape(part.shape) &&
          models.contains(part.shape))
        used_by[part.shape].push_back(model);
  std::set<std::string, std::less<>> users;
  std::vector<std::string_view> todo{name};
  while (!todo.empty()) {
    const std::string_view next = todo.back();
    todo.pop_back();
    auto it = used_by.find(next);
    if (it == used_by.end()) continue;
    for (std::string_view user : it->second)
      if (user != name && users.emplace(user).second) todo.push_back(user);
  }
  return users;
}

Status check_vertex_budget(const std::string& name, const ModelMap& models) {
  ModelVertexCounter counter(models);
  if (const uint64_t vertices = counter.count(name); vertices > kModelVertexBudget)
    return fail(vertex_budget_message("the model", vertices));
  for (const std::string& user : models_using(name, models)) {
    if (const uint64_t vertices = counter.count(user); vertices > kModelVertexBudget)
      return fail(vertex_budget_message("\"" + user + "\" uses it and", vertices));
  }
  return {};
}

}  // namespace

Result<json::Value> make_model(ModelContext& game, engine::Engine& engine, const json::Value& request) {
  const json::Value* name_value = request.is_object() ? request.find("name") : nullptr;
  if (!name_value || !name_value->is_string() || !valid_name(name_value->as_string()))
    return fail("give \"name\": letters, digits, _ or -");
  const std::string name(name_value->as_string());
  if (engine::is_primitive_mesh_name(name) || is_special_shape(name))
    return fail("\"" + name + "\" is a built-in shape; pick another name");

  const json::Value* parts_value = request.find("parts");
  auto parts = parts_from_value(parts_value ? *parts_value : json::Value());
  if (!parts) return fail("parts: " + parts.error().message);

  ModelMap models = game.models;
  models.insert_or_assign(name, ModelFile{std::move(*parts)});
  if (Status fits = check_vertex_budget(name, models); !fits) return std::unexpected(std::move(fits.error()));

  MaterialResolver resolve = [&engine](const PartMaterialRequest& r) {
    return model_part_material(engine.assets, engine.asset_names, r);
  };
  BuiltModels built = build_model_mesh(models, resolve);
  auto mine = built.meshes.find(name);
  if (mine == built.meshes.end()) {
    const std::string file = "models/" + name + ".json";
    for (const std::string& error : built.errors)
      if (error.find(file) != std::string::npos) return fail(error);
    return fail("model did not build");
  }
  // The reply is made before the meshes move to the engine, so the new
  // model's mesh is not copied for it.
  json::Value answer = reply(name, mine->second);

  game.models = std::move(models);
  refresh_planet_table(game.models, game.planets);
  for (auto& [mesh_name, mesh] : built.meshes) {
    Result<uint32_t> slot = engine.register_mesh(mesh_name, std::move(mesh));
    if (!slot) return std::unexpected(slot.error());
  }

  const json::Value* save = request.find("save");
  if (!(save && save->is_bool() && !save->as_bool())) {
    Result<std::filesystem::path> path = save_model(game.project, name, game.models.find(name)->second);
    if (!path) return std::unexpected(path.error());
    answer.set("saved", json::Value(path->string()));
    if (game.refresh_watch_snapshot) game.refresh_watch_snapshot();
  }
  return answer;
}

}  // namespace hv::play
