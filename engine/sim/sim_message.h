#pragma once
// What the simulation thread sends the main thread at the end of each tick,
// in this order: texture uploads, material updates, mesh uploads, screenshot
// requests, app requests, window changes, then quit. Command effects go out
// during the tick. Command replies never travel here.

#include <cstdint>
#include <variant>

#include "engine/assets/materials.h"
#include "engine/assets/mesh_uploads.h"
#include "engine/assets/texture_upload.h"
#include "engine/commands/activity.h"
#include "engine/sim/sim_exchange.h"
#include "platform/core/result.h"

namespace hv::engine {

namespace sim {

// A texture that failed its check travels as its text, which the renderer
// reports as a GPU resource error.
struct TextureUpload {
  uint32_t index = 0;
  Result<PreparedTexture> texture;
};
struct MaterialUpdate {
  uint32_t index = 0;
  MaterialRecord material;
};
struct MeshUploadMessage {
  MeshUpload mesh;
};
struct Screenshot {
  ScreenshotRequest request;
};
struct App {
  AppRequest request;
};
struct Window {
  WindowChange change;
};
struct CommandEffect {
  ActivityNote note;
};
struct Quit {};

}  // namespace sim

// The kind's position is its number.
using SimMessage = std::variant<sim::TextureUpload, sim::MaterialUpdate, sim::MeshUploadMessage,
                                sim::Screenshot, sim::App, sim::Window, sim::CommandEffect, sim::Quit>;

}  // namespace hv::engine
