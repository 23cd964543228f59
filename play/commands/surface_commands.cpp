/*
 * Wraps the engine's texture and material commands so that what they make is also written into the
 * project. The engine runs first, and its reply supplies the name that the file paths are built
 * from. Files replace older ones through a backup, and the watch snapshot is then refreshed so
 * that the game's own writes are not taken for outside changes. run_generate_material chains the
 * two commands.
 */
#include "play/commands/surface_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/model_commands.h"
#include "engine/core/engine.h"
#include "json/text/writer.h"
#include "platform/fs/inside.h"
#include "play/branding/png_codec.h"
#include "play/game/game.h"
#include "play/project_files/asset_name.h"
#include "play/saves/data_file_update.h"
#include "platform/fs/project_backup.h"

namespace hv::play {
namespace {

bool save_off(const json::Value& args) {
  // Only a boolean false turns saving off; an absent member, null or the text "false" still saves.
  const json::Value* save = args.find("save");
  return save && save->is_bool() && !save->as_bool();
}

// Encodes the image as PNG into the project at `path`, keeping the version
// it replaces.
Status save_png(const Game& game, const std::string& path, const engine::RgbaImage& image) {
  // The path is checked before the costly encoding and before anything is written.
  if (Status inside = check_project_path(path); !inside) return inside;
  // A view of the image's own bytes, not a copy, so the image must outlive the encoding.
  const std::string_view pixels(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  Result<std::string> png = encode_png_rgba(pixels, image.width, image.height);
  if (!png) return fail(path + ": " + png.error().message);
  return write_file_with_backup(game.folder, path, *png);
}

// Copies of the members of `from` that are present.
void copy_present(json::Value& to, const json::Value& from, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (const json::Value* v = from.find(key)) to.set(key, *v);
}

}  // namespace

Result<json::Value> texture_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<engine::MadeTexture> made = engine::make_texture(engine, args);
  if (!made) return std::unexpected(made.error());
  // Taken from the engine's reply and not from the arguments, so the file carries the name the
  // engine reports.
  const std::string name(made->reply.find("texture")->as_string());
  json::Value saved = json::Value::array();
  if (!save_off(args)) {
    const std::string color_path = "textures/" + name + ".png";
    if (Status s = save_png(game, color_path, made->images.color.image); !s) return std::unexpected(s.error());
    saved.push_back(json::Value(color_path));
    // Starts as success, for textures with no normal map. A failure is held back until the
    // snapshot is refreshed, because the colour file is already on disk by then.
    Status normal_saved;
    if (made->images.normal) {
      const std::string normal_path = "textures/" + name + "_normal.png";
      normal_saved = save_png(game, normal_path, made->images.normal->image);
      if (normal_saved) saved.push_back(json::Value(normal_path));
    }
    // The colour file stays written when the normal map fails.
    game.refresh_watch_snapshot(game.scene);
    if (!normal_saved) return std::unexpected(normal_saved.error());
  }
  json::Value reply = std::move(made->reply);
  reply.set("saved", std::move(saved));
  return reply;
}

Result<json::Value> material_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<json::Value> made = engine::run_material_command(engine, args);
  if (!made) return made;
  const std::string name(made->find("material")->as_string());
  json::Value reply = json::Value::object();
  reply.set("material", json::Value(name));
  if (save_off(args)) {
    reply.set("saved", json::Value());
    return reply;
  }
  // The name becomes part of a path, so it is checked, but only when saving: with save: false
  // other names are accepted. The engine's command has already run when this fails.
  if (!is_asset_name(name))
    return fail(name + " cannot be saved as a file name; use letters, digits, _ or -, or save: false");
  json::Value value = args;
  // These belong to the command and not to the material. The name survives as the entry's key or
  // the file's name.
  for (std::string_view key : {"cmd", "name", "save"}) value.erase(key);
  // Three outcomes: an error, a path when materials.json held the entry and was updated, or an
  // empty optional, which sends the material to a file of its own.
  Result<std::optional<std::filesystem::path>> in_root = update_json_data_file(game.folder, "materials", name, value);
  if (!in_root) return std::unexpected(in_root.error());
  std::string path = "materials.json";
  if (!*in_root) {
    path = "materials/" + name + ".json";
    if (Status inside = check_project_path(path); !inside) return std::unexpected(inside.error());
    if (Status written = write_file_with_backup(game.folder, path, json::to_text(value, json::Style::Pretty) + "\n");
        !written)
      return std::unexpected(written.error());
  }
  game.refresh_watch_snapshot(game.scene);
  reply.set("saved", json::Value(path));
  return reply;
}

Result<json::Value> run_generate_material(Game& game, engine::Engine& engine, const json::Value& args) {
  const json::Value* name = args.find("name");
  if (!name || !name->is_string()) return fail("give \"name\"");
  if (!is_asset_name(name->as_string())) return fail("give \"name\": letters, digits, _ or -");
  // A prompt is taken as a pattern name, which the texture generator checks.
  const json::Value* pattern = args.find("pattern");
  // "pattern" wins when it is text, otherwise "prompt" is tried. If neither is text, no texture is
  // made and the material goes without one.
  if (!pattern || !pattern->is_string()) pattern = args.find("prompt");
  if (pattern && !pattern->is_string()) pattern = nullptr;

  json::Value reply = json::Value::object();
  reply.set("name", *name);
  if (pattern) {
    json::Value texture_args = json::Value::object();
    texture_args.set("name", *name);
    texture_args.set("pattern", *pattern);
    // Only members that are present are copied, so the texture command applies its own defaults to
    // the rest. "save" is passed to both commands.
    copy_present(texture_args, args, {"colors", "seed", "size", "save"});
    // Made before the material, which refers to it by the shared name. If the material then fails,
    // the texture stays.
    Result<json::Value> texture = texture_command(game, engine, texture_args);
    if (!texture) return texture;
    const json::Value* made = texture->find("texture");
    reply.set("texture", made ? *made : json::Value());
  }
  json::Value material_args = json::Value::object();
  material_args.set("name", *name);
  if (pattern) material_args.set("texture", *name);
  copy_present(material_args, args, {"roughness", "metallic", "save"});
  Result<json::Value> material = material_command(game, engine, material_args);
  if (!material) return material;
  const json::Value* made = material->find("material");
  reply.set("material", made ? *made : json::Value());
  return reply;
}

}  // namespace hv::play
