// The player's settings applied to the engine, and the loaders of audio.json,
// textures and materials.

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "audio/engine/audio_config.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/bus.h"
#include "engine/assets/textures.h"
#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/files/entry_errors.h"
#include "play/files/material_text.h"
#include "play/files/settings_volume.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"
#include "play/project_files/project_path.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// Names ending so hold data (normals, roughness, masks), read as they are,
// not as sRGB colour; letter case counts.
constexpr std::array<std::string_view, 11> kLinearEndings = {
    "_normal", "_rough", "_roughness", "_metal", "_metallic", "_mr", "_orm", "_ao", "_occlusion", "_height", "_data"};

bool is_texture_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool holds_linear_data(std::string_view name) {
  return std::any_of(kLinearEndings.begin(), kLinearEndings.end(), [&](std::string_view e) { return name.ends_with(e); });
}

std::string file_stem(const fs::path& file) {
  const std::string name = lossy_utf8(file.filename().string());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The window size of the "window" setting: at least two non-negative whole
// numbers, each kept to its low 32 bits.
std::optional<std::pair<uint32_t, uint32_t>> window_setting(const json::Value* value) {
  if (!value || !value->is_array() || value->size() < 2) return std::nullopt;
  const json::Value& w = (*value)[0];
  const json::Value& h = (*value)[1];
  if (w.kind() != json::Kind::PosInt || h.kind() != json::Kind::PosInt) return std::nullopt;
  return std::pair{static_cast<uint32_t>(w.number().u), static_cast<uint32_t>(h.number().u)};
}

}  // namespace

void Game::apply_setting(engine::Engine& engine, engine::MainExchange& exchange, std::string_view name) {
  // The setting is copied out so nothing stays borrowed while the engine changes.
  std::optional<json::Value> value;
  std::optional<float> volume;
  {
    auto state = script_host.state->read();
    if (const json::Value* v = state->settings.find(name)) value = *v;
    if (name.starts_with("volume.")) volume = settings_volume(state->settings.values, name.substr(7));
  }
  if (name == "vsync") {
    exchange.window_changes.push_back({.vsync = value && value->is_bool() ? value->as_bool() : true});
  } else if (name == "window") {
    std::optional<std::pair<uint32_t, uint32_t>> size = window_setting(value ? &*value : nullptr);
    if (!size && manifest.window) size = std::pair{(*manifest.window)[0], (*manifest.window)[1]};
    exchange.window_changes.push_back({.size = size.value_or(std::pair<uint32_t, uint32_t>{1600, 900})});
  } else if (name == "fullscreen") {
    exchange.window_changes.push_back({.fullscreen = value && value->is_bool() && value->as_bool()});
  } else if (name == "volume.master") {
    engine.audio.set_master_volume(volume.value_or(1.0f));
  } else if (name.starts_with("volume.")) {
    Result<audio::Bus> bus = audio::bus_from_name(name.substr(7));
    if (!bus) return;
    engine.audio.set_bus_volume(*bus, volume.value_or(1.0f));
  }
}

void Game::load_audio_config(engine::Engine& engine) {
  Result<fs::path> path = project_path(folder, "audio.json");
  if (!path) {
    report_error(path.error().message);
    return;
  }
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) {
    engine.audio.apply_config({});
    return;
  }
  Result<std::string> text = read_project_text(folder, "audio.json");
  if (!text) {
    report_error("audio.json: " + text.error().message);
    return;
  }
  Result<audio::AudioConfig> config = audio::read_audio_config(*text);
  if (!config) {
    report_error("audio.json: " + config.error().message);
    return;
  }
  engine.audio.apply_config(std::move(*config));
}

void Game::load_textures(engine::Engine& engine) {
  for (const fs::path& file : list_content_files(folder / "textures", "png")) {
    const std::string label = relative_slash_path(folder, file);
    const std::string name = file_stem(file);
    if (!is_texture_name(name)) {
      report_error(label + ": " + quote(name) + " cannot be a texture name; use letters, digits, - and _");
      continue;
    }
    Result<ProjectFile> opened = open_project_file(folder, label, ProjectLinks::none);
    Result<std::string> bytes = opened ? opened->read() : Result<std::string>(std::unexpected(opened.error()));
    if (!bytes) {
      report_error(label + ": " + bytes.error().message);
      continue;
    }
    Result<engine::TextureImage> image = engine::decode_png_rgba(*bytes, !holds_linear_data(name));
    if (!image) {
      report_error(label + ": " + image.error().message);
      continue;
    }
    // A texture whose file fails keeps its last good image: nothing is removed.
    if (Result<uint32_t> id = engine::load_texture(engine.assets, name, std::move(*image)); !id)
      report_error(label + ": " + id.error().message);
  }
}

void Game::load_materials(engine::Engine& engine) {
  DataBundle bundle = load_data_bundle(folder, "materials", list_content_files(folder / "materials", "json"));
  for (const std::string& error : bundle.errors) report_error(error);
  for (const ContentEntry& entry : bundle.entries) {
    if (!entry.text) {
      report_error(entry.text.error().message);
      continue;
    }
    Result<engine::MaterialFile> file = material_file_from_text(*entry.text);
    if (!file) {
      report_error(entry_read_error(entry.file_label, entry.from_bundle, file.error().message));
      continue;
    }
    // Registered by stem and never removed: a material whose file is gone
    // or now fails keeps its last good definition.
    if (Result<uint32_t> id = engine::apply_material(engine.assets, engine.asset_names, entry.file_stem, *file); !id) {
      const std::string text = entry.file_label + ": " + id.error().message;
      report_error(entry.from_bundle ? strip_json_position(text) : text);
    }
  }
}

namespace {
constexpr std::string_view kAudioConfigFiles[] = {"audio.json"};
constexpr std::string_view kTexturesAndMaterialsFiles[] = {"materials.json"};
constexpr FolderClaim kTexturesAndMaterialsFolders[] = {{"textures"}, {"materials"}};
}  // namespace

extern const KindRow kAudioConfigRow{
    .kind = ChangeKind::AudioConfigFile,
    .name = "audio settings",
    .files = kAudioConfigFiles,
    .line = "Reloading audio.json",
    .load = [](const KindLoad& l) { l.game.load_audio_config(l.engine); },
};

extern const KindRow kTexturesAndMaterialsRow{
    .kind = ChangeKind::TexturesAndMaterials,
    .name = "textures and materials",
    .files = kTexturesAndMaterialsFiles,
    .folders = kTexturesAndMaterialsFolders,
    .line = "Reloading textures and materials",
    .load =
        [](const KindLoad& l) {
          l.game.load_textures(l.engine);
          l.game.load_materials(l.engine);
        },
};

}  // namespace hv::play
