// The asset globals that change the lent asset registry at once (materials
// and pattern textures) and list what it holds. make_model queues its
// request with the other requests of the game.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/model_playback.h"
#include "engine/assets/materials.h"
#include "engine/core/engine.h"
#include "engine/desc/material_form.h"
#include "engine/terrain/texture_gen.h"
#include "json/read/read.h"
#include "platform/text/quote.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/call_budget.h"

namespace hv::play::api {
namespace {

// Arguments are read first, then the lent world is looked up and used under one borrow of the
// script state, and the answer is made after that borrow ends. The two makers take a write borrow
// and fail when no world is lent, while the three lists take a read borrow and come back empty.
// The lists copy names out of the world, so no script value is made while the state is held.
VmResult<int> g_make_material(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto fields = read_map(c, 2);
  if (!fields) return std::unexpected(fields.error());
  // A table that does not fit the material form fails here, before the world is touched.
  Result<engine::MaterialFile> file = json::read<engine::MaterialFile>(*fields);
  if (!file) return luau::vm_fail("make_material " + hv::quote(*name) + ": " + file.error().message);
  request_clock_check(c.vm());
  engine::Engine* world = lent_engine(c.vm());
  // The lambda bounds the write borrow: a failure leaves it as a plain Result and becomes a script
  // error only once the borrow is gone.
  Result<uint32_t> id = [&]() -> Result<uint32_t> {
    auto borrow = script_state(c.vm()).write();
    if (!world) return fail("make_material: the world is not running");
    return engine::apply_material(world->assets, world->asset_names, *name, *file);
  }();
  if (!id) return luau::vm_fail(id.error().message);
  return 0;
}

VmResult<int> g_make_texture(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto fields = read_map(c, 2);
  if (!fields) return std::unexpected(fields.error());
  request_clock_check(c.vm());
  engine::Engine* world = lent_engine(c.vm());
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    if (!world) return fail("make_texture: the world is not running");
    // The table goes in as raw JSON, so a mistake in its fields surfaces here, inside the borrow,
    // and not before it as in make_material.
    Result<engine::GeneratedTexture> made = engine::generate_texture(*name, world->assets, *fields);
    if (!made) return std::unexpected(made.error());
    return {};
  }();
  if (!done) return luau::vm_fail(done.error().message);
  return 0;
}

VmResult<int> g_materials(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  std::vector<std::string> names;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    const std::vector<std::string>& by_id = world->asset_names.materials.names;
    // Stops at the shorter of the two lists and skips unnamed ids, so a place in the result is not
    // a material id: names "a", "", "b" give "a", "b".
    for (std::size_t id = 0; id < world->assets.materials.size() && id < by_id.size(); ++id)
      if (!by_id[id].empty()) names.push_back(by_id[id]);
  }
  return push_texts(c, names);
}

VmResult<int> g_textures(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  std::vector<std::string> names;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    for (const auto& [name, id] : world->assets.textures)
      if (name.find('#') == std::string::npos) names.push_back(name);
  }
  // Sorting makes the order independent of how the registry stores its textures.
  std::sort(names.begin(), names.end());
  return push_texts(c, names);
}

VmResult<int> g_animations(Call& c) {
  auto model = arg_text(c, 1);
  if (!model) return std::unexpected(model.error());
  engine::Engine* world = lent_engine(c.vm());
  std::vector<std::string> names;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    // An unknown model, or one without loaded model data, gives an empty list and no error.
    if (const engine::AnimatedModel* m = world->playback.find_model(*model); m && m->model)
      for (const auto& clip : m->model->clips) names.push_back(clip.name);
  }
  return push_texts(c, names);
}

}  // namespace

void add_asset_globals(GlobalRows& globals) {
  globals.add({
      {"make_material", "make_material(name, #{ texture })", g_make_material},
      {"make_texture", "make_texture(name, #{ pattern })", g_make_texture},
      {"materials", "materials() -> Array", g_materials},
      {"textures", "textures() -> Array", g_textures},
      {"animations", "animations(model) -> Array", g_animations},
  });
}

}  // namespace hv::play::api
